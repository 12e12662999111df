#include "pmslink/records/MascaraTrafico.h"

#include "pmslink/records/RegistrosLink.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

bool EsLetra(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool EsMarco(QChar c) { return c == QChar(STX) || c == QChar(ETX); }
// What may end a run of plain characters in a field (the character before being `previo`),
// or of hidden ones.
bool Especial(char16_t c, bool oculto, char16_t previo) {
  // Most characters lie outside "$" to ";", where every other one that counts lies.
  if (c > u';') return c == u'|';
  if (c < u'$') return c == 2 || c == 3;
  return !oculto && (c == u'$' || PuedeEmpezarPista(previo, c));
}

}  // namespace

void MascaraTrafico::Reinicia() { *this = MascaraTrafico{}; }

QString MascaraTrafico::Anade(const QString& datos) {
  QString salida;
  salida.reserve(datos.size());
  const QChar* d = datos.constData();
  const qsizetype n = datos.size();
  for (qsizetype i = 0; i < n;) {
    // Inside a field, the characters up to the next one that can change anything (a
    // separator, a frame byte, a "$" or a ";") go to the log as they are, or are dropped
    // whole while the field is hidden: the bulk of a long record is not taken one by one.
    Registro& r = registro_;
    const bool claro = !r.ocultando && r.pista.isEmpty() && !r.dolar && r.lista == Registro::Lista::No &&
                       !CampoSecreto(r.clase, r.campo);
    const bool oculto = r.ocultando && r.mascaraEscrita;
    if (!inicioSegmento_ && (claro || oculto)) {
      const char16_t* u = reinterpret_cast<const char16_t*>(d);
      qsizetype j = i;
      while (j < n && !Especial(u[j], oculto, j > i ? u[j - 1] : r.previo)) ++j;
      if (j > i) {
        if (claro) {
          salida.append(d + i, j - i);
          r.previo = u[j - 1];
        }
        i = j;
        continue;
      }
    }
    Caracter(d[i++], salida);
  }
  // The log line of this read is written now: a possible track must not wait for the next.
  CortaLista(salida);
  CortaPista(salida);
  // Letters still held at the end of the arrival go to this arrival's copy as more of the
  // record before; they are decided when the rest comes.
  if (inicioSegmento_ && retenido_.size() > emitidos_) {
    const Registro antes = registro_;
    QString descarte;
    for (qsizetype i = 0; i < retenido_.size(); ++i) EnRegistro(retenido_[i], i < emitidos_ ? &descarte : &salida);
    registro_ = antes;
    emitidos_ = retenido_.size();
  }
  return salida;
}

void MascaraTrafico::Caracter(QChar c, QString& salida) {
  if (EsMarco(c)) {
    if (!retenido_.isEmpty()) Continua(salida);
    // What follows a stray frame byte may be the same record, but no field list of it: a
    // name begun goes the ordinary way ("$", frame byte, "2" is a "$2").
    if (registro_.lista != Registro::Lista::No) RompeLista(&salida);
    registro_.lr = false;
    // A possible track after its sentinel goes on past the byte, which stands in it where
    // it came; a run of digits without one ends its value there, and is a track or none.
    if (!registro_.pista.isEmpty() && EsDigitoPista(registro_.pista.front().unicode())) DecidePista(&salida, true);
    CortaPista(salida);
    if (!registro_.pista.isEmpty()) {
      registro_.pista += c;
      ++registro_.emitidos;
    }
    registro_.previo = c.unicode();
    salida += c;
    inicioSegmento_ = true;
    marco_ = c.unicode();
    return;
  }
  if (inicioSegmento_) {
    if (EsLetra(c) && retenido_.size() < 4) {
      retenido_ += c;
      return;
    }
    if (c == u'|' && (retenido_.size() == 2 || retenido_.size() == 4)) {
      EmpiezaRegistro(salida);
      return;
    }
    Continua(salida);
  }
  EnRegistro(c, &salida);
}

void MascaraTrafico::EmpiezaRegistro(QString& salida) {
  // The types with positional secrets; any other type masks its tracks only.
  static constexpr std::pair<const char*, Clase> kClases[] = {
      {"ZRHU", Clase::ZRHU}, {"ZRLH", Clase::ZRLH}, {"ZRLT", Clase::ZRLT}, {"ZRRE", Clase::ZRRE}};
  const QString tipo = retenido_.toUpper();
  registro_ = Registro{};
  for (const auto& [letras, clase] : kClases) {
    if (tipo == QLatin1String(letras)) registro_.clase = clase;
  }
  registro_.lr = AbreListaCampos(marco_, retenido_);
  EmpiezaCampo();
  salida += retenido_.mid(emitidos_);
  salida += u'|';
  retenido_.clear();
  emitidos_ = 0;
  inicioSegmento_ = false;
}

