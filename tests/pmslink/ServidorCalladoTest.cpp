// A MariaDB server that stops answering without closing the line (its machine hangs, or
// loses its power without a reset): a statement of a card request is swallowed while the
// link stays open. Whichever statement it is, the request is answered within the PMS's 20 s,
// in the words of a lost server, with the cards made counted; the relay lets the program
// connect again at once, so it goes on.

#include "lockdb/ZR_DB.h"
#include "issuing/OperacionTarjeta.h"
#include "pmslink/Principal.h"
#include "pmslink/slForm.h"
#include "shared/CfgXml.h"
#include "tests/pmslink/IntervalosPrueba.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/ProxyTcp.h"
#include "tests/support/SitioEmision.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The demo site on the test server, reached through a relay.
class Programa {
 public:
  Programa() {
    ReiniciaPrincipal();
    FijaFinProceso([this](int codigo) { codigos.push_back(codigo); });
    const ServidorMariaDB& s = sitio.bd.mariadb->Servidor();
    proxy = std::make_unique<ProxyTcp>(s.host, static_cast<quint16>(s.puerto.toUInt()));
    const QString cfg = sitio.bd.sitio.Ruta(QStringLiteral("cfg.xml"));
    DocumentoXml doc;
    EXPECT_TRUE(CfgXml_Cargar(doc, cfg));
    CfgXml_Escribir(doc, QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
    CfgXml_Escribir(doc, QStringLiteral("Port"), proxy->Puerto());
    CfgXml_Guardar(doc, cfg);
    sitio.Recarga();
    FijaFormularioPrincipal(&form, nullptr);
    FijaAccionConexionPerdida([] { Salir_App(CodigoSalida::SinBaseDatos); });
    EXPECT_TRUE(form.Escucha(0));
    EXPECT_TRUE(pms.Conecta(form.Puerto()));
  }
  ~Programa() {
    FijaObservadorSentencias({});
    ReiniciaPrincipal();
  }

  SitioEmision sitio{MotorBD::MariaDB};
  std::unique_ptr<ProxyTcp> proxy;
  slForm form{IntervalosRapidos()};
  ClientePMS pms;
  std::vector<int> codigos;
};

// The n-th statement of the card operation holding this text; with "tras", only once a
// statement holding that other text has been seen.
std::function<bool(const QString&)> Vez(const char* texto, int vez, const char* tras = nullptr) {
  return [texto, vez, tras, vistas = 0, visto = tras == nullptr](const QString& sql) mutable {
    if (!OperacionTarjetaEnCurso()) return false;
    if (!visto) {
      visto = sql.contains(QLatin1String(tras));
      return false;
    }
    return sql.contains(QLatin1String(texto)) && ++vistas == vez;
  };
}

struct Caso {
  const char* nombre;
  const char* sentencia;
  int vez;
  const char* tras;
  const char* palabras;  // after "Lost connection to database: "; %1 the server
};

// Swallows the statement of each case under a K#3 of an L room and checks the answer: in
// time, a lost server, the cards made counted; the next request makes its card.
void Prueba(const Caso& c) {
  SCOPED_TRACE(c.nombre);
  Programa p;
  ASSERT_TRUE(p.pms.Pide(QStringLiteral("KR|RN101|K#1|GA240510|GD240512|KO11|G#1|"), 1).value(0).startsWith(
      u"KA|ASOK|CT0000 "));
  FijaObservadorSentencias([&p, traga = Vez(c.sentencia, c.vez, c.tras)](const QString& sql, const QVariantList&) mutable {
    if (traga(sql)) p.proxy->TragaSentencia();
  });
  QElapsedTimer reloj;
  reloj.start();
  const QString ka = p.pms.Pide(QStringLiteral("KR|RN101|K#3|KTN|GA240510|GD240512|G#2|"), 1, 30000).value(0);
  EXPECT_LT(reloj.elapsed(), 20000);
  const QString servidor =
      QStringLiteral("the lock database on MariaDB at 127.0.0.1:%1 cannot be reached").arg(p.proxy->Puerto());
  EXPECT_TRUE(ka.startsWith(QStringLiteral("KA|ASUR|CT0027 Lost connection to database: ") +
                            QString::fromLatin1(c.palabras).arg(servidor) + u'|'))
      << ka.toStdString();
  FijaObservadorSentencias({});
  EXPECT_TRUE(p.codigos.empty());
  const QString siguiente = p.pms.Pide(QStringLiteral("KR|RN102|K#1|GA240510|GD240512|G#3|"), 1).value(0);
  EXPECT_TRUE(siguiente.startsWith(u"KA|ASOK|CT0000 ")) << siguiente.toStdString();
}

TEST(ServidorCallado, SlowAStatementSwallowedWithTheLinkOpenIsAnsweredInTimeAtEachStep) {
  SALTA_SIN_MARIADB();
  const Caso casos[] = {
      {"card 1's serial", "FOR UPDATE", 1, nullptr, "%1"},
      {"a night", "insert into reservas", 1, nullptr, "3 cards made, the stay not recorded: %1"},
      {"the stay's commit", "COMMIT", 1, "insert into checkin", "3 cards made and may not be recorded: %1"},
      {"card 1's log rows", "insert into log", 1, nullptr,
       "1 of 3 cards made; card 2 not written: %1; the 1 made may not be recorded"},
  };
  for (const Caso& c : casos) Prueba(c);
}

// The same with the bound shortened, so that one case runs with the fast tests.
TEST(ServidorCallado, AStatementSwallowedAtTheStaysCommitIsAnsweredInTime) {
  SALTA_SIN_MARIADB();
  FijaSilencioServidorMs(1000);
  Prueba({"the stay's commit", "COMMIT", 1, "insert into checkin", "3 cards made and may not be recorded: %1"});
  FijaSilencioServidorMs(0);
}

}  // namespace
