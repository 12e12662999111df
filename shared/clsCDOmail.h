#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

// Sends one e-mail through an SMTP server (libcurl). The caller sets the message and
// server properties and calls Enviar_Email; the outcome is the result and exactly one of
// the signals Error or EnvioCompleto.
//
// Passwords never cross the network in clear: with authentication the connection must
// be TLS (STARTTLS, or TLS from the start on port 465) and the server's certificate is
// verified. Header texts that hold a line break are refused rather than sent, since they
// would let a caller's text add headers of its own.
class clsCDOmail final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(clsCDOmail)

 public:
  // Error numbers of the send, with the texts of the Error signal.
  static constexpr qint32 FalloConexion = static_cast<qint32>(0x80040213);
  static constexpr qint32 FalloUsuario = static_cast<qint32>(0x80040211);

  clsCDOmail() = default;

  QString servidor() const { return servidor_; }
  void servidor(const QString& v) { servidor_ = v; }
  QString para() const { return para_; }
  void para(const QString& v) { para_ = v; }
  QString CC() const { return cc_; }
  void CC(const QString& v) { cc_ = v; }
  QString CCO() const { return cco_; }
  void CCO(const QString& v) { cco_ = v; }
  QString ResponderA() const { return responderA_; }
  void ResponderA(const QString& v) { responderA_ = v; }
  QString de() const { return de_; }
  void de(const QString& v) { de_ = v; }
  QString Asunto() const { return asunto_; }
  void Asunto(const QString& v) { asunto_ = v; }
  QString Mensaje() const { return mensaje_; }
  void Mensaje(const QString& v) { mensaje_ = v; }
  QString MensajeHTML() const { return mensajeHTML_; }
  void MensajeHTML(const QString& v) { mensajeHTML_ = v; }
  // Attachment paths separated by ","; names of no existing file are skipped.
  QString Adjunto() const { return adjunto_; }
  void Adjunto(const QString& v) { adjunto_ = v; }
  // Any value that reads as a number; never set means the SMTP port 25.
  QVariant Puerto() const { return puerto_; }
  void Puerto(const QVariant& v) { puerto_ = v; }
  QString Usuario() const { return usuario_; }
  void Usuario(const QString& v) { usuario_ = v; }
  QString password() const { return password_; }
  void password(const QString& v) { password_ = v; }
  bool UseAuntentificacion() const { return useAutentificacion_; }
  void UseAuntentificacion(bool v) { useAutentificacion_ = v; }
  bool ssl() const { return ssl_; }
  void ssl(bool v) { ssl_ = v; }

  // True only when the server took the message.
  bool Enviar_Email();

  // Whether the machine has a network connection: some interface other than loopback is
  // up (a server on this machine needs none). Tests replace it; an empty one restores it.
  static void FijaCompruebaConexion(std::function<bool()> comprueba);
  // The certificate authorities that server certificates are checked against, instead of
  // the system's (a test's own authority); "" restores the system's.
  static void FijaCertificadosCA(const QString& fichero);

 signals:
  void Error(const QString& texto, qint32 numero);
  void EnvioCompleto();

 private:
  QString servidor_, para_, cc_, cco_, responderA_, de_, asunto_, mensaje_, mensajeHTML_, adjunto_;
  QVariant puerto_;
  QString usuario_, password_;
  bool useAutentificacion_ = false;
  bool ssl_ = false;
};