void MascaraTrafico::Continua(QString& salida) {
  QString descarte;
  for (qsizetype i = 0; i < retenido_.size(); ++i) EnRegistro(retenido_[i], i < emitidos_ ? &descarte : &salida);
  retenido_.clear();
  emitidos_ = 0;
  inicioSegmento_ = false;
}

bool MascaraTrafico::CampoSecreto(Clase clase, int campo) {
  // Fields counted from 0 after the type: track 2, and the card image to write or the
  // card text to decode; an answer keeps its status (field 0) only.
  switch (clase) {
    case Clase::ZRHU: return campo == 11 || campo == 16;
    case Clase::ZRLH: return campo == 6;
    case Clase::ZRLT: return campo == 10 || campo == 12;
    case Clase::ZRRE: return campo >= 1;
    default: return false;
  }
}

void MascaraTrafico::CortaPista(QString& salida) {
  Registro& r = registro_;
  if (r.pista.size() == r.emitidos) return;
  const QStringView nuevo = QStringView(r.pista).mid(r.emitidos);
  const bool digitos = std::any_of(r.pista.begin(), r.pista.end(), [](QChar c) { return EsDigitoPista(c.unicode()); });
  // A sentinel alone ("%B", ";") tells nothing; from a card number's first digit on,
  // whatever the value holds (its separator, its expiry) is the card's.
  if (digitos) {
    salida += QLatin1String(kMascaraTrafico);
  } else {
    salida += nuevo;
  }
  r.emitidos = r.pista.size();
}

void MascaraTrafico::Deja(QChar c, QString* salida) {
  Registro& r = registro_;
  *salida += c;
  r.dolar = c == u'$';
  r.previo = c.unicode();
}

void MascaraTrafico::DecidePista(QString* salida, bool finValor) {
  Registro& r = registro_;
  while (!r.pista.isEmpty()) {
    switch (Forma(r.pista, finValor)) {
      case FormaPista::Abierta: return;
      case FormaPista::Pista:
        // What was held is never logged, the rest of the field neither.
        r.pista.clear();
        r.emitidos = 0;
        r.mascaraEscrita = false;
        Oculta(salida);
        return;
      case FormaPista::No: break;
    }
    // Up to the next character that may start a track, taken out at once: the held text
    // may be long (blanks and tabs before a separator).
    qsizetype k = 0;
    do {
      const QChar c = r.pista[k++];
      if (r.emitidos > 0) {
        --r.emitidos;
        r.previo = c.unicode();
      } else {
        Deja(c, salida);
      }
    } while (k < r.pista.size() && !PuedeEmpezarPista(r.previo, r.pista[k].unicode()));
    r.pista.remove(0, k);
  }
}

bool MascaraTrafico::SigueAbierta(QChar c) const {
  // A held text (undecided) that ends in more blanks or tabs than may stand around a "D"
  // can only be a card number awaiting its "^" or "=": one more leaves it undecided, and
  // a long run is not walked again at each character.
  const QString& p = registro_.pista;
  if ((c != u' ' && c != u'\t') || p.size() <= kPistaBlancosMax) return false;
  for (qsizetype k = p.size() - kPistaBlancosMax - 1; k < p.size(); ++k)
    if (p[k] != u' ' && p[k] != u'\t') return false;
  return true;
}

void MascaraTrafico::Oculta(QString* salida) {
  Registro& r = registro_;
  r.ocultando = true;
  if (!r.mascaraEscrita) *salida += QLatin1String(kMascaraTrafico);
  r.mascaraEscrita = true;
}

void MascaraTrafico::EmpiezaCampo() {
  Registro& r = registro_;
  r.lista = r.lr ? Registro::Lista::F : Registro::Lista::No;
  r.primero = QChar();
  r.primeroEscrito = r.trasNombreDolar = false;
  r.tras.clear();
}

bool MascaraTrafico::EnLista(QChar c, QString* salida) {
  Registro& r = registro_;
  switch (r.lista) {
    case Registro::Lista::No: return false;
    case Registro::Lista::F:
    case Registro::Lista::L:
      if (c != (r.lista == Registro::Lista::F ? u'F' : u'L')) {
        r.lista = Registro::Lista::No;
        return false;
      }
      *salida += c;
      r.previo = c.unicode();
      r.lista = r.lista == Registro::Lista::F ? Registro::Lista::L : Registro::Lista::Pares;
      return true;
    case Registro::Lista::Pares: break;
  }
  if (r.primero.isNull()) {
    if (!EsNombreCampo(c.unicode(), u'A') && c != u'$') {
      RompeLista(salida);
      return false;
    }
    r.primero = c;
    r.primeroEscrito = false;
    r.previo = c.unicode();
    return true;
  }
  if (!EsNombreCampo(r.primero.unicode(), c.unicode())) {
    RompeLista(salida);
    return false;
  }
  QString& destino = r.trasNombreDolar ? r.tras : *salida;
  if (!r.primeroEscrito) destino += r.primero;
  destino += c;
  if (r.primero == u'$') r.trasNombreDolar = true;
  r.primero = QChar();
  r.previo = c.unicode();
  return true;
}

