#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>

class ZR_DB;
struct RtError;

// The process's two databases: the lock-management database object BaseDatos (opened at
// every run of the initialisation, which keeps the open one while the settings name the
// same file or server) and the translations database BDIdiomas (LANG.GLF, an SQLite file
// beside the program or in its parent folder).

// The open database object, or nullptr before the first open and after CierraBD.
ZR_DB* BaseDatos();
// The same, raising RtError 91 (object not set) when there is none: the card operations
// report that as the lost database connection.
ZR_DB& BaseDatosActual();
// That error, in words naming the database ("The lock database /site/hotel.mdb is not
// open"), raised in the name of `origen`.
RtError BaseDatosNoAbierta(const QString& origen);

// Opens the lock database the settings file names: the SQLite file CarpetaBD +
// "hotel.mdb", or the MySQL server. True when it is open. The open BaseDatos stays when
// it is on the same file (same path, not replaced) or on the same server settings (its
// connections answering); its kept configuration reads are dropped. Otherwise a new
// BaseDatos is created. A missing file in file mode ends the interface program at once
// with the message "Database not found: " + path (the program's seam shows it; without one,
// a box titled "Error", on standard error while messages are off); the library only logs
// it and answers false.
bool Abre_BD_Hotel_Mdb_MYSQL(bool Exclusivo = false);
// Why the last Abre_BD_Hotel_Mdb_MYSQL of this apartment answered false, naming the file or
// the server and the engine's reason ("/site/hotel.mdb: not a database", "MariaDB at
// localhost:3312: connection refused (...)"); "" after one that opened.
QString MotivoFalloBD();
// Whether that failure comes back at every new try until a person mends it: Qt's MySQL
// driver is not installed, or the server refused the account or its database. A server
// that does not answer, or a file that is missing or unusable, may come back by itself.
bool FalloBDSinRemedio();
// Where the settings put the lock database, for a message: the file's path, or "MariaDB at "
// with the server and port.
QString LugarBD();

// Why the lock database cannot be written, as the text to show ("" when it can): in file
// mode the hotel.mdb file, then its folder, where SQLite makes its journal; in MySQL mode
// the server's grants are its own business and nothing is checked here. Never raises.
QString FalloEscrituraBD();

// Closes and releases BaseDatos; nothing when there is none. Never raises.
void CierraBD();

// Opens LANG.GLF (renaming an older LANG.BTV to it when only that exists) as BDIdiomas.
// A file that does not open (cut short, not a database) leaves BDIdiomas unset, silently,
// and MotivoFalloIdiomas says why; neither file, or a failed rename, raises. While the thread holds its file changes (a start that may yet fail),
// LANG.BTV is read where it lies and the rename waits with the other changes.
// The open BDIdiomas stays while the located file is the same file, unchanged (same
// path, device, inode, size and modification time, and no change committed to it by
// another connection); otherwise it is opened again.
void AbreBDIdiomas();
// A number that changes at every opening of BDIdiomas: what was read from it before is
// read again.
quint64 AperturaBDIdiomas();
// Why the last AbreBDIdiomas left BDIdiomas unset, naming the file ("/site/LANG.GLF: not a
// database"); "" after one that opened it.
QString MotivoFalloIdiomas();
QSqlDatabase BDIdiomas();
bool HayBDIdiomas();
void CierraBDIdiomas();

// Replaces a database file's former password by the current one. The SQLite files carry
// no password (their permissions protect them), so there is nothing to change.
void Cambia_Clave_BD(const QString& ruta, const QString& actual, const QString& anterior);

// The card-encoding library logs a missing database file instead of ending its host.
void FijaModoLibreria(bool libreria);
bool ModoLibreria();

// How the interface program says the message and ends at once when the database file is
// missing (the program and tests install their own; the default shows the box and ends the
// process with status 1).
void FijaSalidaInmediata(std::function<void(const QString& mensaje)> salida);
