#include "lockdb/SitioDemo.h"
#include "shared/RtError.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

// habitalis-demo-site DIR: writes a demo site (cfg.xml, hotel.mdb, LANG.GLF) into DIR.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream err(stderr);
  const QStringList args = app.arguments();
  if (args.size() != 2 || args.at(1).startsWith(u'-')) {
    err << "usage: habitalis-demo-site DIR\n";
    return 2;
  }
  try {
    CreaSitioDemo(args.at(1));
  } catch (const RtError& e) {
    err << "habitalis-demo-site: " << e.Numero << ' ' << e.Descripcion << '\n';
    return 1;
  }
  QTextStream(stdout) << "Demo site written in " << QDir(args.at(1)).absolutePath() << '\n';
  return 0;
}
