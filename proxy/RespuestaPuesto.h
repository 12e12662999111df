#pragma once

#include <QByteArray>
#include <QString>

// A workstation's answer is one STX…ETX record, whatever reads it comes in. It is whole at
// its ETX; anything else that comes first breaks it: bytes before its STX, a second STX
// before its ETX, a record longer than the bound, or the end of the connection. Bytes after
// the ETX are not part of it.
class RespuestaPuesto final {
 public:
  enum class Estado { Incompleta, Completa, Rota };
  // The same bound as the records of a PMS link.
  static constexpr qsizetype kLimite = 32 * 1024;

  explicit RespuestaPuesto(qsizetype limite = kLimite) : limite_(limite) {}

  // One read; once whole or broken, further reads change nothing.
  Estado Anade(const char* datos, qsizetype largo);
  // The workstation closed the connection (or it failed).
  Estado Cierra();
  // The wait ran out.
  Estado Vence();

  Estado Actual() const { return estado_; }
  bool Vacia() const { return recibidos_ == 0; }
  // The record, STX and ETX included, once whole.
  const QByteArray& Registro() const { return registro_; }
  // Bytes that came (all of them, even beyond what is kept), and the first ones for the log.
  qint64 Recibidos() const { return recibidos_; }
  QByteArray Principio() const { return registro_.left(kPrincipio); }
  // Why it is broken.
  QString Motivo() const { return motivo_; }

 private:
  static constexpr qsizetype kPrincipio = 1023;
  Estado Rompe(const QString& motivo);

  qsizetype limite_;
  Estado estado_ = Estado::Incompleta;
  QByteArray registro_;
  qint64 recibidos_ = 0;
  QString motivo_;
};
