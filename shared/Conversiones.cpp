/*
 * Converts between text, ANSI bytes, hex (plain or spaced), binary digits and numbers. Most hex
 * readers end in LeeByteHex or HexANumero, which decide what counts as a digit and which error is
 * raised, and byte output goes through ByteAHex. Several conversions come in pairs: the overload
 * taking a non-const reference also writes the trimmed or padded input back to the caller's
 * variable, and the const one works on a copy.
 */
#include "shared/Conversiones.h"

#include "shared/Ansi.h"
#include "shared/RtError.h"

#include <QRegularExpression>

namespace {

const QString kDigitos = QStringLiteral("0123456789ABCDEF");

// Pads on the left to the minimum width but never cuts: 0x1FF with a minimum of 2 stays "1FF".
QString HexDeValor(quint64 valor, int minimoDigitos) {
  return QString::number(valor, 16).toUpper().rightJustified(minimoDigitos, u'0');
}

}  // namespace

int ValorHex(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  // No digit is negative, so callers can test the result and raise the error of their own choice.
  return -1;
}

QString ByteAHex(unsigned char byte) {
  QString s(2, u'0');
  s[0] = kDigitos[byte >> 4];
  s[1] = kDigitos[byte & 0x0F];
  return s;
}

// Blanks inside the group are skipped, so "1 B" reads as 0x1B; a group without digits is a type
// mismatch.
unsigned char LeeByteHex(QStringView grupo, const QString& origen) {
  int valor = 0;
  int digitos = 0;
  for (const QChar c : grupo) {
    if (c == u' ') continue;
    const int v = ValorHex(c);
    if (v < 0) throw ErrorEstandar(Errores::TiposNoCoinciden, origen);
    valor = valor * 16 + v;
    // Tested after each digit, so length alone is no error: "001B" passes, while "1FF" reaches 511
    // and overflows.
    if (valor > 0xFF) throw ErrorEstandar(Errores::Desbordamiento, origen);
    ++digitos;
  }
  if (digitos == 0) throw ErrorEstandar(Errores::TiposNoCoinciden, origen);
  return static_cast<unsigned char>(valor);
}

// Gives exactly one byte per UTF-16 unit, or raises with the caller's name as the source.
QByteArray BytesAnsiEstrictos(const QString& texto, const QString& origen) {
  QByteArray bytes(texto.size(), '\0');
  for (qsizetype i = 0; i < texto.size(); ++i) {
    const int b = AnsiDeUnicode(texto[i].unicode());
    if (b < 0) throw ErrorEstandar(Errores::Desbordamiento, origen);
    bytes[i] = static_cast<char>(b);
  }
  return bytes;
}

// Takes off blanks only; QString::trimmed would also remove tabs and line ends.
QString QuitaBlancosExtremos(const QString& texto) {
  qsizetype inicio = 0;
  qsizetype fin = texto.size();
  while (inicio < fin && texto[inicio] == u' ') ++inicio;
  while (fin > inicio && texto[fin - 1] == u' ') --fin;
  return texto.mid(inicio, fin - inicio);
}

QByteArray BytesDeHexEspaciado(QStringView hexEspaciado, const QString& origen) {
  QByteArray bytes;
  if (hexEspaciado.isEmpty()) return bytes;
  bytes.reserve(hexEspaciado.size() / 3 + 1);
  // The bound includes the end of the text: "0A 1B" (5 characters) gives two groups, but "0A " (3)
  // gives a second, empty group, which raises. Callers therefore trim first.
  for (qsizetype i = 0; i * 3 <= hexEspaciado.size(); ++i) {
    bytes.append(static_cast<char>(LeeByteHex(hexEspaciado.mid(i * 3, 2), origen)));
  }
  return bytes;
}

QByteArray BytesDeHex(QStringView hex, const QString& origen) {
  QByteArray bytes;
  bytes.reserve(hex.size() / 2 + 1);
  for (qsizetype i = 0; i < hex.size(); i += 2) {
    const QStringView par = hex.mid(i, 2);
    // LeeByteHex would skip the blank and take "1 " as 01, so it is refused here.
    if (par.contains(u' ')) throw ErrorEstandar(Errores::TiposNoCoinciden, origen);
    bytes.append(static_cast<char>(LeeByteHex(par, origen)));
  }
  return bytes;
}

