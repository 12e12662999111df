/*
 * Sorts command-line words before and after Qt sees them. One pass answers the help and version
 * options, another separates plain words from Qt's options by two fixed name lists, and the last
 * reports leftover words on standard error.
 */
#include "shared/OpcionesPrograma.h"

#include <QString>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

bool AtiendeAyudaVersion(int argc, char** argv, const char* programa, const char* version, const char* uso) {
  // The first match decides: "--version --help" prints the version only. Index 0, the program's
  // own name, is skipped.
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

namespace {

// Qt's own command-line options (of the core, GUI and widget applications and of its X
// platform), without the leading "-" or "--": those that take the next word as their value,
// then those that take none.
constexpr const char* kOpcionesQtConValor[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowtitle",
    "qwindowicon", "session", "style", "stylesheet", "display", "geometry", "title", "name", "icon",
    "visual", "ncols", "cmap", "im", "qmljsdebugger"};
constexpr const char* kOpcionesQtSinValor[] = {"reverse", "widgetcount", "testability", "nograb", "dograb", "sync"};

bool Entre(const char* nombre, const auto& lista) {
  for (const char* o : lista)
    if (std::strcmp(nombre, o) == 0) return true;
  return false;
}

}  // namespace

std::optional<QStringList> ArgumentosAjenos(int argc, char** argv) {
  QStringList ajenos;
  for (int i = 1; i < argc; ++i) {
    const char* palabra = argv[i];
    // An empty word or a lone "-" counts as a plain word, not as an option.
    if (palabra[0] != '-' || palabra[1] == '\0') {
      ajenos << QString::fromLocal8Bit(palabra);
      continue;
    }
    // One or two dashes are dropped and the name ends at "=", so "-style=fusion" and "--style"
    // both look up "style". A bare "--" leaves an empty name, which is in neither list.
    std::string nombre(palabra + (palabra[1] == '-' ? 2 : 1));
    const bool conIgual = nombre.find('=') != std::string::npos;
    nombre = nombre.substr(0, nombre.find('='));
    if (Entre(nombre.c_str(), kOpcionesQtConValor)) {
      // Without "=", the next word is the value and is skipped: "-style fusion x" leaves only "x".
      if (!conIgual) ++i;
    } else if (!Entre(nombre.c_str(), kOpcionesQtSinValor) || conIgual) {
      // An option that takes no value but has one, such as "-reverse=1", is as undecided as an
      // unknown name, and the words gathered so far are dropped.
      return std::nullopt;
    }
  }
  return ajenos;
}

bool ArgumentosDesconocidos(const QStringList& argumentos, const char* programa, const char* uso) {
  for (const QString& argumento : argumentos)
    std::fprintf(stderr, "%s: unknown argument '%s'\n", programa, argumento.toLocal8Bit().constData());
  if (argumentos.isEmpty()) return false;
  std::fputs(uso, stderr);
  return true;
}
