// Kestrel: the encoder proxy. One PMS link shared by the site's card-issuing workstations.
// "/config" writes a Kestrel.xml of defaults, "/kestrel" scrambles the FTP values of
// Kestrel.xml, one other argument names the settings file; the window then runs until Exit
// or SIGTERM / SIGINT, which end it in order. --help and --version answer and end. Whatever
// keeps it from doing its work at start (an unknown option, more than one settings file, a
// settings file that is not there or cannot be used, a log folder it cannot write in, a link
// that would never start because there is no window to press Start in, a PMS port taken) is
// said on standard error, and it ends.

#include "platform/PlataformaPrograma.h"
#include "proxy/CKestrel.h"
#include "proxy/CarpetaLogKestrel.h"
#include "proxy/ConfigKestrel.h"
#include "proxy/CopiaUnica.h"
#include "proxy/RegistrosKestrel.h"
#include "proxy/ui/VentanaKestrel.h"
#include "shared/OpcionesPrograma.h"
#include "shared/ui/CajaMensajeQt.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_senal[2] = {-1, -1};

void AlRecibirSenal(int) {
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_senal[1], &c, 1);
}

void AtiendeSenales(QObject* padre, const std::function<void()>& fin) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_senal) != 0) return;
  auto* notificador = new QSocketNotifier(g_senal[0], QSocketNotifier::Read, padre);
  QObject::connect(notificador, &QSocketNotifier::activated, [notificador, fin] {
    char c;
    [[maybe_unused]] const ssize_t n = ::read(g_senal[0], &c, 1);
    notificador->setEnabled(false);
    fin();
  });
  struct sigaction accion {};
  accion.sa_handler = AlRecibirSenal;
  sigemptyset(&accion.sa_mask);
  accion.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &accion, nullptr);
  ::sigaction(SIGINT, &accion, nullptr);
}

constexpr const char* kUso =
    "usage: Kestrel [--help | --version | /config | /kestrel | SETTINGS]\n"
    "The encoder proxy: holds the site's PMS link and sends each key request to the\n"
    "workstation that issues its cards.\n"
    "  /config    writes Kestrel.xml with every default in the program folder, and ends\n"
    "  /kestrel   scrambles the FTP values of Kestrel.xml in the program folder, and ends\n"
    "  SETTINGS   the settings file (Kestrel.xml in the program folder when none is given);\n"
    "             it must exist and be a Kestrel settings file\n"
    "Otherwise it runs until the window's Exit, SIGTERM or SIGINT; without a display it runs\n"
    "headless (the offscreen platform), where only <Autostart value=\"S\"/> starts the link.\n"
    "The DbgPath log folder is made when only it is missing; one it cannot write in or make\n"
    "is refused.\n"
    "Exit status: 0 an orderly end or a chore done; 1 a chore failed, or the settings file is\n"
    "missing or cannot be used (its log folder included), or it is headless and Autostart is\n"
    "not S; 2 the PMS port could not be listened on; 3 another copy already runs on the same\n"
    "settings; 64 an unknown option or more than one settings file.\n";

constexpr int kFallo = 1;
constexpr int kSinPuerto = 2;
constexpr int kYaEnMarcha = 3;
constexpr int kUsoIncorrecto = 64;

// An argument that looks like an option and is none of ours: nothing starts and nothing is
// written. (The settings are named by a path, which never begins with "-" here.)
const char* OpcionDesconocida(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] == '-') return argv[i];
  return nullptr;
}

// Without a window nobody can press Start: the link starts only with Autostart, and a
// proxy that would never listen says why and ends. Empty when it may run.
QString SinArranqueSinVentana(const ConfigKestrel& c) {
  if (c.autostart) return {};
  const QString ruta = c.rutaConfig;
  if (c.valorAutostart.isNull())
    return QStringLiteral("%1 has no Autostart value, so the link waits for Start, and there is no display to press "
                          "it on: the link would never start; <Autostart value=\"S\"/> starts it")
        .arg(ruta);
  const QString valor = QString::fromUtf8(c.valorAutostart);
  if (c.valorAutostart.compare("N", Qt::CaseInsensitive) == 0)
    return QStringLiteral("%1 has <Autostart value=\"%2\"/>, so the link waits for Start, and there is no display "
                          "to press it on: the link would never start; <Autostart value=\"S\"/> starts it")
        .arg(ruta, valor);
  return QStringLiteral("%1 has <Autostart value=\"%2\"/>, which is no value of Autostart (S starts the link, N "
                        "waits for Start in the window); without a display the link would never start")
      .arg(ruta, valor);
}

