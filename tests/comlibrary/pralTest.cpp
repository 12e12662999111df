// The library's hidden host object as the shared code reaches it: the MSR100's port held by
// its serial-port control, the pause timer, one object per host thread, and closing the
// databases where the interface program would end.

#include "comlibrary/pral.h"

#include "encoders/MSR100.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/Idiomas.h"
#include "lockdb/ZR_DB.h"
#include "pmslink/api/InicializaAplicacion.h"
#include "pmslink/api/Pausa.h"
#include "shared/CfgXml.h"
#include "shared/EstadoPrograma.h"
#include "tests/support/ProxyTcp.h"
#include "tests/support/RC500Virtual.h"
#include "tests/support/SitioBD.h"

#include <QTimer>

#include <algorithm>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Seams of the library installed for a test, put back to the interface program's as it ends.
class HostLibreria {
 public:
  explicit HostLibreria(std::function<void()> cierraTodo = {}) {
    FijaModoLibreria(true);
    InstalaHostLibreria(std::move(cierraTodo));
  }
  ~HostLibreria() {
    FijaTimerPausa({});
    FijaControlPuertoMSR100({});
    FijaAccionSalida({});
    FijaAccionConexionPerdida({});
    FijaModoLibreria(false);
    Estado().SalidaPedida = false;
  }
  Q_DISABLE_COPY_MOVE(HostLibreria)
};

// Whether the encoder was opened on the port: the library's calls after the last reset.
bool AbiertoEn(const RC500Virtual& rc500, int puerto) {
  const std::string init = "init(" + std::to_string(puerto) + ",19200)";
  return std::find(rc500.llamadas.begin(), rc500.llamadas.end(), init) != rc500.llamadas.end();
}

void EscribeCfgXml(const QString& ruta, const QString& clave, const QString& valor) {
  DocumentoXml doc;
  ASSERT_TRUE(CfgXml_Cargar(doc, ruta));
  CfgXml_Escribir(doc, clave, valor);
  CfgXml_Guardar(doc, ruta);
}

// The start-up writes an encoder-port setting above 0 into the control and leaves it alone
// otherwise; the MSR100 connect opens the port the control holds. The rows run in order on
// a fresh host object, so a row sees the port the rows before it left.
using PuertoPral = PruebaBD;
TEST_P(PuertoPral, StartUpWritesPortsAboveZeroAndTheConnectUsesTheControl) {
  struct Caso {
    const char* nombre;
    const char* puertoAjuste;
    qint16 puertoControl;
  };
  const Caso casos[] = {{"setting 0: the control keeps its initial port", "0", MSComm::PuertoInicial},
                        {"setting 3 goes into the control", "3", 3},
                        {"setting 0 leaves the last port", "0", 3},
                        {"a negative setting leaves it too", "-2", 3},
                        {"setting 7 replaces it", "7", 7}};
  auto rc500 = std::make_shared<RC500Virtual>();
  MSR100_FijaBiblioteca(rc500);
  const QString cfg = Sitio().sitio.Ruta(QStringLiteral("cfg.xml"));
  EscribeCfgXml(cfg, QStringLiteral("Encoder1"), QStringLiteral("9"));
  {
    HostLibreria host;
    DescargaPral();
    for (const Caso& c : casos) {
      SCOPED_TRACE(c.nombre);
      EscribeCfgXml(cfg, QStringLiteral("EncoderPort1"), QLatin1String(c.puertoAjuste));
      InicializaAplicacion();
      ASSERT_EQ(Ajustes().EstadoInicio, 0);
      EXPECT_EQ(Pral().MSComm1.CommPort(), c.puertoControl);
      rc500->llamadas.clear();
      MSR100_ConectaPuertoCom();
      EXPECT_TRUE(AbiertoEn(*rc500, c.puertoControl));
    }
  }
  // The interface program's driver opens the port of the setting itself.
  EscribeCfgXml(cfg, QStringLiteral("EncoderPort1"), QStringLiteral("0"));
  InicializaAplicacion();
  rc500->llamadas.clear();
  MSR100_ConectaPuertoCom();
  EXPECT_TRUE(AbiertoEn(*rc500, 0));
  ReiniciaMSR100();
}
EN_AMBOS_MOTORES(PuertoPral);

