#pragma once

#include <QString>

struct ConfigKestrel;

// The log folder (DbgPath) at start. The daily log is where the proxy names the answers
// that did not reach the PMS, so a folder it could not write in would lose them without a
// word: such a folder is refused before anything starts. A folder that is only missing, in
// one the proxy may write in, is made (owner-only, like the files it will hold).
struct CarpetaLogKestrel {
  bool ok = true;
  bool creada = false;
  QString ruta;    // the folder meant, from the program folder when relative; empty: no daily log
  QString motivo;  // why not, to follow the settings file's path: "has DbgPath path=...: ..."
};

CarpetaLogKestrel PreparaCarpetaLog(const ConfigKestrel& c);
