// End-to-end: a workstation that loses its power or its network in the middle of taking
// the site's RF serial leaves its session on the MariaDB server inside the transaction that
// holds the settings row. The other workstations must not wait on it past the PMS's budget,
// must say why no card was made, and must make cards again once the server has ended the
// session of the workstation that is gone.

#include "lockdb/SitioDemo.h"
#include "lockdb/TextoConexionMySQL.h"
#include "lockdb/ZR_DB.h"
#include "shared/RtError.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/ImprimeQt.h"
#include "tests/support/MariaDBPrueba.h"
#include "tests/support/ProgramaIFC.h"
#include "tests/support/ProxyTcp.h"
#include "tests/support/SitioPrueba.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// The PMS gives up on a KR after this long.
constexpr int kPresupuestoPMSms = 20000;

// The gone workstation is this process's own database object, reached through a relay
// that freezes once the row is held: the object sees its connection reset, the server
// sees a client that never says another word. The program serves the PMS on the same
// database, connected to the server directly.
TEST(BloqueoAjeno, SlowAWorkstationGoneInsideItsTransactionHoldsTheOthersOnlyUntilTheServerEndsIt) {
  SALTA_SIN_MARIADB();
  ProgramaIFC programa;
  if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
  // The scrambled password the demo writes is made with the test's own secrets.
  SitioPrueba secretos;
  BaseMariaDBPrueba base;
  const ServidorMariaDB& s = base.Servidor();
  CreaSitioDemo(programa.Carpeta(), BaseDemoMySQL{s.host, s.puerto, s.usuario, s.password, base.Nombre()});
  ASSERT_TRUE(base.Ejecuta(QStringLiteral("UPDATE `%1`.cfg SET puerto_socket = %2").arg(base.Nombre()).arg(programa.Puerto())));
  ClientePMS pms;
  ASSERT_TRUE(programa.ArrancaYConecta(pms)) << programa.Error().toStdString();
  ASSERT_TRUE(pms.Pide(QStringLiteral("KR|RN101|K#1|GA240510|GD240512|G#1|")).value(0).startsWith(u"KA|ASOK|CT0000 "));

  ProxyTcp relevo(s.host, static_cast<quint16>(s.puerto.toUInt()));
  ZR_DB ida;
  ida.TipoBase(QStringLiteral("MYSQL"));
  ASSERT_TRUE(ida.OpenDatabase(QString(), true, false,
                               TextoConexionMySQL(QStringLiteral("127.0.0.1"), QString::number(relevo.Puerto()),
                                                  base.Nombre(), s.usuario, s.password)))
      << ida.UltimoErrorDescription().toStdString();
  EXPECT_THROW(ida.Transaccion([&] {
    ida.LeeParaActualizar(QStringLiteral("SELECT contadorrf FROM cfg WHERE codigo = 1"));
    relevo.Congela();
  }),
               RtError);
  QElapsedTimer desdeCorte;
  desdeCorte.start();
  // Both of the object's sessions: its reads, idle outside any transaction, and its writes.
  ASSERT_EQ(relevo.CongeladasAbiertas(), 2);

  const QString retenida =
      QStringLiteral("KA|ASRY|CT0001 Room refused: no card made: another workstation holds the lock database on "
                     "MariaDB at %1:%2")
          .arg(s.host, s.puerto);
  int retenidas = 0;
  bool hecha = false;
  for (int reserva = 2; !hecha && desdeCorte.elapsed() < 90000; ++reserva) {
    QElapsedTimer espera;
    espera.start();
    const QStringList ka =
        pms.Pide(QStringLiteral("KR|RN102|K#1|GA240510|GD240512|G#%1|").arg(reserva), 1, kPresupuestoPMSms);
    ASSERT_EQ(ka.size(), 1) << "no answer within the PMS's budget";
    EXPECT_LT(espera.elapsed(), kPresupuestoPMSms);
    hecha = ka[0].startsWith(u"KA|ASOK|CT0000 ");
    if (hecha) break;
    ++retenidas;
    EXPECT_TRUE(ka[0].startsWith(retenida)) << ka[0].toStdString();
  }
  EXPECT_GE(retenidas, 1) << "the row was not held";
  EXPECT_TRUE(hecha) << "no Key OK " << desdeCorte.elapsed() / 1000 << " s after the workstation was gone";
  EXPECT_EQ(relevo.CongeladasAbiertas(), 1) << "the server kept the session that held the row";
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
}

}  // namespace
