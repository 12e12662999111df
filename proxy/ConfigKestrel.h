#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// The proxy's settings, all from Kestrel.xml, with the defaults that apply when the file
// or an element is missing.
struct ConfigKestrel {
  QString rutaConfig;  // where LoadConfig reads; the default is Kestrel.xml in the program folder
  int version = 1;
  QByteArray servidorPMS;  // empty: server mode
  int puertoPMS = 5070;
  int puertoGrb = 5071;
  int nivelPantalla = 9;
  int nivelFichero = 9;
  QString carpetaLog;
  bool autostart = false;
  QByteArray valorAutostart;  // as written in the file; null when it has no Autostart value
  bool ocultaVentana = false;
  bool iconoBandeja = false;
  bool ocultaAlCerrar = false;
  // Scrambled as held in the file; deciphered only when log shipping starts.
  QByteArray ftpServidor, ftpUsuario, ftpPassword;
  bool kaP2 = false;
  bool krP2 = false;
  QByteArray wskc = "ws";
  QByteArray wsDefecto;
  QMap<QByteArray, QByteArray> tablaKC;

  // Identity, read after the file.
  QString usuario = QStringLiteral("Kestrel");
  QString computador = QStringLiteral("KestrelSrv");
  QString host = QStringLiteral("KestrelHst");
  QString ip = QStringLiteral("127.0.0.1");

  ConfigKestrel();
  bool RutaPorKC() const { return wskc.compare("kc", Qt::CaseInsensitive) == 0; }
  bool ModoServidor() const { return servidorPMS.isEmpty(); }
};

// The one spelling of the file, in the program folder (the watchdog passes the same name).
QString RutaConfigPorDefecto();
// A path as given on the command line or in the file: "\" read as "/", a relative path
// taken from the program folder.
QString RutaDesdePrograma(const QString& ruta);

// "%d" of an attribute: 0 when missing or not beginning with a number.
int ReadIntAttribute(const char* texto);

// What reading the settings file found. Whatever fails, the settings keep their defaults;
// the program does not start on a file that it could not use.
struct LecturaConfig {
  bool ok = true;
  bool existe = true;
  QString motivo;  // why not, to follow the file's path: "does not exist", "is not well-formed XML at line 3: ..."
};

LecturaConfig LoadConfig(ConfigKestrel& c);
// Writes every setting to Kestrel.xml in the program folder (owner-only: it holds the
// FTP values), whole or not at all; false when the file cannot be written, with the reason
// in motivo. A symbolic link at its path is refused and named on standard error there and
// then: motivo stays empty, there is nothing more to say.
bool SaveConfig(const ConfigKestrel& c, QString* motivo = nullptr);
// Loads Kestrel.xml of the program folder, scrambles the three FTP values, saves. A file
// that is there but cannot be used is left as it is: false, with the reason in error
// (empty when a link was refused, already said).
bool EncryptFtpConfig(ConfigKestrel& c, QString* error = nullptr);
void GetLocalIPs(ConfigKestrel& c);
// The configuration summary, one line each.
QStringList LineasConfig(const ConfigKestrel& c);
