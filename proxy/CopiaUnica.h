#pragma once

#include <QString>

// One proxy per settings file: two copies on the same settings would fight over the same
// PMS port or link and write the same daily log. The first copy holds a lock on the
// settings file (on its folder when the file is missing) for as long as it runs.
struct CopiaUnica {
  bool tomada = false;
  qint64 otroPid = 0;  // the copy that holds it, when it can be told (0 otherwise)
  QString ruta;        // what was locked
};

// Takes the lock for the life of the process. Not taken only when another process holds
// it; a file that cannot be opened at all leaves nothing to share and counts as taken.
CopiaUnica TomaCopiaUnica(const QString& rutaConfig);