// The log folder: refused (said, false) when the daily log could not be written there;
// made, and said, when only it was missing.
bool PreparaLog(const ConfigKestrel& c) {
  const CarpetaLogKestrel carpeta = PreparaCarpetaLog(c);
  if (!carpeta.ok) {
    std::fprintf(stderr, "Kestrel: the settings file %s %s; nothing started\n", qPrintable(c.rutaConfig),
                 qPrintable(carpeta.motivo));
    return false;
  }
  if (carpeta.creada)
    std::fprintf(stderr, "Kestrel: the log folder %s, named by DbgPath in %s, did not exist: made it, owner-only\n",
                 qPrintable(carpeta.ruta), qPrintable(c.rutaConfig));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (AtiendeAyudaVersion(argc, argv, "Kestrel", kVersionKestrel, kUso)) return 0;
  if (const char* opcion = OpcionDesconocida(argc, argv)) {
    std::fprintf(stderr, "Kestrel: unknown option %s\n%s", opcion, kUso);
    return kUsoIncorrecto;
  }
  // One settings file at most: a path with blanks comes as one argument (in quotes).
  if (argc > 2) {
    QStringList palabras;
    for (int i = 1; i < argc; ++i) palabras << QString::fromLocal8Bit(argv[i]);
    std::fprintf(stderr, "Kestrel: one settings file at most, and %d were given: %s\n%s", argc - 1,
                 qPrintable(palabras.join(QStringLiteral(", "))), kUso);
    return kUsoIncorrecto;
  }
  const QString linea = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (linea.compare(QStringLiteral("/config"), Qt::CaseInsensitive) == 0) {
    const ConfigKestrel porDefecto;
    QString motivo;
    if (!SaveConfig(porDefecto, &motivo)) {
      // A link refused was named already.
      if (!motivo.isEmpty())
        std::fprintf(stderr, "Kestrel: %s cannot be written: %s\n", qPrintable(RutaConfigPorDefecto()),
                     qPrintable(motivo));
      return kFallo;
    }
    std::fprintf(stderr, "Kestrel: default settings written to %s\n", qPrintable(RutaConfigPorDefecto()));
    return 0;
  }
  if (linea.compare(QStringLiteral("/kestrel"), Qt::CaseInsensitive) == 0) {
    ConfigKestrel config;
    QString error;
    try {
      if (EncryptFtpConfig(config, &error)) {
        std::fprintf(stderr, "Kestrel: FTP values scrambled in %s\n", qPrintable(RutaConfigPorDefecto()));
        return 0;
      }
    } catch (const std::exception& e) {
      error = QStringLiteral("the installation's keys cannot be read: ") + QString::fromLocal8Bit(e.what());
    }
    if (!error.isEmpty()) std::fprintf(stderr, "Kestrel: %s; nothing changed\n", qPrintable(error));
    return kFallo;
  }

  ConfigKestrel config;
  if (!linea.isEmpty()) config.rutaConfig = RutaDesdePrograma(linea);
  // Read before anything starts: a proxy on settings it could not read would sit there
  // without ever listening.
  if (const LecturaConfig lectura = LoadConfig(config); !lectura.ok) {
    std::fprintf(stderr, "Kestrel: the settings file %s %s; nothing started%s\n", qPrintable(config.rutaConfig),
                 qPrintable(lectura.motivo),
                 lectura.existe ? "" : " (Kestrel /config writes one of defaults in the program folder)");
    return kFallo;
  }
  if (!PreparaLog(config)) return kFallo;
  const CopiaUnica copia = TomaCopiaUnica(config.rutaConfig);
  if (!copia.tomada) {
    const QString otro = copia.otroPid > 0 ? QStringLiteral(" (process %1)").arg(copia.otroPid) : QString();
    std::fprintf(stderr, "Kestrel: another copy already runs on the settings %s%s; this one ends\n",
                 qPrintable(copia.ruta), qPrintable(otro));
    return kYaEnMarcha;
  }

  // Without a display that opens (a server, a service), or on a platform named that cannot
  // start here, the window is kept offscreen, as the interface program and the watchdog run.
  const ArranquePlataforma plataformaElegida = EligePlataforma(argc, argv);
  QApplication app(argc, argv);
  AvisaPlataforma("Kestrel", plataformaElegida);
  InstalaCajaMensajeQt();
  const QString plataforma = QGuiApplication::platformName();
  if (plataforma == u"offscreen" || plataforma == u"minimal") {
    if (const QString motivo = SinArranqueSinVentana(config); !motivo.isEmpty()) {
      std::fprintf(stderr, "Kestrel: %s; nothing started\n", qPrintable(motivo));
      return kFallo;
    }
  }

  CKestrel kestrel(config);
  VentanaKestrel ventana(kestrel);
  auto termina = [&kestrel](int codigo) {
    kestrel.Termina();
    // exit, not quit: quit first asks the windows to close, and the window only hides.
    QTimer::singleShot(200, qApp, [codigo] { QCoreApplication::exit(codigo); });
  };
  auto fin = [termina] { termina(0); };
  AtiendeSenales(&app, fin);
  QObject::connect(&ventana, &VentanaKestrel::Salir, &app, fin);
  QObject::connect(&kestrel, &CKestrel::ArranqueFallido, &app, [termina](const QString& motivo) {
    std::fprintf(stderr, "Kestrel: %s; the proxy ends\n", qPrintable(motivo));
    termina(kSinPuerto);
  });
  ventana.show();
  kestrel.Inicia();
  return app.exec();
}
