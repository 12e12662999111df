#pragma once

// --help and --version, which every program answers the same way: on standard output,
// before anything starts (no window, no socket, no watch cycle, no second-copy check).
// True when one of them (or -h, -v) is among the arguments; the program then ends with
// status 0. Every other argument is left to the program and to Qt.
bool AtiendeAyudaVersion(int argc, char** argv, const char* programa, const char* version, const char* uso);
