/*
 * Enciphers cylinder records and writes them to the card, one sector a record. RF_GrabarCilindro
 * splits the text, has RegistroCilindro48 bring a record to 48 bytes, takes the AES key from the
 * first record, enciphers with AES_Cilindro and writes three data blocks followed by the sector
 * trailer. The card's UID and slots 0 and 8 of the card-field array must be set beforehand, since
 * the choice and derivation of the sector keys use them. Those keys go into the shared Claves()
 * state and are set again for every sector.
 */
#include "issuing/CifradoCilindro.h"

#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/OperacionesTarjeta.h"
#include "issuing/AnotadorPeticion.h"
#include "issuing/CamposTarjeta.h"
#include "shared/CadenaHex.h"
#include "shared/CalculoCRC.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "shared/Secretos.h"

#include <QStringList>

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr const char* Origen = "AES_Cilindro";
constexpr int BytesRegistro = 46;
constexpr int CaracteresRegistro = BytesRegistro * 3 - 1;  // 137: spaced hex, no trailing blank

QByteArray Bytes(const QString& hexEspaciado) {
  CadenaHex c;
  c.TipoHexSep(hexEspaciado.trimmed());
  return c.TabByte();
}

QString Espaciado(const QByteArray& bytes) {
  CadenaHex c;
  c.TabByte(bytes);
  return c.TipoHexSep().trimmed();
}

// Spaced hex texts compared by their bytes, so blanks and case do not matter.
bool MismaClave(const QString& a, const QString& b) {
  const QString x = a.simplified().toUpper();
  const QString y = b.simplified().toUpper();
  return x == y;
}

// The chaining value goes with the key: cylinder key 1 takes CilindroClave2, another key takes the
// site's own value. The length is checked here because OpenSSL reads 16 bytes from a bare pointer
// and cannot tell that fewer were given.
QByteArray SegundoValor(const QString& clave) {
  const QString valor = MismaClave(clave, Secreto(QStringLiteral("CilindroClave1")))
                            ? Secreto(QStringLiteral("CilindroClave2"))
                            : Secreto(QStringLiteral("CilindroSegundoValorSitio"));
  if (valor.trimmed().isEmpty())
    throw RtError(Errores::LlamadaNoValida,
                  QStringLiteral("The site's second cylinder value is not configured (CilindroSegundoValorSitio)"),
                  QString::fromLatin1(Origen));
  const QByteArray iv = Bytes(valor);
  if (iv.size() != 16)
    throw RtError(Errores::LlamadaNoValida, QStringLiteral("A second cylinder value must be 16 bytes"),
                  QString::fromLatin1(Origen));
  return iv;
}

struct LiberaContexto {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

QByteArray Pieza(const QByteArray& pieza, const QByteArray& clave, const QByteArray& iv, bool cifra) {
  std::unique_ptr<EVP_CIPHER_CTX, LiberaContexto> ctx(EVP_CIPHER_CTX_new());
  QByteArray salida(pieza.size() + 16, '\0');
  int n = 0;
  int fin = 0;
  const auto* k = reinterpret_cast<const unsigned char*>(clave.constData());
  const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
  auto* out = reinterpret_cast<unsigned char*>(salida.data());
  // With padding off, 16 bytes in give 16 bytes out; with it on, enciphering a whole block would
  // give 32 and the record would no longer fit its three blocks.
  const bool ok = ctx && EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, v, cifra ? 1 : 0) == 1 &&
                  EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
                  EVP_CipherUpdate(ctx.get(), out, &n, reinterpret_cast<const unsigned char*>(pieza.constData()),
                                   static_cast<int>(pieza.size())) == 1 &&
                  EVP_CipherFinal_ex(ctx.get(), out + n, &fin) == 1;
  if (!ok || n + fin != pieza.size())
    throw RtError(Errores::ErrorInterno, QStringLiteral("AES-128-CBC failed"), QString::fromLatin1(Origen));
  salida.truncate(n + fin);
  return salida;
}

}  // namespace

QString AES_Cilindro(const QString& datos, const QString& clave, const QString& direccion) {
  const QByteArray k = Bytes(clave);
  if (k.size() != 16)
    throw RtError(Errores::LlamadaNoValida, QStringLiteral("A cylinder key must be 16 bytes"),
                  QString::fromLatin1(Origen));
  const QByteArray entrada = Bytes(datos);
  if (entrada.size() % 16 != 0)
    throw RtError(Errores::LlamadaNoValida, QStringLiteral("Cylinder data must be whole 16-byte pieces"),
                  QString::fromLatin1(Origen));
  const QByteArray iv = SegundoValor(clave);
  const bool cifra = direccion != QLatin1String("DES");
  QByteArray salida;
  for (qsizetype p = 0; p < entrada.size(); p += 16) salida += Pieza(entrada.mid(p, 16), k, iv, cifra);
  return Espaciado(salida);
}

