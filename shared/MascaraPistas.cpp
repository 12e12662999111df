#include "shared/MascaraPistas.h"

#include <algorithm>

namespace {

// The most characters a track shape needs before it is decided: 19 digits, the blanks and
// the separator, the blanks and four digits (a track 1's "%B", 19 digits and "^" need
// fewer); or 19 digits in groups, their 18 separators and the character after the last.
constexpr qsizetype kFormaMaxima =
    std::max(kPistaDigitosMax + 2 * kPistaBlancosMax + 5, kNumeroDigitosMax + (kNumeroDigitosMax - 1) + 1);

// The shapes of a track that its separators tell (the sentinels, "=", "^", "D").
FormaPista FormaSeparadores(QStringView texto, bool finValor);

// A card number told by its check digit: 13 to 19 digits from the first, in one run or in
// groups split by one blank or dash, ending where a run does, that pass the Luhn check.
FormaPista FormaNumero(QStringView texto, bool finValor) {
  const FormaPista corta = finValor ? FormaPista::No : FormaPista::Abierta;
  qsizetype i = 0;
  char16_t c = 0;
  // Frame bytes are passed over as in every shape.
  const auto siguiente = [&] {
    while (i < texto.size() && (texto[i] == QChar(2) || texto[i] == QChar(3))) ++i;
    if (i == texto.size()) return false;
    c = texto[i++].unicode();
    return true;
  };
  if (!siguiente() || !EsDigitoPista(c)) return FormaPista::No;
  // The Luhn sums of the digits so far, doubling those at odd places from the first
  // (right for an even count) or those at even places (right for an odd count).
  int dobladasImpares = 0;
  int dobladasPares = 0;
  int digitos = 0;
  const auto doble = [](int d) { return d < 5 ? 2 * d : 2 * d - 9; };
  for (;;) {
    const int d = c - u'0';
    ++digitos;
    if (digitos > kNumeroDigitosMax) return FormaPista::No;
    dobladasImpares += digitos % 2 != 0 ? doble(d) : d;
    dobladasPares += digitos % 2 == 0 ? doble(d) : d;
    const auto pasa = [&] {
      return digitos >= kNumeroDigitosMin && (digitos % 2 == 0 ? dobladasImpares : dobladasPares) % 10 == 0;
    };
    if (!siguiente()) return finValor ? (pasa() ? FormaPista::Pista : FormaPista::No) : FormaPista::Abierta;
    if (EsDigitoPista(c)) continue;
    // A run ends here: the digits so far are a number of their own.
    if (pasa()) return FormaPista::Pista;
    if (c != u' ' && c != u'-') return FormaPista::No;
    if (digitos == kNumeroDigitosMax) return FormaPista::No;
    if (!siguiente()) return corta;
    if (!EsDigitoPista(c)) return FormaPista::No;
  }
}

}  // namespace

FormaPista Forma(QStringView texto, bool finValor) {
  const FormaPista separadores = FormaSeparadores(texto, finValor);
  if (separadores == FormaPista::Pista) return separadores;
  const FormaPista numero = FormaNumero(texto, finValor);
  if (numero != FormaPista::No) return numero;
  return separadores;
}

