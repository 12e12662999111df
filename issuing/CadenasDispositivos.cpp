/*
 * Builds the device blocks of a card as spaced hex: locker, Brisk and lift records, and the floor
 * maps for the lifts. The block builders append fields in a fixed order after a leading type byte,
 * and CierraBloque then brings short blocks to 15 bytes. Lift lists go through Elementos,
 * CadenaBitsInvertida and ColocaBytes, which turn floor bits into bytes at each lift's position.
 * Genera_CadenaTaquillaCon and ListaRellenaDerCon take the site's settings as arguments, while
 * Genera_CadenaTaquilla and ListaRellenaDer read them and pass them on.
 */
#include "issuing/CadenasDispositivos.h"

#include "issuing/ContadorRF.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgTablas.h"
#include "lockdb/PisosAscensores.h"
#include "lockdb/SecuenciasDisp.h"
#include "shared/CalculoCRC.h"
#include "shared/CarpetaPrograma.h"
#include "shared/Conversiones.h"
#include "shared/FechaHora.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <QFileInfo>

#include <algorithm>

namespace {
// A block of fewer than 15 bytes is padded with 00 bytes to 15 and ends with a blank; a
// longer one is returned trimmed.
QString CierraBloque(const QString& texto) {
  QString t = texto.trimmed();
  // Counts bytes by their separators, so the text must have exactly one blank between bytes.
  const int bytes = t.isEmpty() ? 0 : static_cast<int>(t.count(u' ')) + 1;
  if (bytes >= 15) return t;
  for (int i = bytes; i < 15; ++i) t += t.isEmpty() ? QStringLiteral("00") : QStringLiteral(" 00");
  return t + u' ';
}

QString ByteDeTipo(const QString& tipo) { return FormateaHex(tipo.trimmed(), 1) + u' '; }

// Lift items: code (first two characters) and floor bits.
struct ElementoAscensor {
  int codigo;
  QString bits;
};

// Splits a blank-separated list in which each item is a two-digit lift code followed directly by
// its bits: "0311010000" is lift 3 with bits 11010000. An item of two characters has no bits; one
// whose code is not a number raises a type mismatch.
std::vector<ElementoAscensor> Elementos(const QString& lista) {
  std::vector<ElementoAscensor> r;
  for (const QString& item : lista.split(u' ', Qt::SkipEmptyParts)) {
    bool ok = false;
    const int codigo = item.left(2).toInt(&ok);
    if (!ok) throw ErrorEstandar(Errores::TiposNoCoinciden, QStringLiteral("ListaAscensores"));
    r.push_back({codigo, item.mid(2)});
  }
  return r;
}

// Puts the bytes into the map from byte n*p on; bytes past the map are dropped, a
// position that starts past the end is an error.
void ColocaBytes(QStringList& mapa, const QString& bytes, int n, int posicion) {
  // With n = 2, position 7 starts at byte 14: in a 15-byte map the first byte fits and the second
  // is dropped, while position 8 is an error.
  const int inicio = n * posicion;
  if (posicion < 0 || inicio >= mapa.size())
    throw ErrorEstandar(Errores::FueraDeIntervalo, QStringLiteral("MapaPisos"));
  const QStringList nuevos = bytes.split(u' ', Qt::SkipEmptyParts);
  // Bytes are replaced, not merged, so when two items share a position the later one overwrites
  // the earlier.
  for (int i = 0; i < nuevos.size() && inicio + i < mapa.size(); ++i) mapa[inicio + i] = nuevos[i];
}
}  // namespace

QString BytesBajos(const QVariant& numero, int bytes) {
  bool ok = false;
  const qlonglong valor = numero.toString().trimmed().toLongLong(&ok);
  // An empty value or one with decimals also ends here, since only whole numbers convert.
  if (!ok) throw ErrorEstandar(Errores::TiposNoCoinciden, QStringLiteral("BytesBajos"));
  // The cast keeps the low 32 bits, so -1 is formatted from FFFFFFFF.
  return FormateaHex(QString::number(static_cast<quint32>(valor), 16).toUpper(), bytes) + u' ';
}

