/*
 * Enciphers and deciphers scripts held in memory. Both directions fetch the key through Clave and
 * run through Corre; CifraScript puts the chaining value in front of the cipher text, and
 * DescifraScript cuts it off again before deciphering the rest. Failures raised here are RtError.
 */
#include "shared/CifradoScripts.h"

#include "shared/RtError.h"
#include "shared/Secretos.h"

#include <QRegularExpression>
#include <QString>

#include <memory>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

// The AES block length, which is also the length of the chaining value and of an AES-128 key.
constexpr int kBloque = 16;
// Invalid file format (the data is not a script enciphered with this key).
constexpr int kErrorFormato = 321;

QString Origen() { return QStringLiteral("CifradoScripts"); }

QByteArray Clave() {
  const QString texto = Secreto(QStringLiteral("ClaveScriptsCore")).trimmed();
  const QByteArray clave = QByteArray::fromHex(texto.toLatin1());
  static const QRegularExpression soloHex(QStringLiteral("^[0-9A-Fa-f]{32}$"));
  // The text is matched as well as the size because fromHex skips characters that aren't hex
  // digits instead of failing.
  if (!soloHex.match(texto).hasMatch() || clave.size() != kBloque)
    throw RtError(kErrorFormato, QStringLiteral("The secret ClaveScriptsCore must be 32 hex digits"), Origen());
  return clave;
}

using Contexto = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// OpenSSL takes the key and chaining value as bare pointers and reads 16 bytes from each, so both
// arrays must hold that many.
QByteArray Corre(bool cifra, const QByteArray& clave, const QByteArray& iv, const QByteArray& entrada) {
  Contexto ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) throw RtError(7, QStringLiteral("Out of memory"), Origen());
  const auto* k = reinterpret_cast<const unsigned char*>(clave.constData());
  const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, v, cifra ? 1 : 0) != 1)
    throw RtError(kErrorFormato, QStringLiteral("The cipher could not be prepared"), Origen());
  // Padding adds 1 to 16 bytes: a script of 20 bytes gives 32 of cipher text, and one of 16 also
  // gives 32.
  QByteArray salida(entrada.size() + kBloque, '\0');
  int escrito = 0;
  int final = 0;
  auto* s = reinterpret_cast<unsigned char*>(salida.data());
  if (EVP_CipherUpdate(ctx.get(), s, &escrito, reinterpret_cast<const unsigned char*>(entrada.constData()),
                       static_cast<int>(entrada.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), s + escrito, &final) != 1) {
    // A failed final step, such as wrong padding, may come after blocks were already deciphered;
    // they are wiped before the buffer is released.
    salida.fill('\0');
    throw RtError(kErrorFormato,
                  QStringLiteral("The script could not be deciphered (not enciphered with this installation's key)"),
                  Origen());
  }
  // Only the two reported lengths are script; the remainder is spare room.
  salida.truncate(escrito + final);
  return salida;
}

}  // namespace

QByteArray CifraScript(const QByteArray& plano) {
  QByteArray iv(kBloque, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), kBloque) != 1)
    throw RtError(kErrorFormato, QStringLiteral("No random chaining value could be drawn"), Origen());
  return iv + Corre(true, Clave(), iv, plano);
}

QByteArray DescifraScript(const QByteArray& cifrado) {
  // Even an empty script fills one padded block, so the smallest file is 32 bytes: chaining value
  // plus block.
  if (cifrado.size() < 2 * kBloque || cifrado.size() % kBloque != 0)
    throw RtError(kErrorFormato, QStringLiteral("The file is not an enciphered script"), Origen());
  return Corre(false, Clave(), cifrado.left(kBloque), cifrado.mid(kBloque));
}
