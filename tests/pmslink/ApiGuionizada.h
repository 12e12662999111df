#pragma once

#include "pmslink/api/clsPrincipal.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The card-encoding API as the PMS link tests script it: every call is recorded with its
// arguments; the answer (status and the values the call leaves) comes from the script.
struct GuionApi {
  struct Llamada {
    QString operacion;   // "GuestCard", "ReadRoom" or "ReadCard"
    QStringList argumentos;  // every argument as text, in the call's order
  };
  std::vector<Llamada> llamadas;
  qint16 estado = 0;
  int hechas = 0;  // the cards the guest-card call says it made
  // Run inside the call with its arguments as text (for example to wait or to change them).
  std::function<void(QStringList&)> durante;
  int enCurso = 0;
  int maximoEnCurso = 0;
};

// Installs the scripted class as the one the link creates, for the life of the object.
class ApiGuionizada final {
 public:
  ApiGuionizada();
  ~ApiGuionizada();
  GuionApi guion;
};
