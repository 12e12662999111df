/*
 * Holds a JSON tree whose nodes are empty, objects or arrays, and converts it to and from text. An
 * object keeps its values in miembros_ and the order of its names in nombres_, and the two must
 * change together. Celda turns an empty node into the kind its first key calls for. Reading
 * recurses through Nested with one cursor shared by all levels; writing recurses through Escribe
 * and EscribeValor into one string. Both stop past ProfundidadMaxima, and misuse or malformed text
 * is reported by throwing from Falla.
 */
#include "cloudclient/JNode.h"

#include "shared/RtError.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>

namespace {

[[noreturn]] void Falla(int numero = Errores::LlamadaNoValida) { throw ErrorEstandar(numero, QStringLiteral("JNode")); }

bool EsTexto(const QVariant& v) { return v.typeId() == QMetaType::QString; }

// A key is text; an index is a 16-bit or 32-bit integer.
bool EsEntero(const QVariant& v) {
  // A double or a 64-bit integer is refused as an index, even when whole.
  const int t = v.typeId();
  return t == QMetaType::Int || t == QMetaType::Short;
}

bool EsNodo(const QVariant& v) { return v.typeId() == qMetaTypeId<JNodePtr>(); }

// Integer and single-precision kinds are kept as doubles, as the platform's dictionary of
// the original held every number.
bool SeGuardaComoDouble(int t) {
  switch (t) {
    case QMetaType::Int: case QMetaType::Short: case QMetaType::UShort: case QMetaType::UInt:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

// "%.15G" in the C locale whatever the process locale (the application object adopts the
// user's, which could write a decimal comma).
QString Numero(double d) {
  // Negative zero lands here too; printf would write it as -0.
  if (d == 0) return QStringLiteral("0");
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const locale_t anterior = uselocale(c);
  char buf[64];
  // Fifteen significant digits hide binary rounding: 0.1 + 0.2 comes out as 0.3. From 1E+15 on the
  // form is exponential.
  std::snprintf(buf, sizeof buf, "%.15G", d);
  uselocale(anterior);
  return QString::fromLatin1(buf);
}

void EscribeCadena(QString& salida, const QString& s) {
  salida += u'"';
  for (const QChar ch : s) {
    const char16_t c = ch.unicode();
    switch (c) {
      case u'\\': salida += QLatin1String("\\\\"); break;
      case u'"': salida += QLatin1String("\\\""); break;
      case u'\n': salida += QLatin1String("\\n"); break;
      case u'\r': salida += QLatin1String("\\r"); break;
      case u'\t': salida += QLatin1String("\\t"); break;
      case u'\b': salida += QLatin1String("\\b"); break;
      case u'\f': salida += QLatin1String("\\f"); break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
          salida += QLatin1String("\\u") + QString::number(int(c), 16).toUpper().rightJustified(4, u'0');
        else
          salida += ch;
    }
  }
  salida += u'"';
}

void SaltoDeLinea(QString& salida, const QString& W, int d) {
  salida += QLatin1String("\r\n");
  for (int i = 0; i < d; ++i) salida += W;
}

int ValorHex(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// Cursor (1-based) on the opening quote; left on the closing one.
QString LeeCadena(const QString& T, qint32& Cursor, qint32 Len) {
  QString buf;
  ++Cursor;
  for (;; ++Cursor) {
    if (Cursor > Len) Falla();
    const QChar ch = T.at(Cursor - 1);
    if (ch == u'"') return buf;
    if (ch != u'\\') {
      buf += ch;
      continue;
    }
    ++Cursor;
    if (Cursor > Len) Falla();
    const QChar e = T.at(Cursor - 1);
    // Escape letters count in either case, so \N is a line feed just as \n is.
    switch (e.toLower().unicode()) {
      case u'\\': buf += u'\\'; break;
      case u'/': buf += u'/'; break;
      case u'"': buf += u'"'; break;
      case u'n': buf += u'\n'; break;
      case u'r': buf += u'\r'; break;
      case u't': buf += u'\t'; break;
      case u'b': buf += u'\b'; break;
      case u'f': buf += u'\f'; break;
      case u'u': {
        int valor = 0, digitos = 0;
        while (digitos < 4 && Cursor + 1 <= Len && ValorHex(T.at(Cursor)) >= 0) {
          valor = valor * 16 + ValorHex(T.at(Cursor));
          ++digitos;
          ++Cursor;
        }
        if (digitos == 0) Falla();
        buf += QChar(char16_t(valor));
        break;
      }
      default: buf += e;
    }
  }
}

bool EnRunNumero(QChar c) {
  const char16_t u = c.unicode();
  return (u >= '0' && u <= '9') || u == '.' || u == 'e' || u == 'E' || u == '+' || u == '-';
}

// The leading-number rule: the longest prefix that reads as a decimal number.
double ConvierteNumero(const QString& run) {
  // The run may hold more than a number, since EnRunNumero accepts its characters in any order:
  // 1-2 gives 1 and 12e+ gives 12.
  const QByteArray s = run.toLatin1();
  int i = 0, fin = 0;
  const int n = s.size();
  if (i < n && (s[i] == '-' || s[i] == '+')) ++i;
  int digitos = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digitos;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digitos;
  }
  if (digitos == 0) return 0;
  // fin marks the end of the mantissa, and moves past an exponent only if that has a digit.
  fin = i;
  bool exponenteNegativo = false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    int j = i + 1;
    if (j < n && (s[j] == '-' || s[j] == '+')) exponenteNegativo = s[j] == '-', ++j;
    const int inicio = j;
    while (j < n && s[j] >= '0' && s[j] <= '9') ++j;
    if (j > inicio) fin = j;
    else exponenteNegativo = false;
  }
  const char* primero = s.constData();
  if (*primero == '+') ++primero;
  double d = 0;
  const auto r = std::from_chars(primero, s.constData() + fin, d, std::chars_format::general);
  // from_chars reports too large and too small alike and leaves d alone, so the exponent's sign
  // tells them apart: 1e-400 is 0, 1e400 raises overflow.
  if (r.ec == std::errc::result_out_of_range) {
    if (exponenteNegativo) return 0;  // too small: the nearest double is zero
    Falla(Errores::Desbordamiento);
  }
  if (r.ec != std::errc()) return 0;
  return d;
}

// Turns a value that stands where a member name belongs into text: {12: 5} gets the name 12. An
// object or array there is a type mismatch.
QString ValorComoTexto(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return QString();
  if (EsNodo(v)) Falla(Errores::TiposNoCoinciden);
  if (v.typeId() == QMetaType::Double) return Numero(v.toDouble());
  if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  return v.toString();
}

}  // namespace

qint32 JNode::TipoDeValor(const QVariant& v) {
  if (!v.isValid()) return vbEmpty;
  if (EsNodo(v)) return vbObject;
  switch (v.typeId()) {
    case QMetaType::Double: return vbDouble;
    case QMetaType::QDate: case QMetaType::QDateTime: case QMetaType::QTime: return vbDate;
    case QMetaType::QString: return vbString;
    case QMetaType::Bool: return vbBoolean;
    default: return 12;  // some other kind, written as nothing
  }
}

void JNode::Vacia() {
  contenido_ = Contenido::Empty;
  nombres_.clear();
  miembros_.clear();
  elementos_.clear();
}

qint32 JNode::Count() const {
  switch (contenido_) {
    case Contenido::Object: return qint32(nombres_.size());
    case Contenido::Array: return qint32(elementos_.size());
    default: return 0;
  }
}

// A gap left empty inside an array still exists. An empty node has no kind yet, so it refuses
// every key.
bool JNode::Exists(const QVariant& ID) const {
  if (contenido_ == Contenido::Object) {
    if (!EsTexto(ID)) Falla();
    return miembros_.contains(ID.toString());
  }
  if (!EsEntero(ID)) Falla();
  if (contenido_ == Contenido::Empty) Falla(Errores::TiposNoCoinciden);
  const int i = ID.toInt();
  return i >= 0 && i < elementos_.size();
}

QStringList JNode::Keys() const {
  if (contenido_ != Contenido::Object) Falla();
  return nombres_;
}

void JNode::MakeArray() {
  Vacia();
  contenido_ = Contenido::Array;
}

void JNode::MakeObject() {
  Vacia();
  contenido_ = Contenido::Object;
}

// Finds the cell for a key, creating it if missing. On an empty node, "a" makes an object with one
// member and 3 makes an array of four, the first three empty. The reference holds only until the
// containers next change.
QVariant& JNode::Celda(const QVariant& ID) {
  if (contenido_ == Contenido::Empty) {
    if (EsTexto(ID)) MakeObject();
    else if (EsEntero(ID)) MakeArray();
    else Falla();
  }
  if (contenido_ == Contenido::Object) {
    if (!EsTexto(ID)) Falla();
    const QString k = ID.toString();
    auto it = miembros_.find(k);
    if (it == miembros_.end()) {
      nombres_.append(k);
      it = miembros_.insert(k, QVariant());
    }
    return *it;
  }
  if (!EsEntero(ID)) Falla();
  const int i = ID.toInt();
  if (i < 0) Falla();
  if (i >= elementos_.size()) elementos_.resize(qsizetype(i) + 1);
  return elementos_[i];
}

// Reading goes through Celda too, so asking for a missing member adds it, empty, and Count grows.
QVariant JNode::Value(const QVariant& ID) { return Celda(ID); }

void JNode::SetValue(const QVariant& ID, const QVariant& valor) {
  // Every check comes before the first change, so a refused write changes nothing.
  if (contenido_ == Contenido::Empty && !EsTexto(ID) && !EsEntero(ID)) Falla();
  // EscribeValor follows a child's pointer without a test, so a null one must not get in.
  if (EsNodo(valor) && !valor.value<JNodePtr>()) Falla();
  if (valor.metaType().flags() & QMetaType::PointerToQObject) Falla();
  if (contenido_ == Contenido::Object && !EsTexto(ID)) Falla();
  if (contenido_ == Contenido::Array && (!EsEntero(ID) || ID.toInt() < 0)) Falla();
  if (contenido_ == Contenido::Empty && EsEntero(ID) && ID.toInt() < 0) Falla();
  QVariant v = valor;
  // Invalid and null values become one empty kind, and integers become doubles, so TipoDeValor
  // need not know their types.
  if (!v.isValid() || v.isNull()) v = QVariant();
  else if (SeGuardaComoDouble(v.typeId())) v = QVariant(v.toDouble());
  Celda(ID) = v;
}

qint32 JNode::VarType(const QVariant& ID) {
  // On an object a missing name is created and reported as vbEmpty; on an array an index past the
  // end is an error and nothing grows.
  if (contenido_ == Contenido::Object) return TipoDeValor(Celda(ID));
  if (contenido_ == Contenido::Array && !EsEntero(ID)) Falla();
  if (!EsEntero(ID)) Falla();
  const int i = ID.toInt();
  if (contenido_ == Contenido::Empty || i < 0 || i >= elementos_.size()) Falla(Errores::FueraDeIntervalo);
  return TipoDeValor(elementos_.at(i));
}

void JNode::Remove(const QVariant& ID) {
  if (contenido_ != Contenido::Object || !EsTexto(ID)) Falla();
  const QString k = ID.toString();
  if (!miembros_.contains(k)) throw RtError(32811, QStringLiteral("Element not found"), QStringLiteral("JNode"));
  miembros_.remove(k);
  nombres_.removeOne(k);
}

QString JNode::JSON(const QString& Whitespace, qint16 Level) const {
  QString salida;
  Escribe(salida, Whitespace, Level, 0);
  return salida;
}

// nivel sets the indentation and may start at any Level; profundidad counts real nesting from 0.
// Its limit also ends the recursion should a node contain itself.
void JNode::Escribe(QString& salida, const QString& W, int nivel, int profundidad) const {
  if (contenido_ == Contenido::Empty || profundidad > ProfundidadMaxima) Falla();
  const bool bonito = !W.isEmpty();
  const bool objeto = contenido_ == Contenido::Object;
  salida += objeto ? u'{' : u'[';
  if (bonito) SaltoDeLinea(salida, W, nivel + 1);
  const qsizetype n = objeto ? nombres_.size() : elementos_.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (objeto) {
      EscribeCadena(salida, nombres_.at(i));
      salida += u':';
      if (bonito) salida += u' ';
      EscribeValor(salida, miembros_.value(nombres_.at(i)), W, nivel + 1, profundidad);
    } else {
      EscribeValor(salida, elementos_.at(i), W, nivel + 1, profundidad);
    }
    // Members sit one level in; the break after the last one drops back so that the closing
    // bracket lines up with its parent.
    if (i + 1 < n) {
      salida += u',';
      if (bonito) SaltoDeLinea(salida, W, nivel + 1);
    } else if (bonito) {
      SaltoDeLinea(salida, W, nivel);
    }
  }
  salida += objeto ? u'}' : u']';
}

