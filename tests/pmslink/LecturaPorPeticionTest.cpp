// Every request reads the site's settings once, at its start: the checks made before the
// card operation and the operation itself see the same values, an edit between two requests
// is seen by the second one even when the file keeps its size and time stamps, and within a
// request nothing is read twice.

#include "encoders/ClavesTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/ZR_DB.h"
#include "pmslink/PeticionesPMS.h"
#include "pmslink/records/RegistrosLink.h"
#include "shared/Secretos.h"
#include "tests/support/SitioEmision.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

using LecturaPorPeticion = PruebaEmision;

// The doors a request for guest cards comes through.
enum class Via { KR, ZRHU, Llamada };

struct Respuesta {
  qint16 estado = -1;
  QString texto;
};

QString Cuerpo(const QString& enmarcado) { return enmarcado.mid(1, enmarcado.size() - 2); }

// Cards for room 101 from the two-digit-year dates given (yymmdd).
Respuesta Pide(Via via, int tarjetas, const QString& entrada = QStringLiteral("240510"),
               const QString& salida = QStringLiteral("240512")) {
  Respuesta r;
  switch (via) {
    case Via::KR: {
      r.texto = Cuerpo(RespuestaPeticion(
          QStringLiteral("KR|RN101|K#%1|GA%2|GD%3|KO11|KTN|").arg(tarjetas).arg(entrada, salida)));
      r.estado = static_cast<qint16>(r.texto.section(u'|', 2, 2).mid(2, 4).toInt());
      break;
    }
    case Via::ZRHU: {
      r.texto = Cuerpo(RespuestaPeticion(QStringLiteral("ZRHU|101|20%2|1400|20%3|1200|0|0|0|11|%1|1||N|0||||")
                                             .arg(tarjetas)
                                             .arg(entrada, salida)));
      r.estado = static_cast<qint16>(r.texto.section(u'|', 1, 1).toInt());
      break;
    }
    case Via::Llamada: {
      PeticionHuesped p;
      p.CardQty = static_cast<qint16>(tarjetas);
      p.DateIn = QStringLiteral("20") + entrada;
      p.DateOut = QStringLiteral("20") + salida;
      r.estado = p.EmiteAPI();
      break;
    }
  }
  return r;
}

const char* NombreVia(Via via) {
  switch (via) {
    case Via::KR: return "KR";
    case Via::ZRHU: return "ZRHU";
    case Via::Llamada: return "library call";
  }
  return "";
}

// Rows run in order on one site; each edits a file between two requests of one kind and
// leaves the file's size and time stamps as they were.
TEST_P(LecturaPorPeticion, AnEditBetweenTwoRequestsIsSeenByTheSecondWhateverItsTimeStamp) {
  struct Caso {
    Via via;
    const char* fichero;
    const char* antes;
    const char* despues;
    int tarjetas;
    qint16 estadoAntes, estadoDespues;
    const char* patronAntes;  // the pattern the site key the request used ends with
    const char* patronDespues;
  } casos[] = {
      // The card limit is checked before any card, by the KR with its own field's name.
      {Via::KR, "cfg.xml", "<MaxTarjetasKR>20<", "<MaxTarjetasKR>30<", 25, 3, 0, nullptr, nullptr},
      {Via::ZRHU, "cfg.xml", "<MaxTarjetasKR>30<", "<MaxTarjetasKR>20<", 25, 0, 3, nullptr, nullptr},
      {Via::Llamada, "cfg.xml", "<MaxTarjetasKR>20<", "<MaxTarjetasKR>30<", 25, 3, 0, nullptr, nullptr},
      // The site's card keys derive from a secret.
      {Via::KR, "secrets.xml", "3A 91 C4 5E", "3A 91 C4 5F", 1, 0, 0, "3A 91 C4 5E", "3A 91 C4 5F"},
      {Via::ZRHU, "secrets.xml", "3A 91 C4 5F", "3A 91 C4 5E", 1, 0, 0, "3A 91 C4 5F", "3A 91 C4 5E"},
      {Via::Llamada, "secrets.xml", "3A 91 C4 5E", "3A 91 C4 5F", 1, 0, 0, "3A 91 C4 5E", "3A 91 C4 5F"},
  };
  SitioPrueba& sitio = Sitio().bd.sitio;
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(NombreVia(c.via)) + ", " + c.fichero + ": " + c.despues);
    const Respuesta primera = Pide(c.via, c.tarjetas);
    EXPECT_EQ(primera.estado, c.estadoAntes) << primera.texto.toStdString();
    if (c.patronAntes) {
      EXPECT_TRUE(Claves().ClaveHotel.endsWith(QLatin1String(c.patronAntes)));
    }
    ASSERT_TRUE(sitio.EditaSinHuella(QLatin1String(c.fichero), c.antes, c.despues));
    const Respuesta segunda = Pide(c.via, c.tarjetas);
    EXPECT_EQ(segunda.estado, c.estadoDespues) << segunda.texto.toStdString();
    if (c.patronDespues) {
      EXPECT_TRUE(Claves().ClaveHotel.endsWith(QLatin1String(c.patronDespues)));
    }
    if (c.via == Via::KR && c.estadoAntes == 3) {
      EXPECT_TRUE(primera.texto.startsWith(u"KA|ASRY|CT0003 Request refused: K#25 out of range 1-20|"))
          << primera.texto.toStdString();
    }
  }
}

