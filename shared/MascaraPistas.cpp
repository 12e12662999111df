#include "shared/MascaraPistas.h"

#include <algorithm>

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
  // Only a "$" or a ";" can start a track: the text between is skipped by the library's
  // search, which is much faster than a loop over every character of a long log line.
  const QStringView vista(texto);
  qsizetype dolar = vista.indexOf(u'$');
  qsizetype punto = vista.indexOf(u';');
  for (qsizetype i = 0; i < n; ++i) {
    if (dolar >= 0 && dolar < i) dolar = vista.indexOf(u'$', i);
    if (punto >= 0 && punto < i) punto = vista.indexOf(u';', i);
    if (dolar < 0 && punto < 0) break;
    i = dolar < 0 ? punto : punto < 0 ? dolar : std::min(dolar, punto);
    const qsizetype oculto = InicioOculto(t, n, i);
    if (oculto < 0) continue;
    qsizetype fin = oculto;
    while (fin < n && !TerminaValor(t[fin])) ++fin;
    // A value that is the mask already (a record the traffic mask went over) stays, and
    // the text is not copied for it.
    if (QStringView(t + oculto, fin - oculto) != QLatin1String(kMascaraPista)) {
      if (!cambiado) salida.reserve(n);
      cambiado = true;
      salida.append(QStringView(t + copiado, oculto - copiado));
      salida.append(QLatin1String(kMascaraPista));
      copiado = fin;
    }
    i = fin - 1;
  }
  if (!cambiado) return texto;
  salida.append(QStringView(t + copiado, n - copiado));
  return salida;
}