QString RegistroCilindro48(const QString& registro) {
  QString r = registro;
  // A pass adds one byte, so a record of 20 bytes (59 characters) takes 26 passes to reach 137.
  // Trimming first keeps a trailing blank from doubling the separator.
  if (r.size() < CaracteresRegistro) {
    while (r.size() < CaracteresRegistro) r = r.trimmed() + QStringLiteral(" 00");
  } else {
    r = r.left(CaracteresRegistro);
  }
  return r + u' ' + CalculaCRC16(r);
}

QString CilindroEnmascarado(const QString& texto) {
  // Bytes 20 to 35 of the first record: characters 60 to 107 of its spaced hex.
  const qsizetype finPrimero = texto.indexOf(u';');
  const qsizetype limite = finPrimero < 0 ? texto.size() : finPrimero;
  QString r = texto;
  // Blanks are kept so the byte positions stay readable in the log; stopping at the first ";"
  // keeps a short first record from having the mask run into the second.
  for (qsizetype i = 60; i < qMin<qsizetype>(limite, 108); ++i)
    if (r[i] != u' ') r[i] = u'*';
  return r;
}

qint16 RF_GrabarCilindro(const QString& datos, int primerSector, int primerBloque) {
  if (datos.isEmpty()) return -1;
  const QStringList registros = datos.split(u';');
  const QString clave1 = Secreto(QStringLiteral("CilindroClave1"));
  const QString codigo = CamposTarjeta[8];
  const QString uid = Grabador().UIDTarjeta;
  if (uid.trimmed().isEmpty())
    throw RtError(Errores::LlamadaNoValida,
                  QStringLiteral("The card's UID is unknown: cylinder sectors need the per-card keys derived from it"),
                  QStringLiteral("RF_GrabarCilindro"));
  QString campoClave;
  qint16 r = 0;
  for (int i = 0; i < registros.size(); ++i) {
    const int s = primerSector + i;
    const QString registro = RegistroCilindro48(registros[i]);
    if (i == 0) {
      // Byte 20 starts at character 20 * 3 = 60, and 16 bytes span 16 * 3 - 1 = 47 characters. A
      // first record of 20 bytes or fewer has this field filled by padding alone, and the test
      // below stops it before a sector is touched.
      campoClave = registro.mid(60, 47);
      if (Bytes(campoClave) == QByteArray(16, '\0')) {
        const RtError e(Errores::LlamadaNoValida,
                        QStringLiteral("The cylinder key field is empty; the site's cylinder key is not configured"));
        GrabaError(QStringLiteral("RF_GrabarCilindro"), e);
        AnotaFalloTarjeta(e);
        return -1;
      }
    }
    const QString cifrado = AES_Cilindro(registro, campoClave, QStringLiteral("ENC"));

    const QString claveSitio = ClaveDiversificadaUID(uid, CamposTarjeta[0], s);
    const QString claveInstalacion =
        ClaveDiversificadaUID(uid, Secreto(QStringLiteral("CilindroTextoDiversificacion")), s);
    // Site cards are opened with the installation key and left with the site key; cards whose key
    // field is cylinder key 1, or whose operation code is 24 or 22, go the other way round.
    const bool deSitio = !MismaClave(campoClave, clave1) && codigo != QLatin1String("24") &&
                         codigo != QLatin1String("22");
    Claves().ClaveAnterior = deSitio ? claveInstalacion : claveSitio;
    Claves().ClaveNueva = deSitio ? claveSitio : claveInstalacion;
    CargaListaClaves();

    for (int b = 0; b < 3; ++b) {
      r = RF_GrabarBloque(s, primerBloque + b, cifrado.mid(b * 48, 48).trimmed(), 0);
      if (r != 0) return r;
    }
    // The trailer goes last because writing it changes the sector's keys; a data block that fails
    // returns earlier and leaves the old trailer in place. It is block 3 whatever primerBloque is.
    const QString trailer = Claves().ClaveNueva + QStringLiteral(" FF 07 80 69 ") + Claves().ClaveNueva;
    r = RF_GrabarBloque(s, 3, trailer, 1);
    if (r != 0) return r;
  }
  return r;
}
