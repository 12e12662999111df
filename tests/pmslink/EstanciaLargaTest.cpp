// A request's own dates never hold the lock database past the PMS's time: the longest stay
// the two-digit-year window lets a PMS ask for is recorded whole within 2 s, and a stay
// longer than the nights a stay is recorded with is refused before any card, in words.

#include "pmslink/PeticionesPMS.h"
#include "tests/support/SitioEmision.h"

#include <QDate>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

using EstanciaLarga = PruebaEmision;

QString Cuerpo(const QString& enmarcado) { return enmarcado.mid(1, enmarcado.size() - 2); }

TEST_P(EstanciaLarga, AnArrivalIn1950IsRecordedWholeInTime) {
  QElapsedTimer reloj;
  reloj.start();
  const QString ka = Cuerpo(RespuestaPeticion(QStringLiteral("KR|RN101|K#1|GA500101|GD240512|KO11|KTN|G#1|")));
  EXPECT_LT(reloj.elapsed(), 2000);
  EXPECT_TRUE(ka.startsWith(u"KA|ASOK|CT0000 ")) << ka.toStdString();
  const qlonglong noches = QDate(1950, 1, 1).daysTo(QDate(2024, 5, 12));
  EXPECT_EQ(Sitio().Valor(QStringLiteral("select count(*) from reservas where habitacion = '0101'")).toLongLong(),
            noches);
  EXPECT_EQ(Sitio().Valor(QStringLiteral("select estancia from checkin where habitacion = '0101'")).toLongLong(),
            noches);
}

TEST_P(EstanciaLarga, AStayLongerThanItsNightsCanCountIsRefusedBeforeAnyCard) {
  const qlonglong cartas = Sitio().Valor(QStringLiteral("select count(*) from log")).toLongLong();
  const QString ka = Cuerpo(RespuestaPeticion(QStringLiteral("KR|RN101|K#1|GA500101|GD400101|KO11|KTN|G#1|")));
  EXPECT_TRUE(ka.startsWith(QStringLiteral("KA|ASRY|CT0003 Request refused: a stay of %1 nights, from 01/01/1950 to "
                                           "01/01/2040, is longer than the 32767 nights a stay can be recorded with|")
                                .arg(QDate(1950, 1, 1).daysTo(QDate(2040, 1, 1)))))
      << ka.toStdString();
  EXPECT_EQ(Sitio().Valor(QStringLiteral("select count(*) from log")).toLongLong(), cartas);
  EXPECT_EQ(Sitio().Valor(QStringLiteral("select count(*) from checkin where habitacion = '0101'")).toLongLong(), 0);
}

EN_AMBOS_MOTORES(EstanciaLarga);

}  // namespace
