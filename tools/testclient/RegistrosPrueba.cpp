/*
 * Builds the fixed request texts of the test client as strings, which its core logs and then
 * writes to the socket. Each record function joins literal fields with what varies, a workstation
 * text or dates worked out from the moment passed in, and hands the whole to Enmarca. CargaTramas
 * is the exception: its burst records come back unframed, so the sender has to frame them.
 */
#include "tools/testclient/RegistrosPrueba.h"

#include "pmslink/records/RegistrosLink.h"

namespace {

QString Dos(int n) { return QString::number(n).rightJustified(2, u'0'); }

}  // namespace

// The padding keeps the result at eight characters for years 1 to 9999: 5 March 2024 gives
// 20240305.
QString FechaYMD(const QDate& fecha) {
  return QString::number(fecha.year()).rightJustified(4, u'0') + Dos(fecha.month()) + Dos(fecha.day());
}

// The remainder drops the century: 5 March 2024 gives 240305.
QString FechaYYMMDD(const QDate& fecha) { return Dos(fecha.year() % 100) + Dos(fecha.month()) + Dos(fecha.day()); }

QString RegistroKRFias(const QString& cardHost, const QDateTime& ahora) {
  // Both dates come from one value, and addDays carries over month and year ends: on 31 December
  // 2024 GA is 241231 and GD is 250101.
  const QDate hoy = ahora.date();
  return Enmarca(QStringLiteral("KR|KC1|KTD|RN0101|WS") + cardHost + QStringLiteral("|DT11:00|G#75|") +
                 QStringLiteral("GA") + FechaYYMMDD(hoy) + QStringLiteral("|GD") + FechaYYMMDD(hoy.addDays(1)) +
                 QStringLiteral("|KO0000|") + CamposFechaHora(ahora));
}

QString RegistroKeyDelete(const QString& cardHost1) {
  return Enmarca(QStringLiteral("KD|WS") + cardHost1 + QStringLiteral("|KC3|RN2781|G#12345|"));
}

QString RegistroReadGuestCard() { return Enmarca(QStringLiteral("ZRLH|1||||||READ|")); }

QString RegistroReadCard() { return Enmarca(QStringLiteral("ZRLT|1||||||||||READ|")); }

// The dates here have four-digit years, unlike GA and GD in the KR record.
QString RegistroZRHU(const QString& cardHost, const QDateTime& ahora) {
  const QDate hoy = ahora.date();
  return Enmarca(QStringLiteral("ZRHU|101|") + FechaYMD(hoy) + QStringLiteral("|1200|") + FechaYMD(hoy.addDays(1)) +
                 QStringLiteral("|1200|||0|000000000|1|0|") + QLatin1String(kPistaPrueba) + QStringLiteral("|N|1|") +
                 cardHost + u'|');
}

QString RegistroZRH3(const QDateTime& ahora) {
  const QDate hoy = ahora.date();
  return Enmarca(QStringLiteral("ZRH3|1111|") + FechaYMD(hoy) + QStringLiteral("|1200|") + FechaYMD(hoy.addDays(1)) +
                 QStringLiteral("|1200|D|1112|1114|0|000000000|"));
}

QString RegistroZRL3() { return Enmarca(QStringLiteral("ZRL3|") + QLatin1String(kTextoZRL3) + u'|'); }

QStringList CargaTramas() {
  // AnadeTrama stores a text in the last element and grows the list by one, so the list
  // ends with one empty element after the 24 additions.
  QStringList tramas{QString()};
  for (int i = 0; i < 24; ++i) {
    tramas.last() = QStringLiteral("ZRHU|101|20160322|1633|20160401|1633|0|0|0|111111111|1|0||N|0|") +
                    QLatin1String(kHostRafaga) + u'|';
    tramas.append(QString());
  }
  return tramas;
}
