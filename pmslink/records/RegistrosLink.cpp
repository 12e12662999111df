/*
 * Builds framed link-control records and picks single field values out of unframed record bodies.
 */
#include "pmslink/records/RegistrosLink.h"

#include "shared/Generales.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"

QString Enmarca(const QString& cuerpo) { return QChar(STX) + cuerpo + QChar(ETX); }

QString CamposFechaHora(const QDateTime& momento) {
  return QStringLiteral("DA") + momento.toString(QStringLiteral("yyMMdd")) + QStringLiteral("|TI") +
         momento.toString(QStringLiteral("HHmmss")) + u'|';
}

QString Fidelio_RegistroLink(const QString& tipo) {
  // The clock is read once, so the date and time fields cannot fall on either side of midnight.
  const QDateTime ahora = Ahora();
  QString cuerpo;
  if (tipo == u"LS" || tipo == u"LA" || tipo == u"LE") {
    cuerpo = tipo + u'|' + CamposFechaHora(ahora);
  } else if (tipo == u"LD") {
    cuerpo = QStringLiteral("LD|IFDL|V#") + VersionAplicacion() + u'|' + CamposFechaHora(ahora);
  } else if (tipo == u"LR1") {
    cuerpo = QStringLiteral("LR|RIKR|FLK#KCKTRNWS$2DTG#GAGDGGKOA0DATI|");
  } else if (tipo == u"LR2") {
    cuerpo = QStringLiteral("LR|RIKD|FLKCRNWSG#DATI|");
  } else if (tipo == u"LR3") {
    cuerpo = QStringLiteral("LR|RIKA|FLASCTKCWS$2G#DATI|");
  }
  return Enmarca(cuerpo);
}

QString ValorCampo(const QString& registro, const QString& id) {
  // Searching with the bar in front keeps an id from matching inside a value; the record itself is
  // not upper-cased, so a lower-case id in it is not found.
  const QString buscado = u'|' + id.toUpper();
  const qsizetype donde = registro.indexOf(buscado);
  if (donde < 0) return QString();
  // Skips the bar and a two-character id: for "RN" in "KR|RN101|", donde is 2, inicio 5 and fin 8,
  // which gives "101".
  const qsizetype inicio = donde + 3;
  const qsizetype fin = registro.indexOf(u'|', inicio);
  if (fin < 0) throw ErrorEstandar(Errores::LlamadaNoValida, QStringLiteral("ValorCampo"));
  return registro.mid(inicio, fin - inicio);
}

QString ValorCampoWS(const QString& registro) { return ValorCampo(registro, QStringLiteral("WS")); }
