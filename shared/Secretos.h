#pragma once

#include <QString>

#include <span>

// The installation's secrets: every key or password that the system would otherwise
// carry as a literal is a setting of secrets.xml in the program folder (the settings
// file format: element "Habitalis", one child per secret), readable by its owner only.
// The file is created on first use with every default of the table in Secretos.cpp,
// and a secret missing from it is written back with its default, so an installation
// changes a value by editing the file and keeps it across updates.

// The value of a secret. A request (AmbitoPeticion) reads the file once, at its first
// secret, and every secret it asks for comes from that reading; outside a request the file
// is read at every call. A name missing from the table, or a file that cannot be read or
// parsed (it is then left untouched), raises RtError.
QString Secreto(const QString& nombre);

struct SecretoPorDefecto {
  const char* nombre;
  const char* valor;
};

// The table itself, in file order.
std::span<const SecretoPorDefecto> TablaSecretos();

// Where the secrets live.
QString RutaSecretos();

// How many times this apartment has read the file.
quint64 LecturasSecretos();