QString CadenaBitsInvertida(const QString& bits, int versionASC) {
  QStringList bytes;
  for (int i = 0; i < bits.size(); i += 8) {
    QString grupo = bits.mid(i, 8);
    // Version 1 reverses the order within each group of eight, not the order of the groups:
    // 10000000 becomes 00000001, and the first eight floors stay in the first byte.
    if (versionASC == 1) std::reverse(grupo.begin(), grupo.end());
    bytes << BinarioAHex(grupo);
  }
  return bytes.join(u' ');
}

QString ListaRellenaDerCon(const QString& lista, int n, int versionASC, const std::function<int(int)>& posicion) {
  QStringList mapa(16, QStringLiteral("00"));
  for (const ElementoAscensor& e : Elementos(lista)) {
    // The bits are brought to the lift's full n bytes before conversion, so each lift fills its
    // whole slot in the 16-byte map.
    const QString bits = RellenaCerosDer(e.bits, 8 * n);
    ColocaBytes(mapa, CadenaBitsInvertida(bits, versionASC), n, posicion(e.codigo));
  }
  return mapa.join(u' ') + u' ';
}

// Unlike most blocks here, the result has no blank after the last byte: "1A2B3C4D" gives "1A 2B 3C
// 4D".
QString ConcatenaMid(const QString& hex8) {
  return hex8.mid(0, 2) + u' ' + hex8.mid(2, 2) + u' ' + hex8.mid(4, 2) + u' ' + hex8.mid(6, 2);
}

// The type selects the fields after the type byte; a type with no branch gives that byte and
// padding only. Types 02, 05 and 08 come out shorter than 15 bytes and are padded, type 04 is
// exactly 15, and type 06 is 48.
QString Genera_CadenaTaquillaCon(const QString& tipo, const QVariant& codigoSitio, const QVariant& numeroTaquilla,
                                 const QString& texto, bool taquillaLibre, bool unUsuario) {
  // A free locker is written as number 65535, both bytes FF, in place of the one requested.
  const QVariant numero = taquillaLibre ? QVariant(65535) : numeroTaquilla;
  QString t = ByteDeTipo(tipo);
  const QString k = tipo.trimmed();
  if (k == u"02" || k == u"05") {
    t += BytesBajos(codigoSitio, 2);
  } else if (k == u"04") {
    t += BytesBajos(codigoSitio, 2) + QStringLiteral("00 00 00 ") + (unUsuario ? QStringLiteral("80 ") : QStringLiteral("00 ")) +
         BytesBajos(numero, 2) + QStringLiteral("00 00 00 01 00 01 ");
  } else if (k == u"06") {
    // The text's first seven characters, one byte each; a shorter text is completed with
    // 00 bytes so the check byte keeps its place.
    const QByteArray caracteres = BytesAnsiEstrictos(texto.left(7), QStringLiteral("Genera_CadenaTaquilla"));
    t += BytesBajos(codigoSitio, 2) + QStringLiteral("00 ");
    for (int i = 0; i < 7; ++i)
      t += ByteAHex(i < caracteres.size() ? static_cast<unsigned char>(caracteres[i]) : 0) + u' ';
    t += QStringLiteral("00 00 00 00 ");
    // The check byte covers the 15 bytes built so far, type byte included, so it has to be
    // computed after the four 00 bytes and before the 32 that follow.
    t += ChecksumXorTexto(HexEspaciadoATexto(std::as_const(t))) + u' ';
    t += QStringLiteral("00 ").repeated(32);
  } else if (k == u"08") {
    t += BytesBajos(codigoSitio, 2) + QStringLiteral("00 ") + BytesBajos(numero, 2) + QStringLiteral("01 ") +
         BytesBajos(numero, 2) + QStringLiteral("08 ") + (taquillaLibre ? QStringLiteral("00 ") : QStringLiteral("01 "));
  }
  return CierraBloque(t);
}

