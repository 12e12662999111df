// Habitalis_TCPIP_UP: the watchdog. From the folder it lies in, it starts the site's
// programs that are not running, once at start (after the delay its marker files ask for)
// and then every 10 seconds, until a second copy of it runs or its tray menu's Exit.

#include "platform/Procesos.h"
#include "shared/CarpetaPrograma.h"
#include "tools/watchdog/Vigilante.h"
#include "tools/watchdog/ui/IconoVigilante.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <memory>
#include <unistd.h>

int main(int argc, char** argv) {
  // A second copy ends before anything else, the window runtime's start included (which
  // can take long on a loaded machine); its first cycle would end it all the same.
  try {
    if (CuentaProcesos(NombrePrograma()) > 1) return 0;
  } catch (...) {
    // An unreadable process list is the first cycle's to handle.
  }
  // The watchdog has no window: without a display it runs on the offscreen platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  std::unique_ptr<IconoVigilante> icono;
  // Salir_UP: the icon goes, and the process ends at once, even inside a cycle.
  auto salir = [&icono] {
    if (icono) icono->Quita();
    std::fflush(nullptr);
    _exit(0);
  };

  Vigilante::Opciones op;
  op.carpeta = CarpetaPrograma();
  op.nombrePropio = NombrePrograma();
  // The start delay blocks the thread: nothing else runs meanwhile, not even the icon's menu.
  op.duerme = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
  op.salir = salir;
  Vigilante vigilante(op);
  vigilante.Carga();

  // The icon (and the desktop services it talks to) only when asked for, after the first cycle.
  if (QFileInfo::exists(RutaPrograma(QString::fromUtf16(kMarcaIcono)))) {
    icono = std::make_unique<IconoVigilante>(salir);
    icono->Muestra();
  }
  QDir::setCurrent(CarpetaPrograma());
  return QApplication::exec();
}
