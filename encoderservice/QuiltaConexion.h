#pragma once

#include "shared/CadenaHex.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QTcpSocket;

// The link to the encoder service: carries one task text to the service and brings back
// its reply. Every message (the task, each step of the Mifare-format sequence, the resend)
// has its own TCP connection: the client value goes out, the server value comes back, the
// connection key is the SHA-256 of both and the company's static key, and the message and
// its reply travel XOR-ed with that key, Base64-encoded between STX and ETX. The window
// shows progress and a Cancel button; this core runs the exchange with or without it.
class QuiltaConexion final : public QObject {
  Q_OBJECT

 public:
  // Loads the link: a fresh client value and the company's static key.
  QuiltaConexion();
  ~QuiltaConexion() override;
  Q_DISABLE_COPY_MOVE(QuiltaConexion)

  // The task for the next exchange. An empty name is the connection test "PRUEBA"; empty
  // address, port 0 and time-out 0 take the settings row's quiltaip, QuiltaPuerto and
  // quiltatimeout (seconds).
  void CargarDatos(const QString& ParmComando, const QString& ParmCadena = QString(),
                   const QString& ParmIP = QString(), qint64 ParmPuerto = 0, qint64 ParmTimeOut = 0,
                   bool ParmVisible = true);
  // Runs the exchange (what showing the window does) and returns when it has ended.
  void Ejecuta();
  // The Cancel button: the exchange running now stops at its next wait, sends nothing more
  // and fails with an empty reply.
  void Cancela();

  bool ResultadoEnvio = false;
  CadenaHex Respuesta;
  // Why the last exchange failed, for the error log (the connection, the handshake, the
  // wait for the reply, the service's own error code); empty after a success.
  QString Motivo() const { return motivo_; }

  QString NombreTarea() const { return nombre_; }
  bool Visible() const { return visible_; }
  // The language text of the progress line.
  int TextoProgreso() const { return textoProgreso_; }
  // The largest reply the link accepts; anything longer ends the exchange as a failure.
  static constexpr qsizetype MaxRespuesta = 1 << 20;

 signals:
  // Progress: task attempt (of 3) and format step (of 4).
  void Progreso(int intento, int pasoFormato);

 private:
  bool Mensaje(const QByteArray& texto, bool protegido);
  bool Conecta();
  bool EsperaRespuesta();
  bool EsperaMientras(const std::function<bool()>& seguir);
  void Pausa(int milisegundos);
  bool PruebaExito(const QString& respuesta) const;
  bool TienePruebaExito() const;
  bool SecuenciaFormato();
  void Falla(const QString& motivo) { motivo_ = motivo; }
  QString Destino() const;

  QString nombre_;
  QByteArray tarea_;
  QString ip_;
  qint64 puerto_ = 0;
  qint64 segundos_ = 0;
  bool visible_ = true;
  int textoProgreso_ = 0;
  bool cancelado_ = false;
  bool enCurso_ = false;
  bool respuestaLarga_ = false;
  QString motivo_;

  QByteArray valorCliente_;
  QByteArray valorServidor_;
  QByteArray claveEstatica_;
  QByteArray claveConexion_;
  QByteArray recibido_;
  QTcpSocket* socket_ = nullptr;
};

// The task text as it travels: one byte per character of the ANSI code page.
QByteArray BytesTarea(const QString& texto);

// Test seam: each new link takes its client value from this function, so that a test can
// check the handshake against values worked out elsewhere; an empty function restores the
// cryptographic generator.
void FijaGeneradorValorCliente(std::function<QByteArray()> generador);
