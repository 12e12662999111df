// Habitalis_IFC: the interface program. It serves the PMS link of its site folder (the
// folder it runs from) until the tray menu's Exit, SIGTERM or SIGINT ends it in order.

#include "issuing/ui/DialogosEmisionQt.h"
#include "pmslink/Principal.h"
#include "pmslink/slForm.h"
#include "pmslink/ui/IconoBandeja.h"
#include "shared/ui/CajaMensajeQt.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_senal[2] = {-1, -1};

void AlRecibirSenal(int) {
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_senal[1], &c, 1);
}

// SIGTERM and SIGINT reach the event loop through a socket pair, and shut down in order.
void AtiendeSenales(QObject* padre) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_senal) != 0) return;
  auto* notificador = new QSocketNotifier(g_senal[0], QSocketNotifier::Read, padre);
  QObject::connect(notificador, &QSocketNotifier::activated, [notificador] {
    char c;
    [[maybe_unused]] const ssize_t n = ::read(g_senal[0], &c, 1);
    notificador->setEnabled(false);
    Salir_App(CodigoSalida::Normal);
  });
  struct sigaction accion {};
  accion.sa_handler = AlRecibirSenal;
  sigemptyset(&accion.sa_mask);
  accion.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &accion, nullptr);
  ::sigaction(SIGINT, &accion, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // Without a display (a server, a service) the program runs headless.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication aplicacion(argc, argv);
  QApplication::setApplicationVersion(QStringLiteral(HAB_VERSION));
  QApplication::setQuitOnLastWindowClosed(false);
  InstalaCajaMensajeQt();
  InstalaDialogosEmision();
  AtiendeSenales(&aplicacion);

  slForm formulario;
  std::unique_ptr<IconoBandeja> bandeja;
  if (IconoBandeja::Disponible()) bandeja = std::make_unique<IconoBandeja>();
  Main(formulario, bandeja.get());
  return QApplication::exec();
}
