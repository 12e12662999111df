#include "shared/CaracteresControl.h"

namespace {

bool EsControl(char16_t c) { return c < 0x20 || c == 0x7F; }

bool NecesitaEscape(char16_t c) { return EsControl(c) || c == u'\\'; }

}  // namespace

QString EscapaControles(const QString& texto) {
  qsizetype i = 0;
  // Most lines hold none: they are handed back as they are.
  while (i < texto.size() && !NecesitaEscape(texto[i].unicode())) ++i;
  if (i == texto.size()) return texto;
  QString salida = texto.left(i);
  salida.reserve(texto.size() + 16);
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (; i < texto.size(); ++i) {
    const char16_t c = texto[i].unicode();
    if (!NecesitaEscape(c)) {
      salida += QChar(c);
      continue;
    }
    salida += u'\\';
    switch (c) {
      case u'\\': salida += u'\\'; break;
      case u'\r': salida += u'r'; break;
      case u'\n': salida += u'n'; break;
      case u'\t': salida += u't'; break;
      default:
        salida += u'x';
        salida += QChar(kHex[c >> 4]);
        salida += QChar(kHex[c & 0xF]);
    }
  }
  return salida;
}

QString ControlesEnBlanco(const QString& texto) {
  QString salida = texto;
  for (QChar& c : salida)
    if (EsControl(c.unicode())) c = u' ';
  return salida;
}
