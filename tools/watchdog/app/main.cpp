// Habitalis_TCPIP_UP: the watchdog. From the folder it lies in, it starts the site's
// programs that are not running, once at start (after the delay its marker files ask for)
// and then every 10 seconds, until a second copy of it runs or its tray menu's Exit.

#include "platform/PlataformaPrograma.h"
#include "shared/CarpetaPrograma.h"
#include "shared/OpcionesPrograma.h"
#include "tools/watchdog/Vigilante.h"
#include "tools/watchdog/ui/IconoVigilante.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

constexpr const char* kUso =
    "usage: Habitalis_TCPIP_UP [--help | --version]\n"
    "Keeps the site's programs running: from the folder it lies in, it starts each of\n"
    "Habitalis_TCPIP_server, Habitalis_TCPIP, Habitalis_Revalidador, Kestrel (with ./Kestrel.xml),\n"
    "Habitalis_IFC and boothrun (while no roomdesk runs) that lies in that folder and is not\n"
    "running, once at start (after 30 s with wait30.txt, else 60 s with wait60.txt there) and\n"
    "then every 10 seconds. With iconosdllup.txt a tray icon offers Exit.\n"
    "Exit status: 0 the tray menu's Exit; 3 another copy already runs on the machine (named on\n"
    "standard error); 64 an argument it does not know (Qt's own, such as -platform offscreen,\n"
    "are taken), named on standard error before any program is started.\n";

}  // namespace

int main(int argc, char** argv) {
  if (AtiendeAyudaVersion(argc, argv, "Habitalis_TCPIP_UP", HAB_VERSION, kUso)) return 0;
  // A word that is surely no option of Qt's ends it before anything is made or started.
  if (const auto ajenos = ArgumentosAjenos(argc, argv);
      ajenos && ArgumentosDesconocidos(*ajenos, "Habitalis_TCPIP_UP", kUso))
    return kSalidaUso;
  // A second copy ends before anything else, the window runtime's start included (which
  // can take long on a loaded machine); its first cycle would end it all the same.
  try {
    if (AvisaSiOtraCopia(NombrePrograma())) return SalidaVigilante::OtraCopia;
  } catch (...) {
    // An unreadable process list is the first cycle's to handle.
  }
  // The watchdog has no window: without a display that opens, or on a platform named that
  // cannot start here, it runs on the offscreen platform.
  const ArranquePlataforma plataforma = EligePlataforma(argc, argv);
  QApplication app(argc, argv);
  if (ArgumentosDesconocidos(QApplication::arguments().mid(1), "Habitalis_TCPIP_UP", kUso)) return kSalidaUso;
  AvisaPlataforma("Habitalis_TCPIP_UP", plataforma);
  QApplication::setQuitOnLastWindowClosed(false);

  std::unique_ptr<IconoVigilante> icono;
  // Salir_UP: the icon goes, and the process ends at once, even inside a cycle.
  auto salir = [&icono](int codigo) {
    if (icono) icono->Quita();
    std::fflush(nullptr);
    _exit(codigo);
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
    icono = std::make_unique<IconoVigilante>([salir] { salir(SalidaVigilante::Normal); });
    icono->Muestra();
  }
  QDir::setCurrent(CarpetaPrograma());
  return QApplication::exec();
}
