/*
 * Keeps one value in several views: bytes, ANSI text, plain hex and spaced hex, with a length
 * counted from the hex digits. Each setter turns its input into bytes, derives the other views
 * from them and replaces them all together, so the views have to be changed through a setter and
 * not one by one.
 */
#include "shared/CadenaHex.h"

#include "shared/Ansi.h"
#include "shared/Conversiones.h"
#include "shared/RtError.h"

namespace {

const QString kOrigen = QStringLiteral("CadenaHex");

// Half the digit count, halves to the even neighbour (1 -> 0, 3 -> 2, 5 -> 2, 7 -> 4).
qint32 LongitudDeHex(qsizetype digitos) {
  qsizetype mitad = digitos / 2;
  if (digitos % 2 != 0 && mitad % 2 != 0) ++mitad;
  return static_cast<qint32>(mitad);
}

// An empty text still has one byte, 0, while its length is 0.
QByteArray BytesConCero(QByteArray bytes) {
  if (bytes.isEmpty()) bytes.append('\0');
  return bytes;
}

}  // namespace

CadenaHex::CadenaHex() : bytes_(1, '\0') {}

// Stores the array as given, without BytesConCero, so an empty one leaves no bytes at all.
void CadenaHex::TabByte(const QByteArray& bytes) {
  const QString texto = TextoDeAnsi(bytes);
  const QString hexSep = BytesAHexEspaciado(bytes);
  const QString hex = BytesAHex(bytes);
  bytes_ = bytes;
  texto_ = texto;
  hexSep_ = hexSep;
  hex_ = hex;
  leng_ = LongitudDeHex(hex_.size());
}

// Each set parses before it stores anything, so a set that raises changes no view.
void CadenaHex::TipoHexSep(const QString& hex) {
  const QString hexSep = QuitaBlancosExtremos(hex.toUpper());
  QString plano = hexSep;
  // The plain view comes from the typed digits, not from the parsed bytes, and the length follows
  // it.
  plano.remove(u' ');
  const QByteArray bytes = BytesDeHexEspaciado(hexSep, kOrigen);
  texto_ = TextoDeAnsi(bytes);
  hexSep_ = hexSep;
  hex_ = plano;
  bytes_ = BytesConCero(bytes);
  leng_ = LongitudDeHex(hex_.size());
}

void CadenaHex::TipoHex(const QString& hex) {
  const QString plano = QuitaBlancosExtremos(hex.toUpper());
  const QByteArray bytes = BytesDeHex(plano, kOrigen);
  texto_ = TextoDeAnsi(bytes);
  hex_ = plano;
  hexSep_ = BytesAHexEspaciado(bytes);
  bytes_ = BytesConCero(bytes);
  leng_ = LongitudDeHex(hex_.size());
}

void CadenaHex::TipoStr(const QString& texto) {
  const QByteArray bytes = BytesAnsiEstrictos(texto, kOrigen);
  texto_ = texto;
  hexSep_ = BytesAHexEspaciado(bytes);
  hex_ = BytesAHex(bytes);
  bytes_ = BytesConCero(bytes);
  leng_ = LongitudDeHex(hex_.size());
}

unsigned char CadenaHex::PrimerByte() const {
  // The constructor and the other setters leave at least one byte; an empty array passed to
  // TabByte is what leads here.
  if (bytes_.isEmpty()) throw ErrorEstandar(Errores::FueraDeIntervalo, kOrigen);
  return static_cast<unsigned char>(bytes_[0]);
}
