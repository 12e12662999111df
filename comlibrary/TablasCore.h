#pragma once

#include "comlibrary/ProgresoCore.h"

#include <QString>
#include <QtGlobal>

// The encoder service keeps its own core tables and database users in the site's lock
// database. Before the library sets up the service's company it makes sure they exist,
// from SQL scripts that lie enciphered beside the library (the program folder).

// The users table (the sign that the core tables exist) and the script files of a
// service generation (VersionQTL).
struct FicherosCore {
  QString tablaUsuarios;
  QString scriptTablas;    // file name in the program folder
  QString scriptUsuarios;  // file name in the program folder
};
FicherosCore FicherosCorePorVersion(qint16 version);

// When the users table of the site's generation cannot be read: runs the core-table script
// as administrator with a progress window, converts the lock database to utf8 and marks
// the company to be pushed again (actualizado_core = 0). When the user cancels, the users
// table is dropped, the databases are closed (CierraTodo) and RtError 18 is raised, so that
// the request that started the task fails; the host goes on.
void CreaTablasCore();
// Runs the users script of the site's generation as administrator.
void CreaUsuariosCore();
// MySQL only: every table (but FEDERATED ones) and every text column of the lock database
// to utf8 with utf8_unicode_ci. Errors are shown ("Error n: desc") and the next step runs.
void ConvierteColacionUtf8();

// Installs into the encoder service's company set-up the creation above (CreaTablasCore,
// then CreaUsuariosCore) on the calling thread, with progress windows made by the
// factory (windowless when it is empty).
void InstalaTablasCore(FabricaProgresoCore fabrica);
