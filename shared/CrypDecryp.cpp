#include "shared/CrypDecryp.h"

#include "shared/Ansi.h"
#include "shared/Conversiones.h"
#include "shared/Secretos.h"

#include <QRandomGenerator>

namespace {

// A permutation of the 16 hex digits and 48 letters and digits, three for each position of
// the permutation. Values scrambled under other tables cannot be restored with these.
struct JuegoTablas {
  QLatin1StringView permutacion;
  QLatin1StringView alfabeto;
};

constexpr JuegoTablas kJuego1{QLatin1StringView("A31ED78BFC406592"),
                              QLatin1StringView("ByoeNHid1E3jFARDunbW26k7sxvSL8X0tfM5PcVJgOQKwlm4")};
constexpr JuegoTablas kJuego2{QLatin1StringView("C19BA6E4D208375F"),
                              QLatin1StringView("iDMZ5pA9gnYx8k2VQq1GdCOof0wvHXjsSEBFhtUuKRI3WPry")};

struct Clave {
  QByteArray bytes;
  const JuegoTablas* juego;
};

Clave EligeClave(const QString& clave) {
  const QString efectiva = clave.isEmpty() ? Secreto(QStringLiteral("CrypDecryp_Clave")) : clave;
  const bool segundo = efectiva == Secreto(QStringLiteral("CrypDecryp_ClaveJuego2"));
  return {AnsiDeTexto(efectiva), segundo ? &kJuego2 : &kJuego1};
}

// XOR with the key's bytes 1, 2, ..., L-1, 1, 2...: the key's first character never takes
// part, and a key of one character changes nothing. The same in both directions.
void AplicaFlujo(QByteArray& datos, const QByteArray& clave) {
  if (clave.size() < 2) return;
  qsizetype j = 0;
  for (char& b : datos) {
    if (++j >= clave.size()) j = 1;
    b = static_cast<char>(b ^ clave[j]);
  }
}

}  // namespace

QString Encriptar(const QString& texto, const QString& clave) {
  const Clave k = EligeClave(clave);
  QByteArray datos = AnsiDeTexto(texto);
  AplicaFlujo(datos, k.bytes);
  const QString hex = BytesAHex(datos);
  QString encriptado;
  encriptado.reserve(hex.size());
  for (const QChar digito : hex) {
    const qsizetype p = k.juego->permutacion.indexOf(digito);
    encriptado += k.juego->alfabeto[3 * p + QRandomGenerator::global()->bounded(3)];
  }
  return encriptado;
}

QString Desencriptar(const QString& encriptado, const QString& clave) {
  if (encriptado.size() % 2 != 0) return QString();
  const Clave k = EligeClave(clave);
  QString hex = encriptado;
  for (QChar& c : hex) {
    const qsizetype q = k.juego->alfabeto.indexOf(c);
    if (q >= 0) c = k.juego->permutacion[q / 3];
  }
  QByteArray datos(hex.size() / 2, '\0');
  for (qsizetype i = 0; i < datos.size(); ++i) {
    const int alto = ValorHex(hex[2 * i]);
    const int bajo = ValorHex(hex[2 * i + 1]);
    if (alto >= 0 && bajo >= 0) datos[i] = static_cast<char>(alto * 16 + bajo);
  }
  AplicaFlujo(datos, k.bytes);
  return TextoDeAnsi(datos);
}
