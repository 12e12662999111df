#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real FTP server on loopback for the log-shipping tests: Debian's pyftpdlib run by the
// system Python, one user whose login folder is a temporary folder.
class ServidorFTP final {
 public:
  static constexpr char kUsuario[] = "kestrel";
  static constexpr char kPassword[] = "pw-loopback-only";

  ServidorFTP();
  ~ServidorFTP();
  // False (with the reason) when the server cannot be started here.
  bool Arranca(QString* motivo);
  quint16 Puerto() const { return puerto_; }
  QString Carpeta() const { return home_.path(); }

 private:
  QTemporaryDir home_;
  QProcess proceso_;
  quint16 puerto_ = 0;
};

// The entries of a zip and the content of one, read by Python's zipfile (not by our
// writer's library): "name=<base64 of the content>" per entry, or the error text.
QString LeeZipConPython(const QString& zip);
