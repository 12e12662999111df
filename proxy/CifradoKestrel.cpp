/*
 * Turns short text into a keyed, substituted hex string and back. EncryptText XORs bytes with the
 * key, writes them as hex and swaps each digit for a symbol; DecryptText undoes those steps in
 * reverse. ClavesFTPKestrel fetches three keys by name.
 */
#include "proxy/CifradoKestrel.h"

#include "shared/Secretos.h"

#include <QRandomGenerator>

#include <cstring>

namespace {

constexpr int kMaxPlano = 255;
constexpr int kMaxCifrado = 512;

int ValorHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// A bad low digit makes the whole byte 0, a bad high one counts as 0: "G5" gives 5, "5G" gives 0.
quint8 HexPairToByte(char alto, char bajo) {
  const int a = ValorHex(alto);
  const int b = ValorHex(bajo);
  if (b < 0) return 0;
  return static_cast<quint8>(16 * (a < 0 ? 0 : a) + b);
}

bool EncryptText(const QByteArray& plano, const QByteArray& clave, QByteArray& salida) {
  if (plano.size() > kMaxPlano || clave.isEmpty()) return false;
  QByteArray b = plano;
  // Byte 0 skips the key, as in DecryptText; with a 3-byte key, byte 4 uses clave[1].
  for (qsizetype i = 1; i < b.size(); ++i) b[i] = static_cast<char>(b[i] ^ clave[i % clave.size()]);
  QByteArray hex = b.toHex().toUpper();
  for (char& c : hex) {
    const char* p = std::strchr(kOrdenDigitos, c);
    const int posicion = static_cast<int>(p - kOrdenDigitos);
    // Position 2 draws index 6, 7 or 8; dividing by 3 gives 2 back.
    c = kAlfabetoCifrado[3 * posicion + static_cast<int>(QRandomGenerator::system()->bounded(3))];
  }
  salida = hex;
  return !plano.isEmpty();
}

void DecryptText(const QByteArray& cifrado, const QByteArray& clave, QByteArray& salida) {
  if (cifrado.size() % 2 != 0 || cifrado.size() > kMaxCifrado || clave.isEmpty()) return;
  QByteArray hex = cifrado;
  for (char& c : hex) {
    // strchr would match the terminator for '\0', so that byte is kept out.
    const char* p = c != '\0' ? std::strchr(kAlfabetoCifrado, c) : nullptr;
    if (p != nullptr) c = kOrdenDigitos[(p - kAlfabetoCifrado) / 3];
  }
  QByteArray b(hex.size() / 2, '\0');
  for (qsizetype i = 0; i < b.size(); ++i) b[i] = static_cast<char>(HexPairToByte(hex[2 * i], hex[2 * i + 1]));
  for (qsizetype i = 1; i < b.size(); ++i) b[i] = static_cast<char>(b[i] ^ clave[i % clave.size()]);
  const qsizetype cero = b.indexOf('\0');
  salida = cero < 0 ? b : b.left(cero);
}

ClavesFTP ClavesFTPKestrel() {
  return {Secreto(QStringLiteral("Kestrel_ClaveServidorFTP")).toLatin1(),
          Secreto(QStringLiteral("Kestrel_ClaveUsuarioFTP")).toLatin1(),
          Secreto(QStringLiteral("Kestrel_ClavePasswordFTP")).toLatin1()};
}