QString Genera_CadenaBrisk(const QString& tipo, const QVariant& codigoSitio, const QVariant& numero, bool opcionA,
                           bool opcionB, const QVariant& valor) {
  QString t = ByteDeTipo(tipo);
  const QString k = tipo.trimmed().toUpper();
  // Type 01 carries no fields; the empty branch keeps it out of the general layout at the end.
  if (k == u"01") {
  } else if (k == u"02" || k == u"0C" || k == u"0D") {
    t += BytesBajos(codigoSitio, 2);
  } else if (k == u"0B") {
    t += BytesBajos(codigoSitio, 2) + BytesBajos(numero, 2) + QStringLiteral("09 E0 01 03 1E ");
  } else {
    // Both options share one byte: A alone gives 02, B alone 04, both 06.
    const int opciones = (opcionA ? 0x02 : 0) | (opcionB ? 0x04 : 0);
    t += BytesBajos(codigoSitio, 2) + QStringLiteral("00 ") + BytesBajos(numero, 2) + ByteAHex(opciones) + u' ' +
         BytesBajos(valor, 2);
  }
  return CierraBloque(t);
}

namespace {
// Twelve bytes with no type byte and no padding; the two callers differ only in the relay byte.
QString BloqueDosReles(const QVariant& codigoSitio, const char* rele) {
  return BytesBajos(codigoSitio, 2) + QStringLiteral("00 00 02 ") + QLatin1String(rele) + QStringLiteral(" 00 00 00 00 00 00 ");
}
}  // namespace

QString Genera_BloqueTipo1(const QVariant& codigoSitio) { return BloqueDosReles(codigoSitio, "01"); }
QString Genera_BloqueTipo3(const QVariant& codigoSitio) { return BloqueDosReles(codigoSitio, "03"); }

QString CadenaBitsInvertida(const QString& bits) { return CadenaBitsInvertida(bits, Ajustes().VersionASC); }

QString ListaRellenaDer(const QString& listaAscensores) {
  // Each lift takes Bytes_Pisos_16 bytes, and its place in the map comes from Posicion_Ascensor,
  // not from its code directly.
  return ListaRellenaDerCon(listaAscensores, Bytes_Pisos_16(), Ajustes().VersionASC,
                            [](int codigo) { return static_cast<int>(Posicion_Ascensor(static_cast<qint16>(codigo))); });
}

QString Genera_CadenaAscensor(const QString& tipoTitular, const QVariant& codigoTitular, const QString& modo,
                              const QString& textoInicio, const QString& textoFin, const QDateTime& inicio,
                              const QDateTime& fin, const QString& listaAscensores) {
  const SecuenciaDisp s =
      Lee_Secuencias_Disp(tipoTitular, codigoTitular.toString(), modo, QStringLiteral("ASC"));
  // A "9999" in either text lifts both limits, so the other date is then ignored as well.
  const bool sinLimite = textoInicio == u"9999" || textoFin == u"9999";
  QString r = QStringLiteral("01 01 ") + BytesBajos(s.codigo, 2) + BytesBajos(s.secuenciaascensor, 1);
  r += sinLimite ? QStringLiteral("00 00 00 00 00 ") : FechaEnHex(inicio) + u' ';
  r += sinLimite ? QStringLiteral("FF FF FF FF FF ") : FechaEnHex(fin) + u' ';
  r += QStringLiteral("FF 00 ");
  // For "G" the map is 15 FF bytes and the lift list is not even parsed, so a malformed list
  // raises no error here.
  if (tipoTitular == u"G") return r + QStringLiteral("FF ").repeated(15);
  // Floor map of 15 bytes: one bit per floor, the lift at its position; bits as given.
  const int n = Bytes_Pisos_8();
  QStringList mapa(15, QStringLiteral("00"));
  for (const ElementoAscensor& e : Elementos(listaAscensores))
    ColocaBytes(mapa, CadenaBitsInvertida(e.bits), n, Posicion_Ascensor(static_cast<qint16>(e.codigo)));
  // Bits are not filled to the lift's width here, unlike in ListaRellenaDerCon; bytes that an item
  // does not supply stay as they were in the map, 00 at the start.
  return r + mapa.join(u' ') + u' ';
}

QString Genera_CadenaTaquilla(const QString& tipo, const QVariant& codigoSitio, const QVariant& numeroTaquilla,
                              const QString& texto) {
  // The card-encoding library does not look for the marker: its lockers are always the
  // one the request names.
  const bool taquillaLibre = !ModoLibreria() && QFileInfo::exists(RutaPrograma(QStringLiteral("freetq.txt")));
  return Genera_CadenaTaquillaCon(tipo, codigoSitio, numeroTaquilla, texto, taquillaLibre,
                                  InterruptorCfg(QStringLiteral("Stowmax1Usuario")));
}
