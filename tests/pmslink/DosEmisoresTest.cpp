// Two issuers of one room's cards on one lock database: the real Habitalis_IFC and the card
// code of this process (as the card library runs it), each on its own connection. A room
// of device type L numbers its new cards with a counter: no two cards may carry the same
// number, and no card may carry one below a number already handed out.

#include "lockdb/ZR_DB.h"
#include "shared/EstadoPrograma.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/ImprimeQt.h"
#include "tests/support/ProgramaIFC.h"
#include "tests/support/SitioEmision.h"

#include <QFile>

#include <algorithm>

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
// sequence stays in its check-in row. An L lock's counter gives every card a number above
// the one before; any other lock's card carries the minute it was made (this process's
// clock stands in 2024, the program's runs on): its room keeps the latest minute, never the
// held card's.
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

  struct Caso {
    const char* nombre;
    const char* habitacion;
    bool contador;
  } casos[] = {{"an L lock counts its cards", "105", true}, {"another lock takes the minute", "101", false}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const QString habitacion = QLatin1String(c.habitacion);
    const auto programaEmite = [&](const char* entrada, const char* salida) {
      const QStringList ka = pms.Pide(QStringLiteral("KR|RN%1|K#1|KTN|GA%2|GD%3|G#1|")
                                          .arg(habitacion, QLatin1String(entrada), QLatin1String(salida)));
      EXPECT_TRUE(ka.value(0).startsWith(u"KA|ASOK|CT0000 ")) << ka.join(u'\n').toStdString();
    };
    // The cards' sequences in the order they were begun, and the room's.
    const auto secuencias = [&] {
      QStringList s;
      for (Recordset r = sitio.Consulta(QStringLiteral("select numsec from checkin where habitacion = ? "
                                                       "order by fecha_in"),
                                        {QStringLiteral("0") + habitacion});
           !r.Eof(); r.MoveNext())
        s << r.Campo(0).toString();
      return s;
    };
    const auto debajo = [&](const QString& a, const QString& b) {
      return c.contador ? a.toLongLong() < b.toLongLong() : a < b;
    };
    const auto laMasAlta = [&](QStringList s) {
      std::sort(s.begin(), s.end(), debajo);
      return s.isEmpty() ? QString() : s.last().rightJustified(8, u'0');
    };
    const auto guardada = [&] {
      return sitio.Valor(QStringLiteral("select secuencia from habitacion where numhab = ?"),
                         {QStringLiteral("0") + habitacion})
          .toString();
    };

    int retenidas = 0;
    sitio.dialogos.alMostrarAviso = [&] {
      if (retenidas++ > 0) return;
      programaEmite("240601", "240602");
      programaEmite("240605", "240606");
    };
    PeticionHuesped retenida;
    retenida.RoomNo = habitacion;
    ASSERT_EQ(retenida.Emite(), 0) << Estado().ErrorUltimoTexto.toStdString();
    ASSERT_EQ(retenidas, 1);
    EXPECT_EQ(guardada(), laMasAlta(secuencias())) << "the held card set the room back";
    programaEmite("240610", "240611");

    const QStringList todas = secuencias();
    ASSERT_EQ(todas.size(), 4);
    EXPECT_EQ(guardada(), laMasAlta(todas));
    if (!c.contador) continue;
    for (qsizetype i = 1; i < todas.size(); ++i)
      EXPECT_TRUE(debajo(todas[i - 1], todas[i])) << todas.join(u' ').toStdString();
    EXPECT_EQ(todas, (QStringList{QStringLiteral("42"), QStringLiteral("43"), QStringLiteral("44"), QStringLiteral("45")}));
  }
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
}

}  // namespace