// A KR's two-digit years are read with the window of the settings its request read.
TEST_P(LecturaPorPeticion, TheYearWindowOfTheRequestReadsItsDates) {
  SitioPrueba& sitio = Sitio().bd.sitio;
  QByteArray cfg = sitio.Lee(QStringLiteral("cfg.xml"));
  ASSERT_TRUE(cfg.contains("<MaxAnioDosCifras>+20</MaxAnioDosCifras>"));
  sitio.Escribe(QStringLiteral("cfg.xml"), cfg.replace("<MaxAnioDosCifras>+20<", "<MaxAnioDosCifras>2026<"));
  ASSERT_EQ(Pide(Via::KR, 1, QStringLiteral("270101"), QStringLiteral("270103")).estado, 0);
  ASSERT_TRUE(sitio.EditaSinHuella(QStringLiteral("cfg.xml"), "<MaxAnioDosCifras>2026<", "<MaxAnioDosCifras>2046<"));
  ASSERT_EQ(Pide(Via::KR, 1, QStringLiteral("270201"), QStringLiteral("270203")).estado, 0);
  std::vector<int> anios;
  for (Recordset r = Sitio().Consulta(QStringLiteral("select fecha_in from checkin order by fecha_in")); !r.Eof();
       r.MoveNext())
    anios.push_back(r.Campo(0).toDateTime().date().year());
  EXPECT_EQ(anios, (std::vector<int>{1927, 2027}));
}

// A change another program commits to the site's database, between two requests.
void CambiaDesdeOtroPrograma(SitioEmision& sitio, const QString& tabla, const QString& cambio) {
  SitioBD& bd = sitio.bd;
  if (bd.motor == MotorBD::MariaDB) {
    EXPECT_TRUE(bd.mariadb->Ejecuta(QStringLiteral("UPDATE `%1`.%2 SET %3").arg(bd.mariadb->Nombre(), tabla, cambio)));
    return;
  }
  {
    QSqlDatabase otra = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("otroPrograma"));
    otra.setDatabaseName(bd.sitio.Ruta(QStringLiteral("hotel.mdb")));
    ASSERT_TRUE(otra.open());
    QSqlQuery q(otra);
    EXPECT_TRUE(q.exec(QStringLiteral("UPDATE %1 SET %2").arg(tabla, cambio))) << q.lastError().text().toStdString();
    q.finish();
    otra.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("otroPrograma"));
}

// Whatever a request asks, it reads secrets.xml once and the settings row at most once (a
// file database that nobody else changed since keeps what it read), and builds each key
// list once: a second card asks for nothing again. What another program changed in the
// settings row or the areas is read by the next request.
TEST_P(LecturaPorPeticion, ARequestReadsItsSettingsOnceWhateverItsCards) {
  static const QRegularExpression filaAjustes(QStringLiteral("^SELECT \\* FROM [`\"]cfg[`\"]$"));
  int lecturasCfg = 0;
  FijaObservadorSentencias([&](const QString& sql, const QVariantList&) {
    lecturasCfg += filaAjustes.match(sql).hasMatch() ? 1 : 0;
  });
  struct Medida {
    quint64 secretos, listas;
    int filas;
  };
  const auto mide = [&](int tarjetas) {
    const quint64 secretos = LecturasSecretos(), listas = ListasClavesConstruidas();
    lecturasCfg = 0;
    EXPECT_EQ(Pide(Via::KR, tarjetas).estado, 0);
    return Medida{LecturasSecretos() - secretos, ListasClavesConstruidas() - listas, lecturasCfg};
  };
  const Medida una = mide(1);
  const Medida tres = mide(3);
  ASSERT_EQ(Ajustes().NumAreasComunesC, 3);
  CambiaDesdeOtroPrograma(Sitio(), QStringLiteral("cfg"), QStringLiteral("codigoh = '4321'"));
  CambiaDesdeOtroPrograma(Sitio(), QStringLiteral("areas"), QStringLiteral("privateroom = 1 WHERE codigo = 2"));
  const Medida cambiada = mide(1);
  FijaObservadorSentencias({});
  EXPECT_EQ(una.secretos, 1u);
  EXPECT_EQ(tres.secretos, 1u);
  EXPECT_LE(una.filas, 1);
  EXPECT_LE(tres.filas, 1);
  EXPECT_EQ(cambiada.filas, 1);
  EXPECT_EQ(Ajustes().CodigoHotel, QStringLiteral("4321"));
  EXPECT_EQ(Ajustes().NumAreasComunesC, 2);
  EXPECT_GT(una.listas, 0u);
  EXPECT_EQ(tres.listas, una.listas) << "a further card built its key lists again";
}

EN_AMBOS_MOTORES(LecturaPorPeticion);

}  // namespace
