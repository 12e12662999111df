#pragma once

#include "pmslink/records/Cola.h"
#include "pmslink/records/CortadorRegistros.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <memory>
#include <vector>

class QTcpSocket;

// The intervals of the link, in milliseconds; tests pass short ones.
struct IntervalosLink {
  int local = 20;            // one request per idle slot is taken up
  int devolver = 200;        // one queued record per connected slot is sent
  int esperaAceptar = 2000;  // between a connection request and its accept
  int esperaCierre = 2000;   // between a close (peer, LE, error) and the socket's release
  int esperaEscucha = 2000;  // before the listener accepts again after it failed
  int gracia = 500;          // how long a record may wait for its ETX
  int esperaSalida = 2000;   // the orderly shut-down's one wait for the PMS to read LE and leave
};

// How much one connection may have waiting: records to send (with the bytes its socket
// still holds for the peer) and request bodies to process. Every record counts, an empty
// one too, so a flood of empty frames is bounded as well. Far above what a PMS that waits
// for its answers ever has queued; a peer beyond a bound is cut off.
struct LimitesLink {
  qint32 registrosEnvio = 1000;
  qint64 caracteresEnvio = 1024 * 1024;
  qint32 registrosRecibidos = 1000;
  qint64 caracteresRecibidos = 1024 * 1024;
};

// The program's main window, never shown: the PMS listener, the connection slots with
// their queues and flags, and the two work timers. Link records are answered at once;
// requests are handed to ProcesaRecibidos one at a time for the whole program, since
// every card operation shares the card-field array, the database object and the encoder;
// queued records leave at one per slot per Devolver tick. Waits that follow socket events
// are deferred steps, so no handler sits waiting inside itself.
class slForm final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(slForm)

 public:
  explicit slForm(const IntervalosLink& intervalos = {}, QObject* padre = nullptr);
  ~slForm() override;

  // Starts listening on the port (0 picks a free one); false with the reason when it cannot.
  bool Escucha(quint16 puerto, QString* motivo = nullptr);
  const IntervalosLink& Intervalos() const { return intervalos_; }
  const LimitesLink& Limites() const { return limites_; }
  void FijaLimites(const LimitesLink& limites) { limites_ = limites; }
  quint16 Puerto() const;
  bool Escuchando() const;
  void CierraEscucha();

  qint16 NumeroSlots() const;
  // The socket state number of a slot: 0 closed, 7 connected, 8 the peer closed, 9 error...
  int EstadoSocket(qint16 slot) const;
  bool HayParaDevolver(qint16 slot) const;
  Cola& ColasEnvio(qint16 slot);
  Cola& ColasRecibidos(qint16 slot);
  bool LinkIniciado(qint16 slot) const;
  bool CerrarPendiente(qint16 slot) const;
  bool Ocupado(qint16 slot) const;

  // Sends the text when the slot is connected and the text is not empty, then empties it.
  void EnviaDatosSokRecibe(QString& datos, qint16 slot);
  // Closes the slot's socket now; what was queued for the peer goes with it, each answer
  // among it named in the logs as dropped (motivo says why).
  void CierraSlot(qint16 slot, const QString& motivo = QStringLiteral("the peer has left"));

  // The farewell of the orderly shut-down: no request is taken up any more, and every
  // connected PMS gets the answers to the requests it has queued, what is queued for it and
  // then LE, at once rather than at the link's pace, so the shut-down does not grow with
  // the queues or the number of slots.
  void Despide();
  // Whether any slot still has a PMS connected.
  bool HayConectados() const;

  // Turns one request body of a slot into exactly one answer on the slot's send queue.
  void ProcesaRecibidos(const QString& cuerpo, qint16 slot);

  // True while a request is being processed anywhere in the program.
  static bool PeticionEnCurso();

  static QString NombreEstado(int estado);

 private:
  struct Slot;

  Slot& S(qint16 slot) const;
  qint16 BuscaSlotRecibe();
  qint16 CreaSlot();
  void sokPrin_ConnectionRequest();
  void sokPrin_Error(QAbstractSocket::SocketError error);
  void AceptaEn(qint16 slot);
  void sokRecibe_DataArrival(qint16 slot);
  void sokRecibe_Close(qint16 slot);
  void sokRecibe_Error(qint16 slot, QAbstractSocket::SocketError error);
  void Gracia_Timer(qint16 slot);
  void EnrutaRegistro(qint16 slot, const QString& cuerpo);
  void ProgramaCierre(qint16 slot);
  void CompruebaLimites(qint16 slot);
  void ExpulsaPar(qint16 slot, const QString& motivo);
  // Whether the peer has closed its end, seen in the socket before Qt tells it.
  bool ParSeFue(qint16 slot) const;
  // Takes the record that leaves the send queue off the answers still to deliver.
  void Entregada(qint16 slot, const QString& registro);
  // An answer that will never reach its peer, named in the traffic and the error log.
  void NombraNoEntregada(qint16 slot, const QString& motivo, const QString& descripcion);
  void tmrLocal_Timer();
  void tmrEnlaces_Timer();
  void tmrDevolver_Timer();

  IntervalosLink intervalos_;
  LimitesLink limites_;
  QTcpServer sokPrin_;
  std::vector<std::unique_ptr<Slot>> sokRecibe_;
  QTimer tmrLocal_;
  QTimer tmrEnlaces_;
  QTimer tmrDevolver_;
  bool enDevolver_ = false;
  bool despidiendo_ = false;
  // Link records being answered from inside a running request (see tmrEnlaces_Timer).
  bool enlacesEnCurso_ = false;
};
