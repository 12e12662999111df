#include "shared/MascaraPistas.h"

#include <algorithm>

namespace {

// The most characters other than blanks and tabs that a track shape needs before it is
// decided: 19 digits in groups split by 18 dashes, a "D" and the four digits of the expiry
// (a track 1's "%B", 19 digits and "^" need fewer, and so does a card number known by its
// check digit: its groups and the character after the last). Blanks and tabs may run on
// before a separator, and are not counted.
constexpr qsizetype kFormaMaxima = kPistaDigitosMax + (kPistaDigitosMax - 1) + 5;
static_assert(kFormaMaxima >= kNumeroDigitosMax + (kNumeroDigitosMax - 1) + 1);

constexpr bool EsBlanco(char16_t c) { return c == u' ' || c == u'\t'; }

// The next character of a shape into c, frame bytes passed over as in every shape; false
// where the text ends.
bool Siguiente(QStringView texto, qsizetype& i, char16_t& c) {
  while (i < texto.size() && (texto[i] == QChar(2) || texto[i] == QChar(3))) ++i;
  if (i == texto.size()) return false;
  c = texto[i++].unicode();
  return true;
}

// The shapes of a track that its separators tell (the sentinels, "=", "^", "D").
FormaPista FormaSeparadores(QStringView texto, bool finValor);

// Whether the digits pass the Luhn check: doubling every second digit from the last but
// one, the sum is a multiple of ten.
bool PasaLuhn(const char16_t* digitos, int n) {
  int suma = 0;
  for (int k = 0; k < n; ++k) {
    const int d = digitos[n - 1 - k] - u'0';
    suma += k % 2 == 0 ? d : (d < 5 ? 2 * d : 2 * d - 9);
  }
  return suma % 10 == 0;
}

// A card number told by its check digit: 13 to 19 digits from the first, in one run or in
// groups split by one blank or dash, ending where a run does, that pass the Luhn check.
FormaPista FormaNumero(QStringView texto, bool finValor) {
  const FormaPista corta = finValor ? FormaPista::No : FormaPista::Abierta;
  qsizetype i = 0;
  char16_t c = 0;
  const auto siguiente = [&] { return Siguiente(texto, i, c); };
  if (!siguiente() || !EsDigitoPista(c)) return FormaPista::No;
  char16_t leidos[kNumeroDigitosMax];
  int digitos = 0;
  const auto pasa = [&] { return digitos >= kNumeroDigitosMin && PasaLuhn(leidos, digitos); };
  for (;;) {
    if (digitos == kNumeroDigitosMax) return FormaPista::No;
    leidos[digitos++] = c;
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

// Whether the text starts with a run of digits too short for any shape, ended by a
// character that carries none on (not a blank, a dash, a digit or a frame byte): most
// numbers of a line are, and are decided without a walk through each shape.
bool NumeroCorto(QStringView texto) {
  qsizetype k = 0;
  while (k < texto.size() && EsDigitoPista(texto[k].unicode())) ++k;
  if (k == 0 || k >= kPistaDigitosMin || k == texto.size()) return false;
  const char16_t c = texto[k].unicode();
  return c != u' ' && c != u'-' && c != 2 && c != 3;
}

}  // namespace

FormaPista Forma(QStringView texto, bool finValor) {
  if (NumeroCorto(texto)) return FormaPista::No;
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
  const auto siguiente = [&] { return Siguiente(texto, i, c); };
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
  // The blanks and tabs read before the separator.
  int blancos = 0;
  bool tabulador = false;
  for (;;) {
    if (!siguiente()) return corta;
    if (EsDigitoPista(c)) {
      if (++digitos > kPistaDigitosMax) return FormaPista::No;
      continue;
    }
    // After a sentinel the number is one run; without one, a blank or a dash followed by a
    // digit splits its groups.
    if (inicio != u';' && inicio != u'%' && (c == u' ' || c == u'-')) {
      const char16_t corte = c;
      if (!siguiente()) return corta;
      if (EsDigitoPista(c)) {
        if (++digitos > kPistaDigitosMax) return FormaPista::No;
        continue;
      }
      if (corte == u'-') return FormaPista::No;
      blancos = 1;
    }
    break;
  }
  if (digitos < kPistaDigitosMin) return FormaPista::No;
  switch (inicio) {
    case u';': return c == u'=' ? FormaPista::Pista : FormaPista::No;
    case u'%': return c == u'^' ? FormaPista::Pista : FormaPista::No;
    default: break;
  }
  // After a card number, the separators of the tracks say what it is: "^" or "=" after any
  // blanks and tabs; "D" after a few blanks only, since a word may follow a number.
  for (; EsBlanco(c); ++blancos) {
    tabulador = tabulador || c == u'\t';
    if (!siguiente()) return corta;
  }
  if (c == u'^' || c == u'=') return FormaPista::Pista;
  if ((c != u'D' && c != u'd') || tabulador || blancos > kPistaBlancosMax) return FormaPista::No;
  // From the separator on, a value that ends is a card's whose expiry was cut short.
  const FormaPista cortada = finValor ? FormaPista::Pista : FormaPista::Abierta;
  if (!siguiente()) return cortada;
  for (int n = 0; c == u' '; ++n) {
    if (n == kPistaBlancosMax) return FormaPista::No;
    if (!siguiente()) return cortada;
  }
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
  if (NumeroCorto(QStringView(t + i, std::min(n - i, qsizetype{kPistaDigitosMin} + 1)))) return -1;
  qsizetype fin = i;
  for (qsizetype otros = 0; fin < n && otros < kFormaMaxima && !TerminaValor(t[fin]); ++fin)
    if (!EsBlanco(t[fin])) ++otros;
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
