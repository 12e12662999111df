/*
 * Converts between bytes and UTF-16 text one for one, so the whole-text functions keep the length
 * and call the single-character ones at each position. Only 0x80 to 0x9F need the table; the way
 * back searches it, so U+20AC, its entry 0, gives byte 0x80.
 */
#include "shared/Ansi.h"

#include <array>

namespace {

// 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kAlto = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

char16_t UnicodeDeAnsi(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kAlto[byte - 0x80];
  return byte;
}

// U+0081 misses the direct ranges but is found at entry 1 and gives 0x81, while U+0085 is not in
// the table and gives -1.
int AnsiDeUnicode(char16_t caracter) {
  if (caracter < 0x80 || (caracter >= 0xA0 && caracter <= 0xFF)) return caracter;
  for (int i = 0; i < static_cast<int>(kAlto.size()); ++i) {
    if (kAlto[i] == caracter) return 0x80 + i;
  }
  return -1;
}

QString TextoDeAnsi(const QByteArray& bytes) {
  QString texto;
  texto.resize(bytes.size());
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    texto[i] = QChar(UnicodeDeAnsi(static_cast<unsigned char>(bytes[i])));
  }
  return texto;
}

QByteArray AnsiDeTexto(const QString& texto) {
  QByteArray bytes;
  AnadeAnsi(bytes, texto);
  return bytes;
}

// A character beyond U+FFFF is two code units and so adds two "?".
void AnadeAnsi(QByteArray& bytes, QStringView texto) {
  const qsizetype antes = bytes.size();
  bytes.resize(antes + texto.size());
  char* destino = bytes.data() + antes;
  for (qsizetype i = 0; i < texto.size(); ++i) {
    const int b = AnsiDeUnicode(texto[i].unicode());
    destino[i] = static_cast<char>(b < 0 ? '?' : b);
  }
}