QString HexEspaciadoATexto(QString& hexEspaciado) {
  // The caller's variable is already trimmed when a later group raises.
  hexEspaciado = QuitaBlancosExtremos(hexEspaciado);
  return TextoDeAnsi(BytesDeHexEspaciado(hexEspaciado, QStringLiteral("HexEspaciadoATexto")));
}

QString HexEspaciadoATexto(const QString& hexEspaciado) { QString copia = hexEspaciado; return HexEspaciadoATexto(copia); }

QString HexATexto(QString& hex) {
  hex = QuitaBlancosExtremos(hex);
  return TextoDeAnsi(BytesDeHex(hex, QStringLiteral("HexATexto")));
}

QString HexATexto(const QString& hex) { QString copia = hex; return HexATexto(copia); }

QString TextoAHex(const QVariant& valor) {
  if (!valor.isValid() || valor.isNull()) throw ErrorEstandar(Errores::UsoNoValidoDeNull, QStringLiteral("TextoAHex"));
  const QByteArray bytes = AnsiDeTexto(QuitaBlancosExtremos(valor.toString()));
  return BytesAHex(bytes);
}

QString BinarioAHex(QString& bits) {
  // "101" becomes "00000101" in the caller's variable and gives "05"; an empty text stays empty.
  if (bits.size() % 8 != 0) bits = QString(8 - bits.size() % 8, u'0') + bits;
  QString hex;
  for (qsizetype i = 0; i < bits.size(); i += 8) hex += BinarioAHexByte(bits.mid(i, 8));
  return hex;
}

QString BinarioAHex(const QString& bits) { QString copia = bits; return BinarioAHex(copia); }

// Reads from the right, and characters other than 0 and 1 take no bit position: "1x1" is binary
// 11, so "03". A blank in first or third place gives "00" whatever the rest holds.
QString BinarioAHexByte(const QString& bits) {
  if (bits.left(1) == u" " || bits.mid(2, 1) == u" ") return QStringLiteral("00");
  quint64 suma = 0;
  int posicion = 0;
  for (qsizetype i = bits.size() - 1; i >= 0; --i) {
    if (bits[i] != u'0' && bits[i] != u'1') continue;
    // A shift by 64 or more is undefined for a 64-bit value.
    if (posicion >= 64) throw ErrorEstandar(Errores::Desbordamiento, QStringLiteral("BinarioAHexByte"));
    if (bits[i] == u'1') suma |= quint64{1} << posicion;
    ++posicion;
  }
  return HexDeValor(suma, 2);
}

// Inherits the limits of HexANumero: 32 ones give "-1", and an empty text is a type mismatch.
QString BinarioANumero(QString& bits) { return QString::number(HexANumero(BinarioAHex(bits))); }

QString BinarioANumero(const QString& bits) { QString copia = bits; return BinarioANumero(copia); }

QString HexToBin(const QString& hex) {
  // Blanks are refused too. Checking the whole text first means the loop below never meets a value
  // of -1.
  for (const QChar c : hex) {
    if (ValorHex(c) < 0) throw RtError(1016, QStringLiteral("Invalid Input"), QStringLiteral("HexToBin"));
  }
  QString bits;
  for (const QChar c : hex) bits += QString::number(ValorHex(c), 2).rightJustified(4, u'0');
  // "A" gives "1010" and then "00001010"; an empty text gives eight zeros, and longer results
  // aren't cut.
  return bits.rightJustified(8, u'0');
}

qint32 HexANumero(const QString& hex) {
  const QString t = QuitaBlancosExtremos(hex);
  if (t.isEmpty()) throw ErrorEstandar(Errores::TiposNoCoinciden, QStringLiteral("HexANumero"));
  quint64 valor = 0;
  for (const QChar c : t) {
    const int v = ValorHex(c);
    if (v < 0) throw ErrorEstandar(Errores::TiposNoCoinciden, QStringLiteral("HexANumero"));
    valor = valor * 16 + v;
    if (valor > 0xFFFFFFFFull) throw ErrorEstandar(Errores::Desbordamiento, QStringLiteral("HexANumero"));
  }
  // The 32 bits are taken as signed: "FFFFFFFF" is -1 and "80000000" is -2147483648.
  return static_cast<qint32>(static_cast<quint32>(valor));
}

