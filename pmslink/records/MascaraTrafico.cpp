#include "pmslink/records/MascaraTrafico.h"

#include "pmslink/records/RegistrosLink.h"

#include <QStringList>

#include <utility>

namespace {

bool EsLetra(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool EsMarco(QChar c) { return c == QChar(STX) || c == QChar(ETX); }
bool EsDigito(QChar c) { return c >= u'0' && c <= u'9'; }
// What may end a run of plain characters in a field, or of hidden ones.
bool Especial(QChar c, bool oculto) {
  return c == u'|' || EsMarco(c) || (!oculto && (c == u'$' || c == u';'));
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
    const Registro& r = registro_;
    const bool claro = !r.ocultando && r.digitos < 0 && !r.dolar && r.lista == Registro::Lista::No &&
                       !CampoSecreto(r.clase, r.campo);
    const bool oculto = r.ocultando && r.mascaraEscrita;
    if (!inicioSegmento_ && (claro || oculto)) {
      qsizetype j = i;
      while (j < n && !Especial(d[j], oculto)) ++j;
      if (j > i) {
        if (claro) salida.append(d + i, j - i);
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
    CortaPista(salida);
    salida += c;
    inicioSegmento_ = true;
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
  registro_.lr = retenido_ == QLatin1String("LR");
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
  if (r.digitos < 0 || r.pista.isEmpty()) return;
  if (r.digitos == 0) {
    salida += r.pista;  // the ";" alone tells nothing
  } else if (!r.pistaEnMascara) {
    salida += QLatin1String(kMascaraTrafico);
    r.pistaEnMascara = true;
  }
  r.pista.clear();
}

void MascaraTrafico::SueltaPista(QString* salida) {
  Registro& r = registro_;
  *salida += r.pista;
  r.pista.clear();
  r.digitos = -1;
  r.pistaEnMascara = false;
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
  if (primero.isNull()) return;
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
    SueltaPista(salida);
    ++r.campo;
    r.ocultando = r.mascaraEscrita = r.dolar = false;
    EmpiezaCampo();
    *salida += c;
    return;
  }
  if (EnLista(c, salida)) return;
  if (r.ocultando || CampoSecreto(r.clase, r.campo)) {
    Oculta(salida);
    return;
  }
  if (r.digitos >= 0) {
    if (EsDigito(c) && r.digitos < kPistaDigitosMax) {
      ++r.digitos;
      r.pista += c;
      return;
    }
    if (c == u'=' && r.digitos >= kPistaDigitosMin) {
      // A track: what was held is never logged, the rest of the field neither.
      r.mascaraEscrita = r.pistaEnMascara && r.pista.isEmpty();
      r.pista.clear();
      r.digitos = -1;
      r.pistaEnMascara = false;
      Oculta(salida);
      return;
    }
    SueltaPista(salida);
  }
  if (c == u';') {
    r.digitos = 0;
    r.pista = c;
    r.dolar = false;
    return;
  }
  *salida += c;
  if (c == u'2' && r.dolar) {
    // A "$2" field: its value, from the next character on, is hidden.
    r.ocultando = true;
    r.mascaraEscrita = false;
  }
  r.dolar = c == u'$';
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
