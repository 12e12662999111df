// Trialdesk: plays the PMS side of the link by hand. One window whose buttons send fixed
// test records to Habitalis_IFC (or the proxy) as a TCP client, or to one peer as a server,
// and a log of what went and what came back.

#include "platform/PlataformaPrograma.h"
#include "shared/OpcionesPrograma.h"
#include "tools/testclient/ui/Form1.h"

#include <QApplication>

#include <cstdio>

namespace {

constexpr const char* kUso =
    "usage: Trialdesk [--help | --version]\n"
    "Plays the PMS side of the link by hand, in a window (it needs a display): its buttons send\n"
    "fixed test records (link start, alive and end, key requests, key delete, the maker's card\n"
    "records) to Habitalis_IFC or the proxy Kestrel as a TCP client, or to one peer as a server,\n"
    "and a log shows what went and what came back. It keeps no settings and writes no files.\n"
    "Exit status: 0 the window closed; 1 no display to open the window on (named on standard\n"
    "error); 64 an argument it does not know (Qt's own, such as -platform offscreen, are taken),\n"
    "named on standard error before the window opens.\n";

constexpr int kSinPantalla = 1;

}  // namespace

int main(int argc, char** argv) {
  if (AtiendeAyudaVersion(argc, argv, "Trialdesk", HAB_VERSION, kUso)) return 0;
  // A word that is surely no option of Qt's ends it before anything is made.
  if (const auto ajenos = ArgumentosAjenos(argc, argv); ajenos && ArgumentosDesconocidos(*ajenos, "Trialdesk", kUso))
    return kSalidaUso;
  // Without a display (or on a platform named that cannot start here) the window runtime
  // still starts (offscreen), so that the arguments are checked, and Qt's own taken out,
  // before the program says it has nowhere to show.
  const ArranquePlataforma plataforma = EligePlataforma(argc, argv);
  QApplication app(argc, argv);
  if (ArgumentosDesconocidos(QApplication::arguments().mid(1), "Trialdesk", kUso)) return kSalidaUso;
  QString motivo = plataforma.motivo;
  // Qt still failed to create the platform checked, and fell back to the offscreen one.
  if (!plataforma.sinPantalla && QGuiApplication::platformName() == QLatin1String("offscreen") &&
      !plataforma.plataforma.startsWith(QLatin1String("offscreen")))
    motivo = QStringLiteral("Qt could not start the platform %1").arg(plataforma.plataforma.section(u';', 0, 0));
  if (!motivo.isEmpty()) {
    std::fprintf(stderr, "Trialdesk: no display to open its window on: %s\n", qPrintable(motivo));
    return kSinPantalla;
  }
  Form1 ventana;
  ventana.show();
  return QApplication::exec();
}