// Writes the digits of the number without sign or decimal point: "-255" gives "FF", and "12.5" is
// taken as 125, so "7D". Zero gives an empty text.
QString DecimalAHex(const QVariant& valor) {
  const QString origen = QStringLiteral("DecimalAHex");
  if (!valor.isValid() || valor.isNull()) throw ErrorEstandar(Errores::UsoNoValidoDeNull, origen);
  QString texto;
  switch (valor.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
      // The 96-bit decimal takes a floating value with 15 significant digits.
      texto = QString::number(valor.toDouble(), 'g', 15);
      break;
    default:
      texto = valor.toString();
  }
  static const QRegularExpression numero(
      QStringLiteral(R"(^\s*[+-]?\s*(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?\s*$)"));
  const QRegularExpressionMatch m = numero.match(texto);
  // The pattern alone would accept a lone sign or point, so at least one digit is asked for.
  if (!m.hasMatch() || m.captured(1).size() + m.captured(2).size() == 0) {
    throw ErrorEstandar(Errores::TiposNoCoinciden, origen);
  }
  // The unscaled magnitude: every digit of the mantissa, and zeros only where a positive
  // exponent moves the point past the last decimal.
  QString digitos = m.captured(1) + m.captured(2);
  const int exponente = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
  // "1.5e3" has one decimal and needs two zeros, giving 1500 and "05DC"; "1.5e1" needs none and
  // gives "0F".
  if (exponente > m.captured(2).size()) {
    if (exponente > 40) throw ErrorEstandar(Errores::Desbordamiento, origen);
    digitos += QString(exponente - m.captured(2).size(), u'0');
  }
  unsigned __int128 magnitud = 0;
  const unsigned __int128 limite = static_cast<unsigned __int128>(1) << 96;
  for (const QChar c : digitos) {
    magnitud = magnitud * 10 + (c.unicode() - u'0');
    // Checking at each digit keeps the value below 2^96 before the next multiplication, so 128
    // bits can't overflow.
    if (magnitud >= limite) throw ErrorEstandar(Errores::Desbordamiento, origen);
  }
  QString hex;
  for (int desplazamiento = 88; desplazamiento >= 0; desplazamiento -= 8) {
    const auto byte = static_cast<unsigned char>(magnitud >> desplazamiento);
    // Only leading zero bytes are dropped; 65536 gives "010000".
    if (hex.isEmpty() && byte == 0) continue;
    hex += ByteAHex(byte);
  }
  return hex;
}

void TextoABytes(QByteArray& bytes, QString& texto) {
  // An empty text is replaced by a single NUL character, also in the caller's variable.
  if (texto.isEmpty()) texto = QString(QChar(0));
  bytes = AnsiDeTexto(texto);
}

void TextoABytes(QByteArray& bytes, const QString& texto) { QString copia = texto; TextoABytes(bytes, copia); }

QString BytesATexto(const QByteArray& bytes) { return TextoDeAnsi(bytes); }

QString BytesAHexEspaciado(const QByteArray& bytes) {
  QString hex;
  hex.reserve(bytes.size() * 3);
  for (const char b : bytes) {
    if (!hex.isEmpty()) hex += u' ';
    hex += ByteAHex(static_cast<unsigned char>(b));
  }
  return hex;
}

// Splits at blanks rather than at fixed positions, so "A 1B" gives 0A 1B; two blanks in a row make
// an empty piece, which raises. Blank input leaves the array as it was.
void HexEspaciadoABytes(QByteArray& bytes, const QString& hexEspaciado) {
  const QString t = QuitaBlancosExtremos(hexEspaciado);
  if (t.isEmpty()) return;
  const QStringList piezas = t.split(u' ');
  // Filled apart from the caller's array, which a bad piece thus leaves untouched.
  QByteArray nuevos(piezas.size(), '\0');
  for (qsizetype i = 0; i < piezas.size(); ++i) {
    nuevos[i] = static_cast<char>(LeeByteHex(piezas[i], QStringLiteral("HexEspaciadoABytes")));
  }
  bytes = nuevos;
}

QString BytesAHex(const QByteArray& bytes) {
  QString hex;
  hex.reserve(bytes.size() * 2);
  for (const char b : bytes) hex += ByteAHex(static_cast<unsigned char>(b));
  return hex;
}

// Each UTF-8 byte becomes one ANSI character, so "é" turns into two, for the bytes C3 and A9.
QString TextoAUTF8(const QString& texto) { return TextoDeAnsi(texto.toUtf8()); }
