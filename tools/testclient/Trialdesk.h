#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// What the test client's window does, without the window: the two sockets (sokPrin
// listens in server mode for one peer, sokTrab carries the data in both modes), the
// buttons' records, the traffic log and the 100 ms poll that shows the socket states,
// reads what arrived and answers an LA when asked to.
class Trialdesk final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(Trialdesk)

 public:
  // The socket states as the window names them (0 to 9).
  enum Estado { Cerrado, Abierto, Escuchando, ConexionPendiente, ResolviendoHost, HostEncontrado,
                Conectando, Conectado, CerrandoConexion, ConError };

  Trialdesk();
  ~Trialdesk() override;

  // The texts and choices of the window; the window keeps them in step.
  QString txtHost;
  QString txtPort = QStringLiteral("1028");
  QString txtTarjetas[3];
  QString txtTrama;
  bool modoServidor = false;
  bool respuestaAutomaticaLA = false;  // Check1

  // Load of the window: empties the log, puts the own address in the host and the card
  // hosts, the port 1028 and builds the burst list.
  void Carga();

  // The buttons.
  void ConectaOEscucha();   // Connect/Listen
  void Desconecta();        // Disconnect
  void Limpia();            // Clean
  void LinkStart();
  void LinkAlive();
  void LinkEnd();
  void KRFias(int n);       // 1 to 3
  void KeyDelete();
  void ReadGuestCard();
  void ReadCard();
  void ZRHUCard(int n);     // 1 to 3
  void ZRH3Write();
  void ZRL3Read();
  void EnviaMultiple();
  void EnviaCadena();       // Send string

  // The poll of Timer1 (every 100 ms).
  void Sondeo();

  const QString& txtLog() const { return log_; }
  QString Label1() const { return estado_; }
  QString Label3() const { return error_; }
  bool EnviadoPorMi() const { return enviadoPorMi_; }
  Estado EstadoTrab() const;
  Estado EstadoPrin() const;
  quint16 PuertoEscucha() const { return sokPrin_.serverPort(); }

  static QString NombreEstado(int estado);
  // The machine's own address, as the socket control gave it: the first IPv4 address
  // that is not loopback, else 127.0.0.1.
  static QString IPLocal();

 signals:
  void LogCambiado();
  void EstadoCambiado();

 private:
  void EnviaTrama(const QString& registro);
  void Anade_Log(const QString& texto);
  void Anade_Log_FI(const QString& texto) { Anade_Log(QStringLiteral("--> ") + texto); }
  void Anade_Log_ZR(const QString& texto) { Anade_Log(QStringLiteral("<-- ") + texto); }
  void EnviaRegistro(const QString& registro);
  void TomaTrab(QTcpSocket* socket);

  QTcpServer sokPrin_;
  QTcpSocket* sokTrab_;
  QTimer timer1_;
  QStringList tramas_;
  QString log_;
  QString estado_;
  QString error_;
  bool enviadoPorMi_ = false;
  bool trabEnError_ = false;
  bool pareCerro_ = false;
};
