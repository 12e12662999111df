#include "shared/OpcionesPrograma.h"

#include <cstdio>
#include <string_view>

bool AtiendeAyudaVersion(int argc, char** argv, const char* programa, const char* version, const char* uso) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view opcion(argv[i]);
    if (opcion == "--help" || opcion == "-h") {
      std::fputs(uso, stdout);
      return true;
    }
    if (opcion == "--version" || opcion == "-v") {
      std::printf("%s %s\n", programa, version);
      return true;
    }
  }
  return false;
}

bool ArgumentosDesconocidos(const QStringList& argumentos, const char* programa, const char* uso) {
  for (const QString& argumento : argumentos)
    std::fprintf(stderr, "%s: unknown argument '%s'\n", programa, argumento.toLocal8Bit().constData());
  if (argumentos.isEmpty()) return false;
  std::fputs(uso, stderr);
  return true;
}
