/*
 * Masks each UTF-16 unit to its low byte and hashes the result with OpenSSL, so U+0041 and U+0141
 * give the same digest.
 */
#include "shared/CSHA256.h"

#include <QByteArray>

#include <openssl/sha.h>

QString CSHA256::SHA256(const QString& texto) const {
  QByteArray mensaje(texto.size(), '\0');
  for (qsizetype i = 0; i < texto.size(); ++i) mensaje[i] = static_cast<char>(texto[i].unicode() & 0xFF);
  unsigned char resumen[SHA256_DIGEST_LENGTH];
  ::SHA256(reinterpret_cast<const unsigned char*>(mensaje.constData()), static_cast<size_t>(mensaje.size()), resumen);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(resumen), SHA256_DIGEST_LENGTH).toHex());
}
