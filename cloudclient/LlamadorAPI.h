#pragma once

#include "cloudclient/JNode.h"

#include <QDateTime>
#include <QObject>
#include <QString>

class PeticionHttp;

// One asynchronous request to the cloud platform: the caller fills in the address, method,
// body and command, starts it, and reads the flags, status, answer text and the answer
// parsed as a node while the event loop runs. It knows nothing of commands or credentials.
class LlamadorAPI final : public QObject {
  Q_OBJECT
 public:
  explicit LlamadorAPI(QObject* padre = nullptr);
  ~LlamadorAPI() override;
  Q_DISABLE_COPY_MOVE(LlamadorAPI)

  // Starts or restarts the request with the fields as they stand.
  void Empezar(qint16 Contador);
  // Stops a request still running and leaves it failed with the transport time-out's
  // "Error: " text (for an owner that stops waiting).
  void Detener();

  qint16 Contador = 0;
  QString URLApi;
  QString Metodo;
  QString Params;
  QString Comando;
  qint32 Status = 0;
  QString StatusText;
  JNodePtr RespuestaJNode = JNode::Nuevo();

  bool Funcionando() const { return funcionando_; }
  bool Finalizado() const { return finalizado_; }
  bool Erroneo() const { return erroneo_; }
  QString Respuesta() const { return respuesta_; }
  QDateTime HoraIniciado() const { return horaIniciado_; }
  QDateTime HoraAcabado() const { return horaAcabado_; }

 signals:
  // An attempt has ended (finished or failed).
  void Terminado();

 private:
  void Envia();
  void AlResponder(int status, const QString& texto, const QByteArray& cuerpo);
  void AlFallar(int numero, const QString& descripcion);

  PeticionHttp* peticion_;
  bool funcionando_ = false;
  bool finalizado_ = false;
  bool erroneo_ = false;
  QString respuesta_;
  QDateTime horaIniciado_;
  QDateTime horaAcabado_;
};
