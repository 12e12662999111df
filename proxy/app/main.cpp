// Kestrel: the encoder proxy. One PMS link shared by the site's card-issuing workstations.
// "/config" writes a Kestrel.xml of defaults, "/kestrel" scrambles the FTP values of
// Kestrel.xml, any other text names the settings file; the window then runs until Exit or
// SIGTERM / SIGINT, which end it in order. --help and --version answer and end.

#include "proxy/CKestrel.h"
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
    "  SETTINGS   the settings file (Kestrel.xml in the program folder when none is given)\n"
    "Otherwise it runs until the window's Exit, SIGTERM or SIGINT.\n"
    "Exit status: 0 an orderly end or a chore done; 1 a chore failed; 3 another copy already\n"
    "runs on the same settings.\n";

constexpr int kYaEnMarcha = 3;

// The command line after the program name as one text, as it was typed.
QString LineaOrdenes(int argc, char** argv) {
  QStringList partes;
  for (int i = 1; i < argc; ++i) partes << QString::fromLocal8Bit(argv[i]);
  return partes.join(u' ');
}

}  // namespace

int main(int argc, char** argv) {
  if (AtiendeAyudaVersion(argc, argv, "Kestrel", kVersionKestrel, kUso)) return 0;
  const QString linea = LineaOrdenes(argc, argv);
  if (linea.compare(QStringLiteral("/config"), Qt::CaseInsensitive) == 0) {
    const ConfigKestrel porDefecto;
    return SaveConfig(porDefecto) ? 0 : 1;
  }
  if (linea.compare(QStringLiteral("/kestrel"), Qt::CaseInsensitive) == 0) {
    ConfigKestrel config;
    try {
      return EncryptFtpConfig(config) ? 0 : 1;
    } catch (const std::exception&) {
      return 1;  // the installation's secrets cannot be read
    }
  }

  ConfigKestrel config;
  if (!linea.isEmpty()) config.rutaConfig = RutaDesdePrograma(linea);
  const CopiaUnica copia = TomaCopiaUnica(config.rutaConfig);
  if (!copia.tomada) {
    const QString otro = copia.otroPid > 0 ? QStringLiteral(" (process %1)").arg(copia.otroPid) : QString();
    std::fprintf(stderr, "Kestrel: another copy already runs on the settings %s%s; this one ends\n",
                 qPrintable(copia.ruta), qPrintable(otro));
    return kYaEnMarcha;
  }

  QApplication app(argc, argv);
  InstalaCajaMensajeQt();
  LoadConfig(config);

  CKestrel kestrel(config);
  VentanaKestrel ventana(kestrel);
  auto fin = [&kestrel] {
    kestrel.Termina();
    // exit, not quit: quit first asks the windows to close, and the window only hides.
    QTimer::singleShot(200, qApp, [] { QCoreApplication::exit(0); });
  };
  AtiendeSenales(&app, fin);
  QObject::connect(&ventana, &VentanaKestrel::Salir, &app, fin);
  ventana.show();
  kestrel.Inicia();
  return app.exec();
}
