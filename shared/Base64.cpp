/*
 * Encodes through Qt but decodes with its own table, so that each kind of bad input raises an
 * RtError with its own text. Decoding turns every four characters into three bytes and cuts the
 * result to the length that remains once the padding is removed.
 */
#include "shared/Base64.h"

#include "shared/RtError.h"

#include <array>

namespace {

constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<quint8, 128> TablaDecodificacion() {
  std::array<quint8, 128> tabla{};
  // 255 marks a character outside the alphabet, whose values end at 63. "=" is marked too, which
  // makes an inner one illegal.
  for (auto& v : tabla) v = 255;
  for (int i = 0; i < 64; ++i) tabla[static_cast<unsigned char>(kAlfabeto[i])] = static_cast<quint8>(i);
  return tabla;
}
constexpr std::array<quint8, 128> kValores = TablaDecodificacion();

QByteArray Latin1ConInterrogacion(const QString& texto) {
  QByteArray bytes(texto.size(), '\0');
  for (qsizetype i = 0; i < texto.size(); ++i) {
    const char16_t c = texto[i].unicode();
    bytes[i] = static_cast<char>(c > 0xFF ? '?' : c);
  }
  return bytes;
}

RtError ErrorDecodificacion(const char* texto) {
  return RtError(ErrorBase64, QString::fromLatin1(texto), QStringLiteral("Base64Decode"));
}

}  // namespace

QString Base64EncodeString(const QString& texto) { return Base64EncodeBytes(Latin1ConInterrogacion(texto)); }

QString Base64EncodeBytes(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

QByteArray Base64Decode(const QString& base64) {
  QByteArray entrada = Latin1ConInterrogacion(base64);
  if (entrada.isEmpty()) return QByteArray();
  // Checked while the padding is still there, since without it a valid text may have any remainder
  // but 1.
  if (entrada.size() % 4 != 0) throw ErrorDecodificacion("Length of Base64 encoded input string is not a multiple of 4.");
  while (entrada.endsWith('=')) entrada.chop(1);

  // "TWE=" keeps 3 characters, and 3 * 3 / 4 gives 2 bytes.
  const qsizetype longitud = entrada.size() * 3 / 4;
  QByteArray salida;
  salida.reserve(longitud);
  for (qsizetype i = 0; i < entrada.size(); i += 4) {
    quint8 v[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4 && i + k < entrada.size(); ++k) {
      const auto c = static_cast<unsigned char>(entrada[i + k]);
      if (c > 127 || kValores[c] == 255) throw ErrorDecodificacion("Illegal character in Base64 encoded data.");
      v[k] = kValores[c];
    }
    const char trio[3] = {static_cast<char>(v[0] << 2 | v[1] >> 4), static_cast<char>((v[1] & 0x0F) << 4 | v[2] >> 2),
                          static_cast<char>((v[2] & 0x03) << 6 | v[3])};
    // For "TWE=" the values 19, 22, 4, 0 make 77, 97, 0; the length limit drops the last byte,
    // which comes only from the filler.
    for (int k = 0; k < 3 && salida.size() < longitud; ++k) salida.append(trio[k]);
  }
  return salida;
}
