/*
 * Settles which Qt platform the program will start and rewrites the command line to match, before
 * any QApplication exists. The choice itself comes from PlataformaQueArranca; its result becomes
 * an ArranquePlataforma, which AvisaPlataforma can later turn into a warning on standard error.
 */
#include "platform/PlataformaPrograma.h"

#include "platform/PlataformaQt.h"

#include <QByteArray>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool PlataformaEnArgumentos(int argc, char** argv) {
  // The bound leaves out a trailing -platform with no value, as PlataformaNombrada does, so both
  // agree on where the name came from.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return true;
  }
  return false;
}

}  // namespace

ArranquePlataforma EligePlataforma(int& argc, char**& argv) {
  const QString nombrada = PlataformaNombrada(argc, argv);
  const PlataformaElegida elegida = PlataformaQueArranca(nombrada, QProcessEnvironment::systemEnvironment());
  ArranquePlataforma arranque;
  arranque.sinPantalla = elegida.plataforma.isEmpty();
  if (arranque.sinPantalla && !nombrada.trimmed().isEmpty()) {
    arranque.nombrada = true;
    const QString fuente = PlataformaEnArgumentos(argc, argv) ? QStringLiteral("-platform ") + nombrada
                                                              : QStringLiteral("QT_QPA_PLATFORM=") + nombrada;
    arranque.motivo =
        QStringLiteral("%1 names no platform that can start here (%2)").arg(fuente, elegida.motivo);
  } else if (arranque.sinPantalla) {
    arranque.motivo = elegida.motivo;
  }
  // The last -platform is the one Qt takes.
  static QByteArray plataforma;
  // argv will point into this static buffer, so it must be filled before its data pointer is
  // stored below.
  plataforma = arranque.sinPantalla ? QByteArray("offscreen") : elegida.plataforma.toLocal8Bit();
  static char opcion[] = "-platform";
  static std::vector<char*> argumentos;
  argumentos.assign(argv, argv + argc);
  argumentos.push_back(opcion);
  argumentos.push_back(plataforma.data());
  arranque.plataforma = QString::fromLocal8Bit(plataforma);
  argumentos.push_back(nullptr);
  // The closing null is not counted: one original argument gives four entries and argc 3.
  argc = static_cast<int>(argumentos.size()) - 1;
  argv = argumentos.data();
  return arranque;
}

void AvisaPlataforma(const char* programa, const ArranquePlataforma& arranque) {
  if (!arranque.nombrada) return;
  std::fprintf(stderr, "%s: %s; it runs headless\n", programa, arranque.motivo.toLocal8Bit().constData());
}
