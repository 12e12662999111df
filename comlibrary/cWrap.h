#pragma once

#include <QString>

// Breaks a text into lines of at most a given number of characters, at separator
// characters, for fixed-pitch output (no fonts, no pixels). Positions and widths count
// characters of the QString, so ª º ¿ ¡ are one character each, as in the code page the
// separator set was written for.
class cWrap final {
 public:
  cWrap();

  // The first line of the text (the rest of the text after the break when restFlag is on
  // and the break is at a separator).
  QString PropperWrap(const QString& texto, int ancho, int restFlag) const;
  QString PropperWrapEOF(const QString& texto, int ancho, int restFlag) const;
  QString PropperLeft(const QString& texto, int ancho) const;
  QString PropperMid(const QString& texto, int ancho, int sinUso) const;
  QString PropperRight(const QString& texto, int ancho) const;

  // The whole text laid out in lines, each one followed by a line break; justify widens
  // every line but the last of each paragraph.
  QString PropperJust(const QString& texto, int ancho, bool justify) const;
  // The line trimmed and widened with blanks to exactly ancho characters (or cut to it).
  QString Justificar(const QString& texto, int ancho) const;

  // Iterators that keep their place in the object: a non-empty text restarts them, an
  // empty one takes the next line.
  QString LoopPropperWrap(const QString& texto, int ancho, int restFlag);
  // As LoopPropperWrap, without any line break in the line and "[**EOF**]" at the end.
  QString LoopPropperWrapEof(const QString& texto, int ancho, int restFlag);

  QString Separadores() const { return separadores_; }
  void setSeparadores(const QString& s) { separadores_ = s; }

  static inline const QString kFinDeTexto = QStringLiteral("[**EOF**]");

 private:
  struct Iterador {
    QString resto;
    int ancho = 0;
    int restFlag = 0;
  };
  QString Siguiente(Iterador& it, const QString& texto, int ancho, int restFlag, bool marcaFin);
  bool EsSeparador(QChar c) const { return separadores_.contains(c); }

  QString separadores_;
  Iterador loop_;
  Iterador loopEof_;
};
