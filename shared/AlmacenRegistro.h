#pragma once

#include <QtGlobal>
#include <QByteArray>
#include <QList>
#include <QString>

#include <map>

// The file behind the registry class: a tree of keys per root, each value kept as the
// registry keeps it (type and raw bytes: ANSI texts with their terminating zero, numbers
// as 4 bytes little-endian). The file is JSON, written whole through a temporary file and
// kept 0600 in a 0700 folder.
struct ValorRegistro {
  QString nombre;
  quint32 tipo = 0;
  QByteArray datos;
};

struct ClaveRegistro {
  QString nombre;
  // Subkeys by their upper-cased name: names compare without case, and enumerate in order.
  std::map<QString, ClaveRegistro> hijos;
  // Values in the order they were first written.
  QList<ValorRegistro> valores;

  ClaveRegistro* Hijo(const QString& nombre);
  ValorRegistro* Valor(const QString& nombre);
};

class AlmacenRegistro final {
 public:
  explicit AlmacenRegistro(QString ruta);

  // Reads the file; a missing file is an empty store. False when the file exists but cannot
  // be read or understood: the store is then not written over (see Guarda).
  bool Carga();
  // Writes the store back; false when it cannot (or when the load had failed).
  bool Guarda();

  // The key under a root at a path of names separated by "\", or nullptr when missing;
  // with crear, the missing keys are made on the way. An empty path is the root itself.
  // The classes root is the machine's Software\Classes key, as on the workstation.
  ClaveRegistro* Clave(quint32 raiz, const QString& ruta, bool crear = false);
  // Removes a key below its parent; false when it is missing or is a root.
  bool Borra(quint32 raiz, const QString& ruta);

  // Whether every name of a path is usable (no empty names between separators).
  static bool RutaValida(const QString& ruta);

  // A subtree in the file's format, for saving one key on its own.
  static QByteArray Serializa(const ClaveRegistro& clave);

 private:
  QString ruta_;
  bool cargado_ = false;
  std::map<quint32, ClaveRegistro> raices_;
};

// Holds the store's lock file for one read-modify-write.
class BloqueoRegistro final {
 public:
  explicit BloqueoRegistro(const QString& ruta);
  ~BloqueoRegistro();
  Q_DISABLE_COPY_MOVE(BloqueoRegistro)
  bool Tomado() const { return tomado_; }

 private:
  struct Impl;
  Impl* impl_;
  bool tomado_ = false;
};
