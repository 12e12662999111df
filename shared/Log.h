#pragma once

#include <QString>

struct RtError;

// The three diagnostic logs of the program folder, written only while the marker file
// debug.txt lies there: the monthly error log <program><yymm>_log.log (error and trace
// lines) and the monthly traffic log <program>_<yymm>_datos.log. Logging is best effort:
// a log that cannot be written never raises and never hides the error being logged. Each
// entry is one line whatever it quotes: control characters are written escaped
// (EscapaControles).

// Keeps the last error (number, description, procedure) in the program state, whether
// or not logging is on, then appends an error line, unless the error says the log holds
// it already (RtError::Dicho). Without an error, number 0 and an empty description are
// written.
void GrabaError(const QString& procedimiento, const RtError& error, const QString& texto = QString());
void GrabaError(const QString& procedimiento, const QString& texto = QString());

// Appends a pipe-separated trace line: YYMMDD hhnnss|program|origin|number|description|text.
void GrabaLog(const QString& origen, const QString& texto, const RtError* error = nullptr);

// Appends a traffic line: date, procedure, number, description, index, code, data.
void GrabaLogDatos(const QString& procedimiento, const QString& codigo, const QString& datos,
                   const QString& indice, const RtError* error = nullptr);

// The names the next write would use (recomputed from the clock at every write).
QString FicheroLog();
QString FicheroLogDatos();

// Whether debug.txt lies in the program folder now.
bool LogActivo();
