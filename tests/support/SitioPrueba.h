#pragma once

#include "shared/CajaMensaje.h"

#include <QtGlobal>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>

// A temporary program folder for one test: the program folder, the program name, the
// clock, the program state and the message sink all point at test values, and are put
// back when the object ends.
class SitioPrueba {
 public:
  explicit SitioPrueba(const QString& nombrePrograma = QStringLiteral("Habitalis_IFC"));
  ~SitioPrueba();
  Q_DISABLE_COPY_MOVE(SitioPrueba)

  QString Carpeta() const;
  QString Ruta(const QString& nombre) const;

  // Creates (or removes) a marker file such as debug.txt.
  void PonMarca(const QString& nombre);
  void QuitaMarca(const QString& nombre);

  QByteArray Lee(const QString& nombre) const;
  void Escribe(const QString& nombre, const QByteArray& contenido) const;
  // Replaces a text of the file by another of the same length, in place, and puts the
  // file's time stamps back as they were: only its bytes tell the edit. False when the file
  // lacks the text or the two differ in length.
  bool EditaSinHuella(const QString& nombre, const QByteArray& antes, const QByteArray& despues) const;

 private:
  QTemporaryDir dir_;
};

// Message boxes for tests: records every box and answers from a script (the box's
// default answer when the script is empty).
class CajasGuionizadas final : public SumideroMensajes {
 public:
  struct Caja {
    QString texto;
    int estilo;
    QString titulo;
  };

  CajasGuionizadas();
  ~CajasGuionizadas() override;

  int Muestra(const QString& texto, int estilo, const QString& titulo) override;
  bool RespondePersona() const override { return respondePersona; }

  // Without scripted answers a box gets its default button; respondePersona says whether
  // the script stands for a person at the desk or for a program with no display.
  bool respondePersona = true;
  std::deque<int> respuestas;
  std::vector<Caja> mostradas;
};

// A value of the environment, or the default when unset.
QString VariableEntorno(const char* nombre, const QString& porDefecto = QString());
