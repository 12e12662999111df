#pragma once

#include <QtGlobal>
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

#include <vector>

// A PMS on loopback for tests and benchmarks: connects to the interface program, sends
// raw bytes or framed records, and collects the framed records it receives (a record may
// arrive split over reads or several in one read), each with its arrival time.
class ClientePMS final {
 public:
  struct Recibido {
    QString cuerpo;     // the text between STX and ETX, one character per byte
    qint64 milisegundos;  // since the client was created
  };

  ClientePMS();
  ~ClientePMS();
  Q_DISABLE_COPY_MOVE(ClientePMS)

  bool Conecta(quint16 puerto, int milisegundos = 5000);
  void EnviaBytes(const QByteArray& bytes);
  // Frames the body (STX body ETX) and sends it.
  void Envia(const QString& cuerpo);
  void Cierra();

  // Waits (handling events) until n records in all have arrived; false on time-out.
  bool EsperaRegistros(int n, int milisegundos = 5000);
  // Sends one record and waits for the answers it should bring; returns the bodies that
  // arrived since (a time-out is a test failure naming the record).
  QStringList Pide(const QString& cuerpo, int respuestas = 1, int milisegundos = 20000);
  // Waits until the program closes the connection.
  bool EsperaCierre(int milisegundos = 5000);
  bool Conectado() const;

  const std::vector<Recibido>& Recibidos() const { return recibidos_; }
  QStringList Cuerpos() const;
  // Bytes received outside any whole STX ... ETX frame (unframed answers, and a record cut
  // short by the next STX).
  QByteArray SinMarco() const { return sinMarco_; }
  qint64 Transcurrido() const { return reloj_.elapsed(); }

 private:
  void Lee();

  QTcpSocket socket_;
  QElapsedTimer reloj_;
  QByteArray pendiente_;
  bool enRegistro_ = false;
  QByteArray sinMarco_;
  std::vector<Recibido> recibidos_;
};

// A TCP port that nothing listens on right now.
quint16 PuertoLibre();
