#pragma once

#include "cloudclient/ComandosNube.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class PeticionHttp;

// The single-request window's work, apart from its form: one cloud command at a time,
// progress by the second, answers with status 500 resent a bounded number of times, a
// time-out, and the outcome in ResultadoEnvio and Respuesta. The form (ui/VentanaApiVyn)
// shows it and calls AlFrente when it comes to the front.
class cm_ApiVyn final : public QObject {
  Q_OBJECT
 public:
  // conKeyRefresh: the interface program's window knows KEYREFRESH, the library's does
  // not. Reads the settings and credentials (the window's loading).
  explicit cm_ApiVyn(bool conKeyRefresh = true, QObject* padre = nullptr);
  ~cm_ApiVyn() override;
  Q_DISABLE_COPY_MOVE(cm_ApiVyn)

  static constexpr qint16 ReenviosMaximos = 3;

  void CargarDatos(const QString& ParmComando, const QString& ParmCadena = QString(), qint16 ParmTimeOut = 0,
                   bool ParmVisible = true);
  // The window came to the front: the first time, the request goes out and the clock runs.
  void AlFrente();
  // The cancel button.
  void Cancelar();

  bool ResultadoEnvio = false;
  QString Respuesta;

  bool Visible() const { return visible_; }
  bool Terminado() const { return terminado_; }
  QString Informacion() const { return informacion_; }
  int ProgresoValor() const { return progresoValor_; }
  int ProgresoMaximo() const { return progresoMaximo_; }
  QString Direccion() const { return direccion_; }
  // The time between progress steps; one second in the programs, shorter in tests.
  void FijaIntervalo(int milisegundos) { timer_.setInterval(milisegundos); }

 signals:
  void Progreso(int valor, int maximo);
  // The command has ended (answer, time-out or cancel).
  void Acabado();

 private:
  void PreparaComando();
  void EjecutaPeticion(const QString& endpoint, const QString& metodo, const QString& parametros);
  void Tick();
  void Acaba();

  bool conKeyRefresh_;
  AjustesNube ajustes_;
  QString base_;
  QString comando_;
  QString cadena_;
  qint16 timeOut_ = 0;
  bool visible_ = true;
  bool primeraVez_ = true;
  bool terminado_ = false;
  qint16 reenvios_ = 0;
  QDeadlineTimer plazo_;
  QString informacion_;
  QString direccion_;
  int progresoValor_ = 0;
  int progresoMaximo_ = 1;
  QTimer timer_;
  PeticionHttp* req_;
};
