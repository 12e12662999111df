#pragma once

#include <QString>

class ProgramaIFC;

// Faults of a site that only a person can mend, made for the real program.

// Makes the file unreadable for the program, as a file that root made is for the service
// account: mode 000 and, since the tests run as root (whom the mode does not stop), the
// program started without the capabilities that pass over it. False when it cannot.
bool SinLectura(ProgramaIFC& programa, const QString& ruta);

// Hides Qt's MySQL driver from the program in the folder, as on a machine without its
// package: a qt.conf beside the program names a plugin folder that holds every plugin of
// this machine's Qt but that one. False when it cannot.
bool SinControladorMySQL(const QString& carpeta);
