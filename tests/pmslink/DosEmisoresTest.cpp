// Two issuers of one room's cards on one lock database: the real Habitalis_IFC and the card
// code of this process (as the card library runs it), each on its own connection. A room
// of device type L numbers its new cards with a counter: no two cards may carry the same
// number, and no card may carry one below a number already handed out.

#include "lockdb/ZR_DB.h"
#include "shared/EstadoPrograma.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/ProgramaIFC.h"
#include "tests/support/SitioEmision.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

class DosEmisores : public ::testing::TestWithParam<MotorBD> {};
EN_AMBOS_MOTORES(DosEmisores);

// The program works on the database of this process's site: the same settings file (its
// database settings), the same file database, the same settings row.
bool ComparteBase(ProgramaIFC& programa, SitioEmision& sitio) {
  for (const char* fichero : {"cfg.xml", "secrets.xml"}) {
    const QString nombre = QLatin1String(fichero);
    const QString destino = programa.Carpeta() + u'/' + nombre;
    if (!QFile::exists(sitio.bd.sitio.Ruta(nombre))) continue;
    QFile::remove(destino);
    if (!QFile::copy(sitio.bd.sitio.Ruta(nombre), destino)) return false;
  }
  sitio.Ejecuta(QStringLiteral("update cfg set puerto_socket = ?"), {programa.Puerto()});
  return sitio.bd.motor == MotorBD::MariaDB || programa.FijaAjuste(QStringLiteral("DBpath"), sitio.bd.sitio.Carpeta());
}

// This process's card stops at its insert-card prompt, after the request chose its sequence
// and before it recorded the stay, while the program makes two new cards for the room; a
// third follows once the held card is done. Each stay has dates of its own, so each card's
// sequence stays in its check-in row.
TEST_P(DosEmisores, NoSequenceRepeatsOrGoesDownWhileOneIssuerHoldsItsCard) {
  if (GetParam() == MotorBD::MariaDB) SALTA_SIN_MARIADB();
  ProgramaIFC programa;
  ASSERT_TRUE(programa.Prepara()) << programa.Error().toStdString();
  SitioEmision sitio(GetParam());
  ASSERT_TRUE(ComparteBase(programa, sitio)) << programa.Error().toStdString();
  sitio.Ejecuta(QStringLiteral("update cfg set controlsecuencia = 1"));
  sitio.FijaTipoGrabador(18);  // waits for a card behind the prompt
  GrabadorGuionizado grabador;
  ClientePMS pms;
  ASSERT_TRUE(programa.ArrancaYConecta(pms)) << programa.Error().toStdString();

  const auto programaEmite = [&](const char* entrada, const char* salida) {
    const QStringList ka =
        pms.Pide(QStringLiteral("KR|RN105|K#1|KTN|GA%1|GD%2|G#1|").arg(QLatin1String(entrada), QLatin1String(salida)));
    EXPECT_TRUE(ka.value(0).startsWith(u"KA|ASOK|CT0000 ")) << ka.join(u'\n').toStdString();
  };
  int retenidas = 0;
  sitio.dialogos.alMostrarAviso = [&] {
    if (retenidas++ > 0) return;
    programaEmite("240601", "240602");
    programaEmite("240605", "240606");
  };
  PeticionHuesped retenida;
  retenida.RoomNo = QStringLiteral("105");
  ASSERT_EQ(retenida.Emite(), 0) << Estado().ErrorUltimoTexto.toStdString();
  ASSERT_EQ(retenidas, 1);
  programaEmite("240610", "240611");
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();

  // In the order the cards were begun: the held one, the program's two, the one after.
  Recordset estancias = sitio.Consulta(
      QStringLiteral("select numsec from checkin where habitacion = '0105' order by fecha_in"));
  std::vector<int> secuencias;
  for (; !estancias.Eof(); estancias.MoveNext()) secuencias.push_back(estancias.Campo(0).toString().toInt());
  EXPECT_EQ(secuencias, (std::vector<int>{42, 43, 44, 45}));
  EXPECT_EQ(sitio.Valor(QStringLiteral("select secuencia from habitacion where numhab = '0105'")).toString().toStdString(),
            "00000045");
}

}  // namespace
