#pragma once

#include <QtGlobal>
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A symbolic link planted where a program writes (a log, a settings or secrets file),
// pointing out of the site: at a file of its own, world-readable with known content, or at
// nothing (a dangling link, through which a writer would create the file). Intacto() then
// tells whether the target is as it was (same content and mode, or still missing) and the
// link still in place.
class EnlacePlantado final {
 public:
  EnlacePlantado(const QString& ruta, bool colgante, const QByteArray& contenido = "outside the site\n");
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
