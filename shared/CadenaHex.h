#pragma once

#include <QByteArray>
#include <QString>

// A byte string held in four views that stay in step: the bytes, spaced upper-case hex
// ("0A 1B", the common form of card data), plain hex ("0A1B") and text with one character a
// byte (ANSI code page). Set whichever view you have, read whichever you need. The view
// that was set keeps the caller's text (hex upper-cased and trimmed); the others are
// derived from it. A set that fails raises and leaves every view as it was.
class CadenaHex final {
 public:
  CadenaHex();

  // Stores the array unchanged; an empty array gives empty views and Leng 0.
  void TabByte(const QByteArray& bytes);
  QByteArray TabByte() const { return bytes_; }

  // Groups are read at every third character (the separators are never checked), so
  // "0A1B" gives 0A 0B. An empty or non-hex group (as in "414" or "0A  1B") is a type
  // mismatch (13).
  void TipoHexSep(const QString& hex);
  QString TipoHexSep() const { return hexSep_; }

  // Two digits a byte from the start; a lone last digit is a byte of its own.
  void TipoHex(const QString& hex);
  QString TipoHex() const { return hex_; }

  // A character the ANSI code page lacks is an overflow (6).
  void TipoStr(const QString& texto);
  QString TipoStr() const { return texto_; }

  // The first byte; subscript error (9) when the array is empty.
  unsigned char PrimerByte() const;
  // Half the digit count of the plain hex view, halves to even (five digits give 2).
  qint32 Leng() const { return leng_; }

 private:
  QString texto_;
  QString hex_;
  QString hexSep_;
  QByteArray bytes_;
  qint32 leng_ = 0;
};
