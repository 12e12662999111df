// Trialdesk: plays the PMS side of the link by hand. One window whose buttons send fixed
// test records to Habitalis_IFC (or the proxy) as a TCP client, or to one peer as a server,
// and a log of what went and what came back.

#include "shared/OpcionesPrograma.h"
#include "tools/testclient/ui/Form1.h"

#include <QApplication>

namespace {

constexpr const char* kUso =
    "usage: Trialdesk [--help | --version]\n"
    "Plays the PMS side of the link by hand, in a window (it needs a display): its buttons send\n"
    "fixed test records (link start, alive and end, key requests, key delete, the maker's card\n"
    "records) to Habitalis_IFC or the proxy Kestrel as a TCP client, or to one peer as a server,\n"
    "and a log shows what went and what came back. It keeps no settings and writes no files.\n"
    "Exit status: 0 the window closed; 64 an argument it does not know (Qt's own, such as\n"
    "-platform offscreen, are taken), named on standard error before the window opens.\n";

}  // namespace

int main(int argc, char** argv) {
  if (AtiendeAyudaVersion(argc, argv, "Trialdesk", HAB_VERSION, kUso)) return 0;
  QApplication app(argc, argv);
  if (ArgumentosDesconocidos(QApplication::arguments().mid(1), "Trialdesk", kUso)) return kSalidaUso;
  Form1 ventana;
  ventana.show();
  return QApplication::exec();
}
