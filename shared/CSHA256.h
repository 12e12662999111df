#pragma once

#include <QString>

// SHA-256 of a text as 64 lower-case hex digits. Each character enters as the low byte of
// its UTF-16 code unit, which is how the encoder service computes the same digest: U+20AC
// (the euro sign, byte 0x80 of the ANSI code page) is hashed as 0xAC.
class CSHA256 final {
 public:
  QString SHA256(const QString& texto) const;
};
