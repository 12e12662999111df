#include "lockdb/ClienteMySQL.h"

#include "lockdb/AjustesSitio.h"
#include "lockdb/Recordset.h"
#include "lockdb/TextoConexionMySQL.h"
#include "platform/Procesos.h"
#include "shared/CifradoScripts.h"
#include "shared/RtError.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

constexpr int kEsperaMaximaDefectoMs = 10 * 60 * 1000;

struct Cliente {
  QString programa = QStringLiteral("mysql");
  int esperaMaximaMs = kEsperaMaximaDefectoMs;
};

Cliente& ClienteActual() {
  static Cliente cliente;
  return cliente;
}

// A value of an option file, quoted, with its backslashes, quotes and line breaks escaped.
QString ValorOpcion(QString v) {
  v.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
  v.replace(QStringLiteral("\""), QStringLiteral("\\\""));
  v.replace(QStringLiteral("\n"), QStringLiteral("\\n"));
  v.replace(QStringLiteral("\r"), QStringLiteral("\\r"));
  return u'"' + v + u'"';
}

// Runs the mysql client on the site's lock database, fed by the file or the bytes the
// order carries. The password never reaches the command line: the client reads it from a
// file only this user can read, removed when the call ends.
void CorreCliente(OrdenExterna orden, bool comoRoot, const QString& origen) {
  const AjustesSitio& a = Ajustes();
  QTemporaryFile opciones(QDir::tempPath() + QStringLiteral("/habitalis-mysql-XXXXXX.cnf"));
  if (!opciones.open())
    throw RtError(ErroresBD::ProgramaExterno, QStringLiteral("Cannot create the client's options file"), origen);
  opciones.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const QString texto = QStringLiteral("[client]\nuser=") +
                        ValorOpcion(comoRoot ? QStringLiteral("root") : a.UsuarioMySQL) +
                        QStringLiteral("\npassword=") + ValorOpcion(comoRoot ? a.PasswordRoot : a.PasswordMySQL) +
                        QStringLiteral("\n");
  opciones.write(texto.toUtf8());
  opciones.flush();

  orden.programa = ClienteActual().programa;
  // The same server and port as the program's own connections, over TCP when a port is set.
  const DestinoMySQL destino = DestinoConexionMySQL(a.ServidorMySQL, a.PuertoMySQL);
  orden.argumentos = {QStringLiteral("--defaults-extra-file=") + opciones.fileName(), QStringLiteral("--batch")};
  if (!destino.host.isEmpty()) orden.argumentos << QStringLiteral("--host=") + destino.host;
  if (destino.Tcp())
    orden.argumentos << QStringLiteral("--port=") + QString::number(destino.puerto) << QStringLiteral("--protocol=TCP");
  orden.argumentos << QStringLiteral("--database=") + a.BaseMySQL;
  orden.limiteMs = ClienteActual().esperaMaximaMs;
  const ResultadoOrden r = ShellAndWait(orden);
  if (r.tiempoAgotado)
    throw RtError(ErroresBD::ProgramaExterno,
                  QStringLiteral("The mysql client did not finish within %1 ms and was stopped").arg(orden.limiteMs),
                  origen);
  if (r.codigoSalida != 0) {
    const QString salida = QString::fromLocal8Bit(r.salida).trimmed().left(300);
    throw RtError(ErroresBD::ProgramaExterno,
                  QStringLiteral("The mysql client (%1) ended with status %2: %3")
                      .arg(destino.Describe(), QString::number(r.codigoSalida), salida),
                  origen);
  }
}

}  // namespace

void FijaClienteMySQL(const QString& programa, int esperaMaximaMs) {
  ClienteActual().programa = programa.isEmpty() ? QStringLiteral("mysql") : programa;
  ClienteActual().esperaMaximaMs = esperaMaximaMs > 0 ? esperaMaximaMs : kEsperaMaximaDefectoMs;
}

void CorreScriptMySQL(const QString& fichero, bool comoRoot, const QString& origen) {
  if (!QFileInfo(fichero).isFile()) throw RtError(53, QStringLiteral("File not found: ") + fichero, origen);
  OrdenExterna orden;
  orden.entradaDesdeFichero = fichero;
  CorreCliente(std::move(orden), comoRoot, origen);
}

void CorreScriptCifradoMySQL(const QString& fichero, bool comoRoot, const QString& origen) {
  QFile f(fichero);
  if (!QFileInfo(fichero).isFile() || !f.open(QIODevice::ReadOnly))
    throw RtError(53, QStringLiteral("File not found: ") + fichero, origen);
  // The plain script exists only in this process's memory and in the pipe to the client,
  // and is wiped once the client has ended, whatever became of it.
  QByteArray plano = DescifraScript(f.readAll());
  struct Borra {
    QByteArray& b;
    ~Borra() { b.fill('\0'); }
  } borra{plano};
  OrdenExterna orden;
  orden.entrada = plano;
  CorreCliente(std::move(orden), comoRoot, origen);
}
