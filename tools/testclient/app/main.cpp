// Trialdesk: plays the PMS side of the link by hand. One window whose buttons send fixed
// test records to Habitalis_IFC (or the proxy) as a TCP client, or to one peer as a server,
// and a log of what went and what came back.

#include "tools/testclient/ui/Form1.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Form1 ventana;
  ventana.show();
  return QApplication::exec();
}
