#include "pmslink/records/MascaraTrafico.h"

#include "pmslink/records/RegistrosLink.h"

#include <QStringList>

namespace {

// The handlers of the four-letter records read their fields from the sixth character on;
// the key request's fields start at the fourth.
constexpr qsizetype kInicioCamposZR = 5;
constexpr qsizetype kInicioCamposKR = 3;

enum class Clase { Otro, KR, ZRHU, ZRLH, ZRLT };

Clase ClaseDe(const QString& inicio, qsizetype posicion) {
  if (posicion >= kInicioCamposZR) {
    const QString tipo = inicio.toUpper();
    if (tipo == u"ZRHU") return Clase::ZRHU;
    if (tipo == u"ZRLH") return Clase::ZRLH;
    if (tipo == u"ZRLT") return Clase::ZRLT;
  }
  if (posicion >= kInicioCamposKR && inicio.left(2).toUpper() == u"KR") return Clase::KR;
  return Clase::Otro;
}

// Field numbers (from 0) that hold secrets in the four-letter requests: track 2, and the
// card image to write or the card text to decode.
bool CampoSecreto(Clase clase, int campo) {
  switch (clase) {
    case Clase::ZRHU: return campo == 11 || campo == 16;
    case Clase::ZRLH: return campo == 6;
    case Clase::ZRLT: return campo == 10 || campo == 12;
    default: return false;
  }
}

}  // namespace

void MascaraTrafico::Reinicia() { *this = MascaraTrafico{}; }

void MascaraTrafico::EmpiezaRegistro() {
  Reinicia();
  enRegistro_ = true;
}

QString MascaraTrafico::Anade(const QString& datos) {
  QString salida;
  salida.reserve(datos.size());
  for (const QChar c : datos) Caracter(c, salida);
  return salida;
}

void MascaraTrafico::Caracter(QChar c, QString& salida) {
  if (c == QChar(STX)) {
    EmpiezaRegistro();
    salida += c;
    return;
  }
  if (c == QChar(ETX) || !enRegistro_) {
    enRegistro_ = false;
    salida += c;
    return;
  }
  if (posicion_ < 4) inicio_ += c;
  const qsizetype p = posicion_++;
  const Clase clase = ClaseDe(inicio_, p);
  if (clase == Clase::Otro) {
    salida += c;
    return;
  }
  if (c == u'|') {
    ++campo_;
    id_.clear();
    ocultando_ = false;
    salida += c;
    return;
  }
  if (ocultando_) return;
  bool secreto = false;
  if (clase == Clase::KR) {
    if (id_.size() < 2) {
      id_ += c;
    } else {
      secreto = id_ == u"$2";
    }
  } else {
    secreto = CampoSecreto(clase, campo_);
  }
  if (secreto) {
    salida += QLatin1String(kMascaraTrafico);
    ocultando_ = true;
  } else {
    salida += c;
  }
}

QString MascaraRegistroEnviado(const QString& registro) {
  const bool enmarcado = registro.startsWith(QChar(STX));
  const QString cuerpo = enmarcado ? registro.mid(1) : registro;
  if (!cuerpo.startsWith(u"ZRRE|")) {
    MascaraTrafico mascara;
    if (!enmarcado) mascara.EmpiezaRegistro();
    return mascara.Anade(registro);
  }
  // The answers of the four-letter records: the status, then the fields of the request's
  // kind, told apart by their number. The guest-card answer carries the card image, the
  // card reads carry track 2; an answer of no known shape keeps only its status.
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
  return (enmarcado ? QString(QChar(STX)) : QString()) + QStringLiteral("ZRRE|") + campos.join(u'|') + u'|' +
         cuerpo.mid(fin + 1);
}
