#include "lockdb/SitioDemo.h"
#include "shared/RtError.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

// habitalis-demo-site [--encoder image|acr122] DIR: writes a demo site (cfg.xml,
// hotel.mdb, LANG.GLF) into DIR. The encoder is the in-memory card image by default, or
// an ACR122 reader on the machine's PC/SC.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream err(stderr);
  QStringList args = app.arguments().mid(1);
  int tipoGrabador = 16;
  if (args.size() == 3 && args.at(0) == u"--encoder") {
    const QString encoder = args.at(1).toLower();
    if (encoder == u"image") tipoGrabador = 16;
    else if (encoder == u"acr122") tipoGrabador = 17;
    else tipoGrabador = 0;
    args = args.mid(2);
  }
  if (tipoGrabador == 0 || args.size() != 1 || args.at(0).startsWith(u'-')) {
    err << "usage: habitalis-demo-site [--encoder image|acr122] DIR\n";
    return 2;
  }
  try {
    CreaSitioDemo(args.at(0), BaseDemoMySQL(), tipoGrabador);
  } catch (const RtError& e) {
    err << "habitalis-demo-site: " << e.Numero << ' ' << e.Descripcion << '\n';
    return 1;
  }
  QTextStream(stdout) << "Demo site written in " << QDir(args.at(0)).absolutePath() << '\n';
  return 0;
}
