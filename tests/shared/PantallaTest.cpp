// The display check that the programs and the card library ask before the window runtime
// starts: against a real X server (Xvfb), X server and Wayland compositor stand-ins, and
// inside a host whose other threads never rest.

#include "platform/Pantalla.h"
#include "platform/PantallaX.h"
#include "tests/support/PantallaAusente.h"
#include "tests/support/WaylandFalso.h"
#include "tests/support/XvfbPrueba.h"

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace {

const QByteArray kMit = "MIT-MAGIC-COOKIE-1";
// Why an X server refuses a client that presents no cookie it knows.
const QString kSinCookie = QStringLiteral("the X server refused the connection: Authorization required, but no "
                                         "authorization protocol specified");

// Writes an Xauthority file of these bytes at `ruta`.
bool EscribeXauthority(const QString& ruta, const QByteArray& bytes) {
  QFile fichero(ruta);
  return fichero.open(QIODevice::WriteOnly) && fichero.write(bytes) == bytes.size();
}

// The check of `display` in that environment: open, or refused for `motivo`.
void CompruebaPantalla(const QString& display, const QProcessEnvironment& entorno, const QString& motivo) {
  const Pantalla p = BuscaPantalla(entorno);
  EXPECT_EQ(p.x, motivo.isEmpty());
  const QString esperado = motivo.isEmpty() ? QString() : QStringLiteral("DISPLAY=%1: %2").arg(display, motivo);
  EXPECT_EQ(p.motivo.toStdString(), esperado.toStdString());
}

// Variables of the test process's own environment, as a host's (set, or unset for none),
// put back at the end.
class VariablesDelHost final {
 public:
  VariablesDelHost(std::initializer_list<std::pair<const char*, std::optional<QByteArray>>> valores) {
    for (const auto& [nombre, valor] : valores) {
      antes_.push_back({nombre, qEnvironmentVariableIsSet(nombre) ? std::optional(qgetenv(nombre)) : std::nullopt});
      if (valor)
        qputenv(nombre, *valor);
      else
        qunsetenv(nombre);
    }
  }
  ~VariablesDelHost() {
    for (const auto& [nombre, valor] : antes_) {
      if (valor)
        qputenv(nombre, *valor);
      else
        qunsetenv(nombre);
    }
  }
  Q_DISABLE_COPY_MOVE(VariablesDelHost)

 private:
  std::vector<std::pair<const char*, std::optional<QByteArray>>> antes_;
};

// Threads that load and unload a library over and over while they live, as a host's
// plug-ins and static initialisers come and go: each load and unload holds the C library's
// locks (the one atexit takes among them) for a moment.
class HilosCargando final {
 public:
  explicit HilosCargando(int cuantos) {
    for (int i = 0; i < cuantos; ++i) {
      hilos_.emplace_back([this] {
        while (!fin_) {
          void* modulo = ::dlopen(HAB_MODULO_CARGABLE, RTLD_NOW | RTLD_LOCAL);
          if (modulo == nullptr) {
            error_ = true;
            return;
          }
          ++vueltas_;
          ::dlclose(modulo);
        }
      });
    }
  }
  ~HilosCargando() {
    fin_ = true;
    for (std::thread& h : hilos_) h.join();
  }
  Q_DISABLE_COPY_MOVE(HilosCargando)

  bool Cargan() const { return !error_; }
  long Vueltas() const { return vueltas_; }

 private:
  std::atomic<bool> fin_{false};
  std::atomic<bool> error_{false};
  std::atomic<long> vueltas_{0};
  std::vector<std::thread> hilos_;
};

// A host whose other threads load and unload libraries all the time: every check of a
// display that works says it opens, every refusal keeps the X server's reason.
TEST(BuscaPantalla, InAHostBusyLoadingLibrariesEveryCheckIsRight) {
  SALTA_SIN_XVFB();
  const XvfbPrueba xvfb;
  ASSERT_TRUE(xvfb.Error().isEmpty()) << xvfb.Error().toStdString();
  const PantallasQueNoAbren pantallas;
  ASSERT_TRUE(pantallas.Error().isEmpty()) << pantallas.Error().toStdString();
  std::vector<const PantallaQueNoAbre*> rechazan;
  for (const PantallaQueNoAbre& p : pantallas.Filas()) {
    if (p.nombre.find("refuses") != std::string::npos) rechazan.push_back(&p);
  }
  ASSERT_EQ(rechazan.size(), 2u);
  // The display is the host's own, as a program's at its start, and so is the cookie, in the
  // home folder as most sessions keep it.
  QTemporaryDir casa;
  ASSERT_TRUE(QFile::copy(xvfb.Autorizacion(), casa.filePath(QStringLiteral(".Xauthority"))));
  const VariablesDelHost variables{
      {"DISPLAY", xvfb.Display().toLocal8Bit()},
      {"HOME", QFile::encodeName(casa.path())},
      {"XAUTHORITY", std::nullopt}};
  const HilosCargando hilos(4);

  int abiertas = 0;
  QString motivo;
  for (int i = 0; i < 80; ++i) {
    const Pantalla p = BuscaPantalla();
    if (p.x) ++abiertas;
    else if (motivo.isEmpty()) motivo = p.motivo;
  }
  EXPECT_EQ(abiertas, 80) << "first reason given: " << motivo.toStdString();
  int conMotivo = 0;
  for (int i = 0; i < 40; ++i) {
    const PantallaQueNoAbre& fila = *rechazan[static_cast<size_t>(i) % rechazan.size()];
    const Pantalla p = BuscaPantalla(fila.Entorno());
    if (p.motivo == fila.motivo) ++conMotivo;
    else if (motivo.isEmpty()) motivo = p.motivo;
  }
  EXPECT_EQ(conMotivo, 40) << "first reason given: " << motivo.toStdString();
  EXPECT_TRUE(hilos.Cargan());
  EXPECT_GT(hilos.Vueltas(), 0);
}

// An X server with no other client starts over each time the check's connection leaves,
// and drops whoever connects meanwhile: the check leaves only once the server has seen it
// go, so the client that comes next (the window runtime; here the next check) is served.
TEST(BuscaPantalla, AnXServerThatStartsOverServesTheNextClient) {
  SALTA_SIN_XVFB();
  const XvfbPrueba xvfb(true);
  ASSERT_TRUE(xvfb.Error().isEmpty()) << xvfb.Error().toStdString();
  for (int i = 0; i < 20; ++i) {
    const Pantalla p = BuscaPantalla(xvfb.Entorno());
    ASSERT_TRUE(p.x) << "check " << i << ": " << p.motivo.toStdString();
  }
}

// The X server admits the client that presents the cookie the Xauthority file holds for its
// display (XAUTHORITY, else ~/.Xauthority), and says why it refuses any other; a screen the
// server does not have counts as a display that cannot be opened.
TEST(BuscaPantalla, TheXServerAdmitsTheCookieForItsDisplay) {
  SALTA_SIN_XVFB();
  const XvfbPrueba xvfb;
  ASSERT_TRUE(xvfb.Error().isEmpty()) << xvfb.Error().toStdString();
  const QByteArray maquina = QSysInfo::machineHostName().toLocal8Bit();
  const QByteArray numero = QByteArray::number(xvfb.Numero());
  struct Caso {
    const char* que;
    QByteArray fichero;           // the Xauthority file's bytes
    bool enCasa = false;          // ~/.Xauthority, XAUTHORITY unset; else XAUTHORITY names it
    const char* pantalla = "";    // after the display number
    QString motivo;               // after "DISPLAY=<display>: "; "" for one that opens
  };
  const Caso casos[] = {
      {"for this machine and display, as a display manager writes it",
       EntradaXauthority(kFamiliaLocal, maquina, numero, kMit, xvfb.Cookie()), false, "", {}},
      {"for any address and display", EntradaXauthority(kFamiliaCualquiera, {}, {}, kMit, xvfb.Cookie()), false, "", {}},
      {"after entries for another display and another machine",
       EntradaXauthority(kFamiliaLocal, maquina, numero + "1", kMit, QByteArray(16, 'a')) +
           EntradaXauthority(kFamiliaLocal, "otra-" + maquina, numero, kMit, QByteArray(16, 'b')) +
           EntradaXauthority(kFamiliaLocal, maquina, numero, kMit, xvfb.Cookie()), false, "", {}},
      {"in the home folder", EntradaXauthority(kFamiliaLocal, maquina, numero, kMit, xvfb.Cookie()), true, "", {}},
      {"for another display only", EntradaXauthority(kFamiliaLocal, maquina, numero + "1", kMit, xvfb.Cookie()), false,
       "", kSinCookie},
      {"for another machine only", EntradaXauthority(kFamiliaLocal, "otra-" + maquina, numero, kMit, xvfb.Cookie()),
       false, "", kSinCookie},
      {"none at all", {}, false, "", kSinCookie},
      {"another cookie", EntradaXauthority(kFamiliaLocal, maquina, numero, kMit, QByteArray(16, 'c')), false, "",
       QStringLiteral("the X server refused the connection: Invalid MIT-MAGIC-COOKIE-1 key")},
      {"a cut entry", EntradaXauthority(kFamiliaLocal, maquina, numero, kMit, xvfb.Cookie()).chopped(3), false, "",
       kSinCookie},
      {"screen 0 named", EntradaXauthority(kFamiliaCualquiera, {}, {}, kMit, xvfb.Cookie()), false, ".0", {}},
      {"a screen the server does not have", EntradaXauthority(kFamiliaCualquiera, {}, {}, kMit, xvfb.Cookie()), false,
       ".7", QStringLiteral("the X server has no screen 7 (it has 1)")},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    QTemporaryDir casa;
    const QString ruta = casa.filePath(c.enCasa ? QStringLiteral(".Xauthority") : QStringLiteral("Xauthority"));
    ASSERT_TRUE(EscribeXauthority(ruta, c.fichero));
    const QString display = xvfb.Display() + QLatin1String(c.pantalla);
    QProcessEnvironment entorno = xvfb.Entorno(QProcessEnvironment());
    entorno.insert(QStringLiteral("DISPLAY"), display);
    entorno.insert(QStringLiteral("HOME"), casa.path());
    if (c.enCasa) entorno.remove(QStringLiteral("XAUTHORITY"));
    else entorno.insert(QStringLiteral("XAUTHORITY"), ruta);
    CompruebaPantalla(display, entorno, c.motivo);
  }
}

// Over TCP the cookie is the one the Xauthority file holds for the server's address, as X
// clients pick it (a thin client's X server elsewhere on the network): the loopback's
// 127.0.0.1 stands for this machine by its name, any other address for itself, whatever
// address this side of the connection has.
TEST(BuscaPantalla, OverTcpTheCookieIsTheOneForTheServersAddress) {
  SALTA_SIN_XVFB();
  const XvfbPrueba xvfb(false, XvfbPrueba::Escucha::LocalYTcp);
  ASSERT_TRUE(xvfb.Error().isEmpty()) << xvfb.Error().toStdString();
  const QByteArray maquina = QSysInfo::machineHostName().toLocal8Bit();
  const QByteArray numero = QByteArray::number(xvfb.Numero());
  struct Caso {
    const char* que;
    const char* host;
    QByteArray fichero;
    QString motivo;  // after "DISPLAY=<display>: "; "" for one that opens
  };
  const Caso casos[] = {
      {"another address of the server, by its entry", "127.0.0.2",
       EntradaXauthority(kFamiliaInternet, QByteArray("\x7f\0\0\x02", 4), numero, kMit, xvfb.Cookie()), {}},
      {"another address of the server, with only this machine's entry", "127.0.0.2",
       EntradaXauthority(kFamiliaLocal, maquina, numero, kMit, xvfb.Cookie()), kSinCookie},
      {"the loopback, by this machine's entry", "127.0.0.1",
       EntradaXauthority(kFamiliaLocal, maquina, numero, kMit, xvfb.Cookie()), {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    QTemporaryDir casa;
    const QString ruta = casa.filePath(QStringLiteral("Xauthority"));
    ASSERT_TRUE(EscribeXauthority(ruta, c.fichero));
    const QString display = QLatin1String(c.host) + xvfb.Display();
    QProcessEnvironment entorno = xvfb.Entorno(QProcessEnvironment());
    entorno.insert(QStringLiteral("DISPLAY"), display);
    entorno.insert(QStringLiteral("XAUTHORITY"), ruta);
    CompruebaPantalla(display, entorno, c.motivo);
  }
}

// A Wayland compositor counts as one that opens only when it answers a round trip within
// the deadline: Qt's Wayland platform waits for that answer for ever.
TEST(BuscaPantalla, AWaylandCompositorCountsOnlyWhenItAnswers) {
  QTemporaryDir carpeta;
  using C = WaylandFalso::Conducta;
  struct Caso {
    const char* que;
    std::optional<C> conducta;  // none: no socket at all
    QString motivo;             // after "WAYLAND_DISPLAY=<socket>: "; "" for one that opens
  };
  const Caso casos[] = {
      {"no socket there", std::nullopt, QStringLiteral("%1: No such file or directory")},
      {"a compositor that closes the connection", C::Cierra,
       QStringLiteral("the compositor at %1 closed the connection without a reply")},
      {"a compositor that never answers", C::Calla,
       QStringLiteral("the compositor at %1 did not answer within ") + QString::number(kPlazoPantallaSegundos) +
           QStringLiteral(" seconds")},
      {"a compositor that answers", C::Responde, {}},
  };
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    const QString nombre = QStringLiteral("wayland-prueba-%1").arg(n++);
    std::optional<WaylandFalso> compositor;
    if (c.conducta) {
      compositor.emplace(carpeta.path(), nombre, *c.conducta);
      ASSERT_TRUE(compositor->Error().isEmpty()) << compositor->Error().toStdString();
    }
    QProcessEnvironment entorno;
    entorno.insert(QStringLiteral("WAYLAND_DISPLAY"), nombre);
    entorno.insert(QStringLiteral("XDG_RUNTIME_DIR"), carpeta.path());
    const Pantalla p = BuscaPantalla(entorno);
    EXPECT_EQ(p.wayland, c.motivo.isEmpty());
    const QString socket = carpeta.filePath(nombre);
    const QString motivo =
        c.motivo.isEmpty() ? QString() : QStringLiteral("WAYLAND_DISPLAY=%1: ").arg(nombre) + c.motivo.arg(socket);
    EXPECT_EQ(p.motivo.toStdString(), motivo.toStdString());
  }
}

// Display names read as the X client library reads them: protocol before the last "/", host
// before the last ":", then the display number and the screen; anything else is no name.
TEST(NombrePantallaX, ReadAsTheXClientLibraryReadsThem) {
  struct Caso {
    const char* nombre;
    std::optional<NombrePantallaX> leido;
  };
  const Caso casos[] = {
      {":0", NombrePantallaX{"", "", 0, 0}},
      {":12.3", NombrePantallaX{"", "", 12, 3}},
      {"unix:5", NombrePantallaX{"", "unix", 5, 0}},
      {"localhost:10.0", NombrePantallaX{"", "localhost", 10, 0}},
      {"[::1]:2", NombrePantallaX{"", "[::1]", 2, 0}},
      {"tcp/example.org:1", NombrePantallaX{"tcp", "example.org", 1, 0}},
      {"inet6/[::1]:1.2", NombrePantallaX{"inet6", "[::1]", 1, 2}},
      {"", std::nullopt},
      {"0", std::nullopt},
      {":", std::nullopt},
      {"host:", std::nullopt},
      {":a", std::nullopt},
      {":-1", std::nullopt},
      {":1.", std::nullopt},
      {":1.x", std::nullopt},
      {":1.2.3", std::nullopt},
      {":1 ", std::nullopt},
      {":60000", std::nullopt},  // past the last TCP port
      {":1.256", std::nullopt},  // past the screens a server can describe
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const std::optional<NombrePantallaX> leido = LeeNombrePantallaX(c.nombre);
    ASSERT_EQ(leido.has_value(), c.leido.has_value());
    if (!leido) continue;
    EXPECT_EQ(leido->protocolo.toStdString(), c.leido->protocolo.toStdString());
    EXPECT_EQ(leido->host.toStdString(), c.leido->host.toStdString());
    EXPECT_EQ(leido->numero, c.leido->numero);
    EXPECT_EQ(leido->pantalla, c.leido->pantalla);
  }
}

// A display on a host named by its name is tried at each of the name's addresses, as by
// number.
TEST(BuscaPantalla, AnXServerNamedByItsHostNameIsReached) {
  const PantallasQueNoAbren pantallas;
  ASSERT_TRUE(pantallas.Error().isEmpty()) << pantallas.Error().toStdString();
  int porTcp = 0;
  for (const PantallaQueNoAbre& fila : pantallas.Filas()) {
    if (!fila.display.startsWith(QLatin1String("127.0.0.1:"))) continue;
    SCOPED_TRACE(fila.nombre);
    ++porTcp;
    PantallaQueNoAbre porNombre = fila;
    porNombre.display.replace(QLatin1String("127.0.0.1"), QLatin1String("localhost"));
    porNombre.motivo.replace(QLatin1String("127.0.0.1"), QLatin1String("localhost"));
    EXPECT_EQ(BuscaPantalla(porNombre.Entorno()).motivo.toStdString(), porNombre.motivo.toStdString());
  }
  EXPECT_EQ(porTcp, 3);
}

}  // namespace
