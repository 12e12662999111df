#pragma once

#include <QtGlobal>
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A symbolic link planted where a program writes (a log, a settings or secrets file),
// pointing out of the site: at a file of its own, world-readable with known content, or at
// nothing (a dangling link, through which a writer would create the file). Or, where a
// program appends, a hard link to such a file, or a file of that kind owned by another
// user (this needs root). Intacto() then tells whether the target is as it was (same
// content, mode and owner, or still missing) and the link still in place.
class EnlacePlantado final {
 public:
  enum class Clase { Simbolico, Colgante, Duro, Ajeno };
  EnlacePlantado(const QString& ruta, bool colgante, const QByteArray& contenido = "outside the site\n");
  EnlacePlantado(const QString& ruta, Clase clase, const QByteArray& contenido = "outside the site\n");
  ~EnlacePlantado();
  Q_DISABLE_COPY_MOVE(EnlacePlantado)

  bool Plantado() const { return plantado_; }
  bool Intacto(QString* motivo) const;
  QString Ruta() const { return ruta_; }
  QString Destino() const { return destino_; }

 private:
  QTemporaryDir fuera_;
  QString ruta_;
  QString destino_;
  Clase clase_;
  bool colgante_;
  bool plantado_ = false;
  QByteArray contenido_;
};

// This process's standard error while the object lives; Texto() reads what was written.
class CapturaErrores final {
 public:
  CapturaErrores();
  ~CapturaErrores();
  Q_DISABLE_COPY_MOVE(CapturaErrores)
  QString Texto() const;

 private:
  QTemporaryDir dir_;
  int copia_ = -1;
};
