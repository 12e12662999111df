#include "shared/MascaraPistas.h"

namespace {

bool EsDigito(char16_t c) { return c >= u'0' && c <= u'9'; }

// Where the track that starts at i (a "$2" with a value, or ";" digits "=") begins to be
// hidden, or -1 when none starts there.
qsizetype InicioOculto(const char16_t* t, qsizetype n, qsizetype i) {
  if (t[i] == u'$') return i + 2 < n && t[i + 1] == u'2' && !TerminaValor(t[i + 2]) ? i + 2 : -1;
  qsizetype j = i + 1;
  while (j < n && EsDigito(t[j]) && j - i <= kPistaDigitosMax) ++j;
  const qsizetype digitos = j - i - 1;
  return j < n && t[j] == u'=' && digitos >= kPistaDigitosMin && digitos <= kPistaDigitosMax ? i : -1;
}

}  // namespace

QString EnmascaraPistas(const QString& texto) {
  const auto* t = reinterpret_cast<const char16_t*>(texto.constData());
  const qsizetype n = texto.size();
  QString salida;
  bool cambiado = false;
  qsizetype copiado = 0;  // t[copiado, i) still to be copied as it is
  for (qsizetype i = 0; i < n; ++i) {
    if (t[i] != u'$' && t[i] != u';') continue;
    const qsizetype oculto = InicioOculto(t, n, i);
    if (oculto < 0) continue;
    if (!cambiado) salida.reserve(n);
    cambiado = true;
    salida.append(QStringView(t + copiado, oculto - copiado));
    salida.append(QLatin1String(kMascaraPista));
    i = oculto;
    while (i < n && !TerminaValor(t[i])) ++i;
    copiado = i;
    --i;
  }
  if (!cambiado) return texto;
  salida.append(QStringView(t + copiado, n - copiado));
  return salida;
}