namespace {

FormaPista FormaSeparadores(QStringView texto, bool finValor) {
  // What the text is when it ends before its shape is decided.
  const FormaPista corta = finValor ? FormaPista::No : FormaPista::Abierta;
  qsizetype i = 0;
  char16_t c = 0;
  const auto siguiente = [&] {
    while (i < texto.size() && (texto[i] == QChar(2) || texto[i] == QChar(3))) ++i;
    if (i == texto.size()) return false;
    c = texto[i++].unicode();
    return true;
  };
  // Up to kPistaBlancosMax blanks from c on; false when the text ends first (c is then the
  // last one read) or more blanks come.
  bool demasiados = false;
  const auto blancos = [&] {
    for (int n = 0; c == u' '; ++n) {
      if (n == kPistaBlancosMax) {
        demasiados = true;
        return false;
      }
      if (!siguiente()) return false;
    }
    return true;
  };
  if (!siguiente()) return corta;
  const char16_t inicio = c;
  int digitos = 0;
  if (inicio == u'%') {
    if (!siguiente()) return corta;
    if (c != u'B' && c != u'b') return FormaPista::No;
  } else if (EsDigitoPista(inicio)) {
    digitos = 1;
  } else if (inicio != u';') {
    return FormaPista::No;
  }
  for (;;) {
    if (!siguiente()) return corta;
    if (!EsDigitoPista(c)) break;
    if (++digitos > kPistaDigitosMax) return FormaPista::No;
  }
  if (digitos < kPistaDigitosMin) return FormaPista::No;
  switch (inicio) {
    case u';': return c == u'=' ? FormaPista::Pista : FormaPista::No;
    case u'%': return c == u'^' ? FormaPista::Pista : FormaPista::No;
    default: break;
  }
  if (!blancos()) return demasiados ? FormaPista::No : corta;
  // After a card number, the separators of the tracks say what it is.
  if (c == u'^' || c == u'=') return FormaPista::Pista;
  if (c != u'D' && c != u'd') return FormaPista::No;
  // From the separator on, a value that ends is a card's whose expiry was cut short.
  const FormaPista cortada = finValor ? FormaPista::Pista : FormaPista::Abierta;
  if (!siguiente()) return cortada;
  if (!blancos()) return demasiados ? FormaPista::No : cortada;
  for (int k = 0;; ++k) {
    if (!EsDigitoPista(c)) return FormaPista::No;
    if (k == 3) return FormaPista::Pista;
    if (!siguiente()) return cortada;
  }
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
  // A list cut by a frame byte or by the end of the text is no whole list.
  if (fin == n || t[fin] != u'|' || (fin - campo) % 2 != 0) return false;
  for (qsizetype k = campo + 2; k < fin; k += 2)
    if (!EsNombreCampo(t[k], t[k + 1])) return false;
  // The record: from the text's start or a frame byte, with no other frame byte before the field.
  qsizetype registro = campo - 1;
  while (registro > 0 && t[registro - 1] != 2 && t[registro - 1] != 3) --registro;
  qsizetype barra = registro;
  while (t[barra] != u'|') ++barra;
  return AbreListaCampos(registro > 0 ? t[registro - 1] : 0, QStringView(t + registro, barra - registro));
}

qsizetype InicioPistaOculta(const char16_t* t, qsizetype n, qsizetype i) {
  if (t[i] == u'$') {
    if (i + 2 >= n || t[i + 1] != u'2' || TerminaValor(t[i + 2]) || EsNombreEnListaCampos(t, n, i)) return -1;
    return i + 2;
  }
  if (!PuedeEmpezarPista(i > 0 ? t[i - 1] : 0, t[i])) return -1;
  qsizetype fin = i;
  while (fin < n && fin - i < kFormaMaxima && !TerminaValor(t[fin])) ++fin;
  const bool finValor = fin == n || TerminaValor(t[fin]);
  return Forma(QStringView(t + i, fin - i), finValor) == FormaPista::Pista ? i : -1;
}

QString EnmascaraPistas(const QString& texto) {
  const auto* t = reinterpret_cast<const char16_t*>(texto.constData());
  const qsizetype n = texto.size();
  QString salida;
  bool cambiado = false;
  qsizetype copiado = 0;  // t[copiado, i) still to be copied as it is
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = t[i];
    // Most characters can start no track: only "$", "%", digits and ";" (all within "$" to
    // ";") are looked at more closely.
    if (c > u';' || c < u'$' || (c != u'$' && c != u';' && c != u'%' && !EsDigitoPista(c))) continue;
    const qsizetype oculto = InicioPistaOculta(t, n, i);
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
