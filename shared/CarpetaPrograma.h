#pragma once

#include <QString>

// Where the running program (or the card-encoding library) lives: marker files,
// cfg.xml, LANG.GLF and the logs are found there. The folder is that of the executable
// (/proc/self/exe), or of the shared object that holds this code when it is loaded as a
// library. Tests point it at a temporary site folder.

// The folder, without a trailing "/".
QString CarpetaPrograma();

// The program's file name without extension ("Habitalis_IFC").
QString NombrePrograma();

// A path inside the program folder.
QString RutaPrograma(const QString& nombre);

// Test and library seams; an empty text returns to the default.
void FijaCarpetaPrograma(const QString& carpeta);
void FijaNombrePrograma(const QString& nombre);
