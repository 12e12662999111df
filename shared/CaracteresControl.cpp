#include "shared/CaracteresControl.h"

namespace {

bool EsControl(char16_t c) { return c < 0x20 || c == 0x7F; }

bool NecesitaEscape(char16_t c) { return EsControl(c) || c == u'\\'; }

}  // namespace

QString EscapaControles(const QString& texto) {
  const auto* t = reinterpret_cast<const char16_t*>(texto.constData());
  const qsizetype n = texto.size();
  qsizetype i = 0;
  // Most lines hold none: they are handed back as they are.
  while (i < n && !NecesitaEscape(t[i])) ++i;
  if (i == n) return texto;
  // The runs between escapes are copied whole: a long record framed by STX and ETX has
  // only those two to escape.
  QString salida;
  salida.reserve(n + 16);
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  qsizetype copiado = 0;  // t[copiado, i) still to be copied as it is
  for (; i < n; ++i) {
    const char16_t c = t[i];
    if (!NecesitaEscape(c)) continue;
    salida.append(QStringView(t + copiado, i - copiado));
    char16_t escape[4] = {u'\\', 0, 0, 0};
    qsizetype largo = 2;
    switch (c) {
      case u'\\': escape[1] = u'\\'; break;
      case u'\r': escape[1] = u'r'; break;
      case u'\n': escape[1] = u'n'; break;
      case u'\t': escape[1] = u't'; break;
      default:
        escape[1] = u'x';
        escape[2] = kHex[c >> 4];
        escape[3] = kHex[c & 0xF];
        largo = 4;
    }
    salida.append(QStringView(escape, largo));
    copiado = i + 1;
  }
  salida.append(QStringView(t + copiado, n - copiado));
  return salida;
}

QString ControlesEnBlanco(const QString& texto) {
  QString salida = texto;
  for (QChar& c : salida)
    if (EsControl(c.unicode())) c = u' ';
  return salida;
}
