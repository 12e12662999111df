#pragma once

#include <QString>

// The error and traffic logs (shared/Log.h) that cannot be opened or written (another
// user's file left by a run as root, a folder in the file's place, a full disk) are said on
// standard error, naming the program, the log, its path and why: once when its lines start
// to be lost, and once more, with their count, when a line goes in again; never at each line.

// At start, where debug.txt asks for the logs: each one that could not be written now is
// said, before any line is lost. Nothing is created.
void AvisaLogsAlArrancar();

// From the log writer: a line that did not go in, and why; a line that did.
void AnotaFalloLog(const QString& ruta, const QString& motivo);
void AnotaLogEscrito(const QString& ruta);