// Each host thread makes its own object on its first use, with its own port and timer;
// a thread that does not use the library makes none.
TEST(Pral, OnePerHostThreadMadeOnFirstUse) {
  pral* deUno = nullptr;
  pral* deOtro = nullptr;
  bool cargadoAntes = true;
  // Every call of the library installs its seams on the calling thread.
  std::thread uno([&] {
    HostLibreria host;
    cargadoAntes = PralCargado();
    AnotaPuertoMSR100(4);
    deUno = &Pral();
    EXPECT_EQ(PuertoMSR100(), 4);
  });
  uno.join();
  std::thread otro([&] {
    HostLibreria host;
    EXPECT_EQ(PuertoMSR100(), MSComm::PuertoInicial) << "the other thread's port is not this one's";
    deOtro = &Pral();
  });
  otro.join();
  std::thread ninguno([&] { EXPECT_FALSE(PralCargado()); });
  ninguno.join();
  EXPECT_FALSE(cargadoAntes);
  EXPECT_NE(deUno, deOtro);
}

// Pausa runs on the thread's pause timer, created disabled at 350 ms: it takes the wait's
// interval and is disabled again when the wait returns, also on a thread Qt did not start.
TEST(Pral, PauseRunsOnTheThreadsTimer) {
  std::thread hilo([] {
    HostLibreria host;
    QTimer* timer = Pral().TimerPausa;
    EXPECT_EQ(timer->interval(), 350);
    EXPECT_FALSE(timer->isActive());
    Pausa(20);
    EXPECT_EQ(timer->interval(), 20);
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(PausaEnCurso());
  });
  hilo.join();
}

// Where the interface program would end (here: the operator stops after a failed log
// write), the operation makes no further card and the library closes its databases as the
// host's call returns, once; the host goes on.
TEST(Pral, StopRequestClosesTheDatabasesWhenTheCallEnds) {
  int cierres = 0;
  HostLibreria host([&] { ++cierres; });
  {
    CierreTrasLlamada llamada;
    PideSalida();
    EXPECT_TRUE(Estado().SalidaPedida) << "no further card in this call";
    EXPECT_EQ(cierres, 0) << "the code that asked still holds the database";
  }
  EXPECT_EQ(cierres, 1);
  EXPECT_FALSE(Estado().SalidaPedida) << "the next call starts afresh";
  TrasLlamadaLibreria();
  EXPECT_EQ(cierres, 1) << "a call that asked nothing closes nothing";
}

// A MySQL connection lost for good in the middle of a call: the read answers nothing (the
// database object the code holds stays usable until the call ends), the operation makes no
// further card, and the library's databases are closed as the call returns.
TEST(PralConexion, LostConnectionClosesTheDatabasesWhenTheCallEnds) {
  SALTA_SIN_MARIADB();
  SitioBD sitio(MotorBD::MariaDB);
  sitio.Carga();
  CajasGuionizadas cajas;
  ProxyTcp proxy(Ajustes().ServidorMySQL, static_cast<quint16>(Ajustes().PuertoMySQL.toUInt()));
  Ajustes().ServidorMySQL = QStringLiteral("127.0.0.1");
  Ajustes().PuertoMySQL = QString::number(proxy.Puerto());
  ASSERT_TRUE(Abre_BD_Hotel_Mdb_MYSQL(false));
  HostLibreria host([] {
    CierraBD();
    CierraTablasIdiomas();
    CierraBDIdiomas();
  });
  {
    CierreTrasLlamada llamada;
    ZR_DB& bd = BaseDatosActual();
    proxy.Detiene();
    EXPECT_EQ(bd.OpenRecordset(QStringLiteral("SELECT idioma FROM cfg")), nullptr);
    EXPECT_NE(bd.UltimoErrorNumber(), 0) << "the object the code holds is still there";
    EXPECT_EQ(cajas.mostradas.size(), 1u);
    EXPECT_TRUE(Estado().SalidaPedida);
    EXPECT_NE(BaseDatos(), nullptr);
  }
  EXPECT_EQ(BaseDatos(), nullptr);
  EXPECT_FALSE(HayBDIdiomas());
  EXPECT_FALSE(Estado().SalidaPedida);
}

}  // namespace
