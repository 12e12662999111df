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

bool EsNombreEnListaCampos(const char16_t* t, qsizetype n, qsizetype i) {
  if (i + 1 >= n || t[i] != u'$' || t[i + 1] != u'2') return false;
  qsizetype campo = i;
  while (campo > 0 && !TerminaValor(t[campo - 1])) --campo;
  if (campo == 0 || t[campo - 1] != u'|' || i - campo < 2 || (i - campo) % 2 != 0) return false;
  if (t[campo] != u'F' || t[campo + 1] != u'L') return false;
  qsizetype fin = i;
  while (fin < n && !TerminaValor(t[fin])) ++fin;
  if ((fin - campo) % 2 != 0) return false;
  for (qsizetype k = campo + 2; k < fin; k += 2)
    if (!EsNombreCampo(t[k], t[k + 1])) return false;
  // The record: from the text's start or an STX, with no other frame byte before the field.
  qsizetype registro = campo - 1;
  while (registro > 0 && t[registro - 1] != 2 && t[registro - 1] != 3) --registro;
  if (registro > 0 && t[registro - 1] != 2) return false;
  return registro + 3 <= campo && t[registro] == u'L' && t[registro + 1] == u'R' && t[registro + 2] == u'|';
}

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
    if (oculto < 0 || (t[i] == u'$' && EsNombreEnListaCampos(t, n, i))) continue;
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