void JNode::EscribeValor(QString& salida, const QVariant& v, const QString& W, int nivel, int profundidad) {
  switch (TipoDeValor(v)) {
    case vbEmpty: salida += QLatin1String("null"); break;
    case vbDouble: salida += Numero(v.toDouble()); break;
    case vbString: EscribeCadena(salida, v.toString()); break;
    case vbObject: v.value<JNodePtr>()->Escribe(salida, W, nivel, profundidad + 1); break;
    case vbBoolean: salida += v.toBool() ? QLatin1String("true") : QLatin1String("false"); break;
    default: break;  // dates and other kinds write nothing
  }
}

// The old content goes before reading starts, so a failure does not bring it back.
void JNode::SetJSON(const QString& texto) {
  qint32 Cursor = 1;
  const qint32 Len = qint32(texto.size());
  Nested(texto, Cursor, Len, 0);
  // Nested leaves Cursor on the closing bracket. Only blanks, line breaks, tabs, backspaces and
  // form feeds may follow it, while text before the first bracket has been skipped.
  for (qint32 i = Cursor + 1; i <= Len; ++i) {
    const char16_t c = texto.at(i - 1).unicode();
    if (c != u' ' && c != 13 && c != 10 && c != 9 && c != 8 && c != 12) Falla();
  }
}

