#pragma once

#include <QtGlobal>
#include <QString>

// Makes a file or folder unwritable for this process while the object lives, root
// included: the tests run as root, whom the permission bits do not stop, so the file
// system's immutable attribute is set when the process may set it, and otherwise the write
// bits are taken away. Both are undone at the end. A test skips when neither works.
class SoloLectura final {
 public:
  explicit SoloLectura(const QString& ruta);
  ~SoloLectura();
  Q_DISABLE_COPY_MOVE(SoloLectura)

  // Whether the path now refuses writes; else Motivo() says why it could not be made so.
  bool Aplicado() const { return modo_ != Modo::Ninguno; }
  QString Motivo() const { return motivo_; }
  // Whether it is the immutable attribute that refuses them (else the write bits).
  bool PorAtributo() const { return modo_ == Modo::Inmutable; }

 private:
  enum class Modo { Ninguno, Inmutable, Permisos };
  QString ruta_;
  Modo modo_ = Modo::Ninguno;
  unsigned permisos_ = 0;
  QString motivo_;
};
