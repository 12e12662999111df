// Kestrel: the encoder proxy. One PMS link shared by the site's card-issuing workstations.
// "/config" writes a Kestrel.xml of defaults, "/kestrel" scrambles the FTP values of
// Kestrel.xml, any other text names the settings file; the window then runs until Exit or
// SIGTERM / SIGINT, which end it in order.

#include "proxy/CKestrel.h"
#include "proxy/ConfigKestrel.h"
#include "proxy/ui/VentanaKestrel.h"
#include "shared/ui/CajaMensajeQt.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <csignal>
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

// The command line after the program name as one text, as it was typed.
QString LineaOrdenes(int argc, char** argv) {
  QStringList partes;
  for (int i = 1; i < argc; ++i) partes << QString::fromLocal8Bit(argv[i]);
  return partes.join(u' ');
}

}  // namespace

int main(int argc, char** argv) {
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

  QApplication app(argc, argv);
  InstalaCajaMensajeQt();
  ConfigKestrel config;
  if (!linea.isEmpty()) config.rutaConfig = RutaDesdePrograma(linea);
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
