#pragma once

#include <QHash>
#include <QString>

// The MySQL connect text of the settings; a value holding ";" or braces is written in
// braces so that it cannot add or change a key.
QString TextoConexionMySQL(const QString& servidor, const QString& puerto, const QString& base,
                           const QString& usuario, const QString& password);
// The keys and values of a connect text (keys lower case, blanks around them dropped).
QHash<QString, QString> LeeTextoConexion(const QString& texto);

// Where a connection to the server goes. With a port, always TCP to that port: the client
// library would take "localhost" for its local socket and never try the port, and reach
// whatever server owns that socket, so "localhost" (or no server at all) becomes the
// loopback address. Without a port, the server as named and the client's default.
struct DestinoMySQL {
  QString servidor;  // as the settings name it
  QString host;      // as the client is given it
  int puerto = 0;    // 0: the client's default (the local socket for "localhost")
  bool Tcp() const { return puerto > 0; }
  // What was tried, for a failure text: "TCP 127.0.0.1:3312 for server localhost".
  QString Describe() const;
};
DestinoMySQL DestinoConexionMySQL(const QString& servidor, const QString& puerto);
