#include "shared/CaracteresControl.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool EsControl(char16_t c) { return c < 0x20 || c == 0x7F; }

bool NecesitaEscape(char16_t c) { return EsControl(c) || c == u'\\'; }

// Where the next character to escape stands from `i` on (n when none does). Lines are long
// and hold few: where the processor has SSE2, eight characters are looked at together and
// only a block that holds one is looked at character by character.
qsizetype SiguienteEscape(const char16_t* t, qsizetype i, qsizetype n) {
#if defined(__SSE2__)
  const __m128i menor20 = _mm_set1_epi16(0x1F);
  const __m128i del = _mm_set1_epi16(0x7F);
  const __m128i barra = _mm_set1_epi16(u'\\');
  const __m128i cero = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    // A lane at most 0x1F saturates to zero.
    const __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(v, menor20), cero);
    const __m128i otros = _mm_or_si128(_mm_cmpeq_epi16(v, del), _mm_cmpeq_epi16(v, barra));
    if (_mm_movemask_epi8(_mm_or_si128(control, otros)) != 0) break;
  }
#endif
  while (i < n && !NecesitaEscape(t[i])) ++i;
  return i;
}

}  // namespace

void RecorreEscapado(QStringView texto, const std::function<void(QStringView)>& pieza) {
  const auto* t = reinterpret_cast<const char16_t*>(texto.data());
  const qsizetype n = texto.size();
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  // The runs between escapes go whole: a long record framed by STX and ETX has only those
  // two to escape.
  qsizetype copiado = 0;  // t[copiado, i) still to be handed out as it is
  for (qsizetype i = SiguienteEscape(t, 0, n); i < n; i = SiguienteEscape(t, i + 1, n)) {
    const char16_t c = t[i];
    if (i > copiado) pieza(QStringView(t + copiado, i - copiado));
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
    pieza(QStringView(escape, largo));
    copiado = i + 1;
  }
  if (n > copiado) pieza(QStringView(t + copiado, n - copiado));
}

QString EscapaControles(const QString& texto) {
  // Most lines hold none: they are handed back as they are.
  const auto* t = reinterpret_cast<const char16_t*>(texto.constData());
  if (SiguienteEscape(t, 0, texto.size()) == texto.size()) return texto;
  QString salida;
  salida.reserve(texto.size() + 16);
  RecorreEscapado(texto, [&](QStringView pieza) { salida.append(pieza); });
  return salida;
}

QString ControlesEnBlanco(const QString& texto) {
  QString salida = texto;
  for (QChar& c : salida)
    if (EsControl(c.unicode())) c = u' ';
  return salida;
}
