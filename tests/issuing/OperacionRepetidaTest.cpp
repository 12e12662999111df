// A card operation after another one on the same program: what it reads again, what it
// keeps, and what it writes in one go.

#include "issuing/CadenaTarjeta.h"
#include "issuing/ContadorRF.h"
#include "issuing/ResultadoPeticion.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgFichero.h"
#include "lockdb/SentenciasCompiladas.h"
#include "lockdb/ZR_DB.h"
#include "shared/EstadoPrograma.h"
#include "shared/Log.h"
#include "tests/support/ImprimeQt.h"
#include "tests/support/SitioEmision.h"

#include <QFile>

#include <memory>

#include <gtest/gtest.h>

namespace {

class OperacionRepetida : public PruebaEmision {
 protected:
  // Another workstation's connection to the site's lock database.
  std::unique_ptr<ZR_DB> OtroPuesto() {
    const AjustesSitio& a = Ajustes();
    auto bd = std::make_unique<ZR_DB>();
    if (ModoMySQL()) {
      bd->TipoBase(QStringLiteral("MYSQL"));
      bd->OpenDatabase(QString(), true, false,
                       TextoConexionMySQL(a.ServidorMySQL, a.PuertoMySQL, a.BaseMySQL, a.UsuarioMySQL, a.PasswordMySQL));
    } else {
      bd->OpenDatabase(a.FicheroBD, false, false, QString());
    }
    EXPECT_EQ(bd->UltimoErrorNumber(), 0) << bd->UltimoErrorDescription().toStdString();
    return bd;
  }
  QString Contador(ZR_DB& bd) {
    return bd.OpenRecordset_Error(QStringLiteral("select contadorrf from cfg where codigo = 1")).Campo(0).toString();
  }
};
EN_AMBOS_MOTORES(OperacionRepetida);

// Once a request has run every statement of its path (a new stay, then a stay replaced),
// the same request again compiles no statement, parses no settings file and opens no
// translations database.
TEST_P(OperacionRepetida, ARepeatedRequestCompilesParsesAndOpensNothing) {
  PeticionHuesped p;
  ASSERT_EQ(p.EmiteAPI(), 0) << Estado().ErrorUltimoTexto.toStdString();
  ASSERT_EQ(p.EmiteAPI(), 0);
  const quint64 compiladas = SentenciasCompiladas();
  const quint64 analisis = VecesAnalizadoCfgXml();
  const quint64 apertura = AperturaBDIdiomas();
  const ZR_DB* bd = BaseDatos();
  ASSERT_EQ(p.EmiteAPI(), 0);
  EXPECT_EQ(SentenciasCompiladas(), compiladas);
  EXPECT_EQ(VecesAnalizadoCfgXml(), analisis);
  EXPECT_EQ(AperturaBDIdiomas(), apertura);
  EXPECT_EQ(BaseDatos(), bd);
}

// The settings file is read at every card operation: a change made between two requests
// (here one that keeps the file's size) is seen by the second; the file is parsed once for
// it, and not again while it stays as it is.
TEST_P(OperacionRepetida, ASettingsFileChangedBetweenTwoRequestsIsSeenByTheSecond) {
  PeticionHuesped p;
  ASSERT_EQ(p.EmiteAPI(), 0);
  EXPECT_EQ(Ajustes().TipoGrabador, 16);
  QString cfg = QString::fromUtf8(Sitio().bd.sitio.Lee(QStringLiteral("cfg.xml")));
  ASSERT_TRUE(cfg.contains(QLatin1String("<Encoder1>16</Encoder1>")));
  cfg.replace(QStringLiteral("<Encoder1>16</Encoder1>"), QStringLiteral("<Encoder1>18</Encoder1>"));
  Sitio().bd.sitio.Escribe(QStringLiteral("cfg.xml"), cfg.toUtf8());
  const quint64 analisis = VecesAnalizadoCfgXml();
  ASSERT_EQ(p.EmiteAPI(), 0);
  EXPECT_EQ(Ajustes().TipoGrabador, 18);
  EXPECT_EQ(VecesAnalizadoCfgXml(), analisis + 1);
  ASSERT_EQ(p.EmiteAPI(), 0);
  EXPECT_EQ(VecesAnalizadoCfgXml(), analisis + 1);
}

// The card's serial is stored before the card is asked for, so another workstation can
// never hand it out too; a card that is then not made keeps its serial spent.
TEST_P(OperacionRepetida, TheSerialIsStoredBeforeTheCardAndStaysSpentWhenTheCardFails) {
  Sitio().FijaTipoGrabador(18);
  std::unique_ptr<ZR_DB> otro = OtroPuesto();
  const QString antes = Contador(*otro);
  QStringList vistosAlPedir, seriesDeLaTarjeta;
  Sitio().dialogos.alMostrarAviso = [&] {
    vistosAlPedir << Contador(*otro);
    seriesDeLaTarjeta << Buffers().SerieTarjeta;
  };
  Sitio().dialogos.respuestasAviso = {2};  // the operator cancels the card
  PeticionHuesped p;
  EXPECT_NE(p.EmiteAPI(), 0);
  ASSERT_EQ(p.EmiteAPI(), 0);
  const QStringList esperados{SiguienteContadorRF(antes), SiguienteContadorRF(SiguienteContadorRF(antes))};
  EXPECT_EQ(vistosAlPedir, esperados);
  EXPECT_EQ(seriesDeLaTarjeta, esperados);
  EXPECT_EQ(Contador(*otro), esperados.last());
}

class FilasLog : public OperacionRepetida {
 protected:
  QStringList Tipos() {
    QStringList tipos;
    Recordset rs = Sitio().Consulta(QStringLiteral("select tipo from log order by contador"));
    for (; !rs.Eof(); rs.MoveNext()) tipos << rs.Campo(0).toString();
    return tipos;
  }
  // The statements that write the operation log, and how many rows each carries.
  std::vector<int> EscriturasLog(PeticionHuesped& p, qint16 estado = 0) {
    std::vector<int> filas;
    FijaObservadorSentencias([&](const QString& sql, const QVariantList&) {
      if (sql.startsWith(QLatin1String("insert into log"))) filas.push_back(static_cast<int>(sql.count(QLatin1String("(?,"))));
    });
    EXPECT_EQ(p.EmiteAPI(), estado) << Estado().ErrorUltimoTexto.toStdString();
    FijaObservadorSentencias({});
    return filas;
  }
};
EN_AMBOS_MOTORES(FilasLog);

// A guest card with lift data leaves its card row and its lift row in one statement.
TEST_P(FilasLog, TheRowsOfOneCardAreOneWrite) {
  PeticionHuesped p;
  const QStringList antes = Tipos();
  EXPECT_EQ(EscriturasLog(p), std::vector<int>{2});
  EXPECT_EQ(Tipos(), antes + (QStringList{QStringLiteral("G"), QStringLiteral("ASC_G")}));
}

// A row the database refuses does not take the card's other rows with it: they are then
// written one by one, and the refused one is given up with its reason in the error log.
// The card exists without all its rows: no success.
TEST_P(FilasLog, ARefusedRowLeavesTheOthersWrittenOnce) {
  Sitio().Ejecuta(
      GetParam() == MotorBD::SQLite
          ? QStringLiteral("create trigger rechaza_asc before insert on log when new.tipo like 'ASC%' "
                           "begin select raise(abort, 'lift rows refused by the test'); end")
          : QStringLiteral("create trigger rechaza_asc before insert on log for each row if new.tipo like 'ASC%' then "
                           "signal sqlstate '45000' set message_text = 'lift rows refused by the test'; end if"));
  Sitio().bd.sitio.PonMarca(QStringLiteral("debug.txt"));
  PeticionHuesped p;
  const QStringList antes = Tipos();
  EXPECT_EQ(EscriturasLog(p, EstadoPeticion::FalloInterno), (std::vector<int>{2, 1, 1, 1, 1}));
  EXPECT_EQ(Tipos(), antes + (QStringList{QStringLiteral("G")}));
  QFile log(FicheroLog());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << FicheroLog().toStdString();
  const QString errores = QString::fromUtf8(log.readAll());
  EXPECT_TRUE(errores.contains(QLatin1String("LogOperacionAscensor"))) << errores.toStdString();
}

}  // namespace