// Cursor comes back on the closing bracket, so the caller can read on from there; what follows is
// not examined.
void JNode::JSONNested(const QString& Text, qint32& Cursor, qint32 LenOfText) { Nested(Text, Cursor, LenOfText, 0); }

void JNode::Nested(const QString& T, qint32& Cursor, qint32 Len, int profundidad) {
  Vacia();
  if (profundidad > ProfundidadMaxima) Falla();
  while (Cursor <= Len && T.at(Cursor - 1) != u'{' && T.at(Cursor - 1) != u'[') ++Cursor;
  if (Cursor > Len) Falla();
  const bool objeto = T.at(Cursor - 1) == u'{';
  contenido_ = objeto ? Contenido::Object : Contenido::Array;
  const QChar cierre = objeto ? u'}' : u']';
  ++Cursor;

  qint32 n = 0;
  QString k;
  // Each branch that reads a value leaves Cursor on its last character, which the search for the
  // next comma or bracket relies on.
  for (;;) {
    if (Cursor > Len) Falla();
    QChar c = T.at(Cursor - 1);
    QVariant valor;
    bool hayValor = true;
    const char16_t u = c.unicode();
    if (u == '"') {
      valor = LeeCadena(T, Cursor, Len);
    } else if ((u >= '0' && u <= '9') || u == '-') {
      const qint32 inicio = Cursor;
      while (Cursor + 1 <= Len && EnRunNumero(T.at(Cursor))) ++Cursor;
      valor = ConvierteNumero(T.mid(inicio - 1, Cursor - inicio + 1));
    } else if (u == '{' || u == '[') {
      auto hijo = Nuevo();
      hijo->Nested(T, Cursor, Len, profundidad + 1);
      valor = QVariant::fromValue(hijo);
    } else if (u == 'f' || u == 't' || u == 'n') {
      // The range a to u spans every letter of the three words, so the word is taken whole and
      // nulls is refused. null leaves valor invalid, which is the empty kind.
      const qint32 inicio = Cursor;
      while (Cursor + 1 <= Len && T.at(Cursor) >= u'a' && T.at(Cursor) <= u'u') ++Cursor;
      const QString palabra = T.mid(inicio - 1, Cursor - inicio + 1);
      if (palabra == QLatin1String("false")) valor = false;
      else if (palabra == QLatin1String("true")) valor = true;
      else if (palabra != QLatin1String("null")) Falla();
    } else if (u == '}' || u == ']') {
      hayValor = false;
    } else {
      // Blanks and extra commas are stepped over, so [1,,2] holds two elements.
      ++Cursor;
      continue;
    }

    if (hayValor) {
      // In an object an empty k means the name comes next: for {"a": 1}, one round puts a in k and
      // jumps past the colon, and a later one reads 1 as the value.
      if (objeto && k.isEmpty()) {
        k = ValorComoTexto(valor);
        qint32 p = Cursor + 1;
        while (p <= Len && T.at(p - 1) != u':') ++p;
        if (p > Len) Falla();
        Cursor = p + 1;
        continue;
      }
      if (objeto) {
        // A repeated name keeps its first place and takes the last value: {"a":1,"b":2,"a":3}
        // writes a as 3, then b.
        if (!miembros_.contains(k)) nombres_.append(k);
        miembros_.insert(k, valor);
        k.clear();
      } else {
        // Room grows eleven at a time, to 11 at n = 0 and 22 at n = 11, and is trimmed to n at the
        // closing bracket.
        if (n >= elementos_.size()) elementos_.resize(qsizetype(n) + 11);
        elementos_[n] = valor;
        ++n;
      }
      // Starting after Cursor keeps a child's own closing bracket from being taken for this one.
      // On finding cierre, c becomes the bracket and the test below ends the node in the same
      // round.
      qint32 p = Cursor + 1;
      while (p <= Len && T.at(p - 1) != cierre && T.at(p - 1) != u',') ++p;
      if (p > Len) Falla();
      Cursor = p;
      c = T.at(p - 1);
    }

    if (c == u'}' || c == u']') {
      if (c != cierre) Falla();
      if (!objeto && elementos_.size() > n) elementos_.resize(n);
      return;
    }
    ++Cursor;
  }
}