void MascaraTrafico::RompeLista(QString* salida) {
  Registro& r = registro_;
  const QChar primero = r.primero;
  const bool escrito = r.primeroEscrito;
  const bool trasDolar = r.trasNombreDolar;
  r.lista = Registro::Lista::No;
  r.primero = QChar();
  r.primeroEscrito = r.trasNombreDolar = false;
  r.tras.clear();
  if (trasDolar) {
    // The "$2" was a field after all: from it on, the field is its value.
    r.mascaraEscrita = false;
    Oculta(salida);
    return;
  }
  if (primero.isNull()) {
    // A name that ends in a digit ("A0") may be the first digit of a card number that the
    // character breaking the list goes on with.
    if (EsDigitoPista(r.previo)) {
      r.pista = QChar(r.previo);
      r.emitidos = 1;
    }
    return;
  }
  QString descarte;
  EnRegistro(primero, escrito ? &descarte : salida);
}

void MascaraTrafico::CortaLista(QString& salida) {
  Registro& r = registro_;
  if (r.lista != Registro::Lista::Pares) return;
  if (r.trasNombreDolar) {
    RompeLista(&salida);
    return;
  }
  if (!r.primero.isNull() && !r.primeroEscrito) {
    salida += r.primero;
    r.primeroEscrito = true;
  }
}

void MascaraTrafico::EnRegistro(QChar c, QString* salida) {
  Registro& r = registro_;
  if (c == u'|') {
    // A field list that ends as a list: the names held go to the log as they came.
    if (r.lista == Registro::Lista::Pares) {
      if (!r.primero.isNull()) {
        RompeLista(salida);
      } else {
        *salida += r.tras;
      }
    }
    DecidePista(salida, true);
    ++r.campo;
    r.ocultando = r.mascaraEscrita = r.dolar = false;
    r.previo = c.unicode();
    EmpiezaCampo();
    *salida += c;
    return;
  }
  if (EnLista(c, salida)) return;
  if (r.ocultando || CampoSecreto(r.clase, r.campo)) {
    Oculta(salida);
    return;
  }
  if (!r.pista.isEmpty()) {
    const bool abierta = SigueAbierta(c);
    r.pista += c;
    if (!abierta) DecidePista(salida);
    return;
  }
  if (c == u'2' && r.dolar) {
    // A "$2" field: its value, from the next character on, is hidden.
    *salida += c;
    r.dolar = false;
    r.ocultando = true;
    r.mascaraEscrita = false;
    return;
  }
  if (PuedeEmpezarPista(r.previo, c.unicode())) {
    r.pista = c;
    r.emitidos = 0;
    r.dolar = false;
    return;
  }
  Deja(c, salida);
}

QString MascaraRegistroEnviado(const QString& registro) {
  const bool enmarcado = registro.startsWith(QChar(STX));
  const QString cuerpo = enmarcado ? registro.mid(1) : registro;
  if (!cuerpo.startsWith(u"ZRRE|")) {
    MascaraTrafico mascara;
    return mascara.Anade(registro);
  }
  // The answers of the four-letter records: the status, then the fields of the request's
  // kind, told apart by their number. The guest-card answer carries the card image, the
  // card reads carry track 2; an answer of no known shape keeps only its status. A track
  // anywhere else (a request's field echoed back) is masked as in every record.
  const qsizetype fin = cuerpo.lastIndexOf(u'|');
  QStringList campos = cuerpo.left(fin).split(u'|').mid(1);
  int secreto = -1;
  switch (campos.size()) {
    case 1: break;             // a refused record: the status alone
    case 4: secreto = 3; break;  // guest card: UserHost, UID, card image
    case 7:
    case 8: secreto = 6; break;  // room read: room, dates, times, track 2 (UID)
    case 14: secreto = 10; break;  // card read: track 2 after the card's dates
    default: secreto = 0; break;
  }
  for (qsizetype i = 1; i < campos.size(); ++i) {
    if ((secreto == 0 || i == secreto) && !campos[i].isEmpty()) campos[i] = QLatin1String(kMascaraTrafico);
  }
  return EnmascaraPistas((enmarcado ? QString(QChar(STX)) : QString()) + QStringLiteral("ZRRE|") + campos.join(u'|') +
                         u'|' + cuerpo.mid(fin + 1));
}
