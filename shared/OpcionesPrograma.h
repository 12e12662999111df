#pragma once

#include <QStringList>

#include <optional>

// --help and --version, which every program answers the same way: on standard output,
// before anything starts (no window, no socket, no watch cycle, no second-copy check).
// True when one of them (or -h, -v) is among the arguments; the program then ends with
// status 0. Every other argument is left to the program and to Qt.
bool AtiendeAyudaVersion(int argc, char** argv, const char* programa, const char* version, const char* uso);

// The exit status of a program started with an argument it does not know.
inline constexpr int kSalidaUso = 64;

// For the programs that take no argument of their own, once the window runtime has taken
// its options (-platform offscreen and the like) out of the command line: true when any
// argument is left; each is then named, with the usage, on standard error, and the program
// ends with kSalidaUso before it writes or starts anything.
bool ArgumentosDesconocidos(const QStringList& argumentos, const char* programa, const char* uso);

// The same, asked of the command line before the window runtime starts (which already makes
// folders, such as the runtime folder, on its way): the words that are surely no option of
// Qt's (nor the value of one), or nullopt when a word looks like an option that this list of
// Qt's does not know, and only Qt can tell.
std::optional<QStringList> ArgumentosAjenos(int argc, char** argv);
