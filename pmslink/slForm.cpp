#include "pmslink/slForm.h"

#include "issuing/OperacionTarjeta.h"
#include "pmslink/PeticionesPMS.h"
#include "pmslink/records/MascaraTrafico.h"
#include "pmslink/records/RegistrosLink.h"
#include "pmslink/records/TiposRegistro.h"
#include "shared/Ansi.h"
#include "shared/Log.h"
#include "shared/RtError.h"

#include <QTcpSocket>

#include <sys/socket.h>

#include <array>
#include <deque>
#include <utility>

namespace {

bool g_peticionEnCurso = false;

// What the socket layer may hold of a peer's bytes before the program reads them: an
// arrival, and with it what one arrival can queue, stays small whatever the peer sends.
constexpr qint64 kBufferLectura = 64 * 1024;

// Sets a flag for the length of a scope.
class Bandera final {
 public:
  explicit Bandera(bool& bandera) : bandera_(bandera) { bandera_ = true; }
  ~Bandera() { bandera_ = false; }
  Q_DISABLE_COPY_MOVE(Bandera)

 private:
  bool& bandera_;
};

}  // namespace

struct slForm::Slot {
  QPointer<QTcpSocket> socket;
  Cola envio;
  Cola recibidos;
  bool LinkIniciado = false;
  bool CerrarPendiente = false;
  bool Ocupado = false;
  int EstadoAnterior = 0;
  bool reservado = false;  // chosen by a connection request that waits for its accept
  bool cerradoPorPar = false;
  bool enError = false;
  bool cierreProgramado = false;
  quint64 generacion = 0;  // one more at every accept: answers of an earlier peer are dropped
  // The answers queued in envio and not yet sent, in order: the record and what it answers.
  std::deque<std::pair<QString, QString>> porEntregar;
  CortadorRegistros cortador;
  MascaraTrafico mascara;
  QTimer gracia;
  QTimer cierre;
};

slForm::slForm(const IntervalosLink& intervalos, QObject* padre) : QObject(padre), intervalos_(intervalos) {
  CreaSlot();
  connect(&sokPrin_, &QTcpServer::newConnection, this, &slForm::sokPrin_ConnectionRequest);
  connect(&sokPrin_, &QTcpServer::acceptError, this, &slForm::sokPrin_Error);
  tmrLocal_.setInterval(intervalos_.local);
  tmrEnlaces_.setInterval(intervalos_.local);
  tmrDevolver_.setInterval(intervalos_.devolver);
  tmrDevolver_.setTimerType(Qt::PreciseTimer);
  connect(&tmrLocal_, &QTimer::timeout, this, &slForm::tmrLocal_Timer);
  connect(&tmrEnlaces_, &QTimer::timeout, this, &slForm::tmrEnlaces_Timer);
  connect(&tmrDevolver_, &QTimer::timeout, this, &slForm::tmrDevolver_Timer);
  tmrLocal_.start();
  tmrEnlaces_.start();
  tmrDevolver_.start();
}

slForm::~slForm() {
  tmrLocal_.stop();
  tmrEnlaces_.stop();
  tmrDevolver_.stop();
  for (qint16 i = 0; i < NumeroSlots(); ++i) CierraSlot(i);
  sokPrin_.close();
}

bool slForm::Escucha(quint16 puerto, QString* motivo) {
  if (sokPrin_.isListening()) sokPrin_.close();
  if (sokPrin_.listen(QHostAddress::Any, puerto)) return true;
  if (motivo != nullptr) *motivo = sokPrin_.errorString();
  return false;
}

quint16 slForm::Puerto() const { return sokPrin_.serverPort(); }

bool slForm::Escuchando() const { return sokPrin_.isListening(); }

void slForm::CierraEscucha() { sokPrin_.close(); }

qint16 slForm::NumeroSlots() const { return static_cast<qint16>(sokRecibe_.size()); }

slForm::Slot& slForm::S(qint16 slot) const {
  if (slot < 0 || slot >= NumeroSlots()) throw ErrorEstandar(Errores::FueraDeIntervalo, QStringLiteral("slForm"));
  return *sokRecibe_[static_cast<size_t>(slot)];
}

int slForm::EstadoSocket(qint16 slot) const {
  const Slot& s = S(slot);
  if (s.socket.isNull()) return 0;
  if (s.enError) return 9;
  if (s.cerradoPorPar) return 8;
  switch (s.socket->state()) {
    case QAbstractSocket::UnconnectedState: return 8;
    case QAbstractSocket::HostLookupState: return 4;
    case QAbstractSocket::ConnectingState: return 6;
    case QAbstractSocket::ConnectedState: return 7;
    case QAbstractSocket::BoundState: return 1;
    case QAbstractSocket::ListeningState: return 2;
    case QAbstractSocket::ClosingState: return 8;
  }
  return 0;
}

QString slForm::NombreEstado(int estado) {
  static const std::array<const char*, 10> nombres = {
      "sckClosed",     "sckOpen",         "sckListening", "sckConnectionPending", "sckResolvingHost",
      "sckHostResolved", "sckConnecting", "sckConnected", "sckClosing",           "sckError"};
  if (estado < 0 || estado >= static_cast<int>(nombres.size())) return QString::number(estado);
  return QString::fromLatin1(nombres[static_cast<size_t>(estado)]);
}

bool slForm::HayParaDevolver(qint16 slot) const { return S(slot).envio.Contar() > 0; }
Cola& slForm::ColasEnvio(qint16 slot) { return S(slot).envio; }
Cola& slForm::ColasRecibidos(qint16 slot) { return S(slot).recibidos; }
bool slForm::LinkIniciado(qint16 slot) const { return S(slot).LinkIniciado; }
bool slForm::CerrarPendiente(qint16 slot) const { return S(slot).CerrarPendiente; }
bool slForm::Ocupado(qint16 slot) const { return S(slot).Ocupado; }
bool slForm::PeticionEnCurso() { return g_peticionEnCurso; }

void slForm::EnviaDatosSokRecibe(QString& datos, qint16 slot) {
  Slot& s = S(slot);
  if (EstadoSocket(slot) != 7 || datos.isEmpty()) return;
  s.socket->write(AnsiDeTexto(datos));
  GrabaLogDatos(QStringLiteral("EnviaDatosSokRecibe"), QStringLiteral("SKREEN"), MascaraRegistroEnviado(datos),
                QString::number(slot));
  datos.clear();
}

void slForm::CierraSlot(qint16 slot, const QString& motivo) {
  Slot& s = S(slot);
  s.cierre.stop();
  s.gracia.stop();
  s.cierreProgramado = false;
  // Records for a peer that is gone can never leave: their memory goes back now, and each
  // answer among them is named, since its cards exist all the same.
  for (const auto& [registro, descripcion] : s.porEntregar) NombraNoEntregada(slot, motivo, descripcion);
  s.porEntregar.clear();
  s.envio.Vaciar();
  s.cortador.Reinicia();
  if (s.socket.isNull()) return;
  QTcpSocket* socket = s.socket.data();
  s.socket.clear();
  socket->disconnect(this);
  socket->flush();
  socket->abort();
  socket->deleteLater();
}

qint16 slForm::BuscaSlotRecibe() {
  for (qint16 i = 0; i < NumeroSlots(); ++i) {
    if (EstadoSocket(i) == 0 && !S(i).reservado) return i;
  }
  return CreaSlot();
}

qint16 slForm::CreaSlot() {
  const auto slot = static_cast<qint16>(sokRecibe_.size());
  auto nuevo = std::make_unique<Slot>();
  nuevo->gracia.setSingleShot(true);
  nuevo->gracia.setInterval(intervalos_.gracia);
  connect(&nuevo->gracia, &QTimer::timeout, this, [this, slot] { Gracia_Timer(slot); });
  nuevo->cierre.setSingleShot(true);
  nuevo->cierre.setInterval(intervalos_.esperaCierre);
  connect(&nuevo->cierre, &QTimer::timeout, this, [this, slot] { CierraSlot(slot); });
  sokRecibe_.push_back(std::move(nuevo));
  return slot;
}

void slForm::sokPrin_ConnectionRequest() {
  // The slot is held from now, so a second request during the wait takes another one.
  const qint16 slot = BuscaSlotRecibe();
  S(slot).reservado = true;
  QTimer::singleShot(intervalos_.esperaAceptar, this, [this, slot] { AceptaEn(slot); });
}

void slForm::AceptaEn(qint16 slot) {
  Slot& s = S(slot);
  s.reservado = false;
  QTcpSocket* nuevo = sokPrin_.nextPendingConnection();
  if (nuevo == nullptr) return;
  if (!s.socket.isNull()) CierraSlot(slot, QStringLiteral("the connection was taken by a new peer"));
  s.envio.Vaciar();
  s.porEntregar.clear();
  // A new peer starts clean: nothing of the previous one is answered to it or decides for it.
  s.recibidos.Vaciar();
  s.LinkIniciado = false;
  s.CerrarPendiente = false;
  s.cerradoPorPar = false;
  s.enError = false;
  s.cortador.Reinicia();
  s.mascara.Reinicia();
  ++s.generacion;
  s.socket = nuevo;
  nuevo->setParent(this);
  nuevo->setReadBufferSize(kBufferLectura);
  connect(nuevo, &QTcpSocket::readyRead, this, [this, slot] { sokRecibe_DataArrival(slot); });
  connect(nuevo, &QTcpSocket::disconnected, this, [this, slot] { sokRecibe_Close(slot); });
  connect(nuevo, &QTcpSocket::errorOccurred, this,
          [this, slot](QAbstractSocket::SocketError error) { sokRecibe_Error(slot, error); });
  if (nuevo->bytesAvailable() > 0) sokRecibe_DataArrival(slot);
  if (nuevo->state() != QAbstractSocket::ConnectedState) sokRecibe_Close(slot);
}

void slForm::sokPrin_Error(QAbstractSocket::SocketError error) {
  GrabaLogDatos(QStringLiteral("sokPrin_Error"), QStringLiteral("SKPRST"),
                QStringLiteral("Error Socket1: ") + QString::number(static_cast<int>(error)) + u' ' +
                    sokPrin_.errorString(),
                QString());
  // The listener stops accepting after such an error; it takes up again after the wait.
  QTimer::singleShot(intervalos_.esperaEscucha, this, [this] { sokPrin_.resumeAccepting(); });
}

void slForm::sokRecibe_DataArrival(qint16 slot) {
  Slot& s = S(slot);
  if (s.socket.isNull()) return;
  const QString datos = TextoDeAnsi(s.socket->readAll());
  if (datos.isEmpty()) return;
  GrabaLogDatos(QStringLiteral("sokRecibe_DataArrival"), QStringLiteral("SKRERE"), s.mascara.Anade(datos),
                QString::number(slot));
  s.CerrarPendiente = false;
  const quint64 generacion = s.generacion;
  for (const QString& cuerpo : s.cortador.Anade(datos)) {
    if (s.generacion != generacion) break;
    EnrutaRegistro(slot, cuerpo);
  }
  if (s.cortador.HayPendiente()) {
    s.gracia.start();
  } else {
    s.gracia.stop();
  }
}

void slForm::Gracia_Timer(qint16 slot) {
  if (const auto cuerpo = S(slot).cortador.Vence()) EnrutaRegistro(slot, *cuerpo);
}

void slForm::sokRecibe_Close(qint16 slot) {
  Slot& s = S(slot);
  if (s.socket.isNull() || s.cerradoPorPar) return;
  // Whatever is still unread, and a record cut by the close, is taken as it arrived.
  if (s.socket->bytesAvailable() > 0) sokRecibe_DataArrival(slot);
  s.gracia.stop();
  Gracia_Timer(slot);
  s.cerradoPorPar = true;
  ProgramaCierre(slot);
}

void slForm::sokRecibe_Error(qint16 slot, QAbstractSocket::SocketError error) {
  Slot& s = S(slot);
  if (s.socket.isNull()) return;
  GrabaLogDatos(QStringLiteral("sokRecibe_Error"), QStringLiteral("SKREST"),
                QStringLiteral("Error sokRecibe: ") + QString::number(static_cast<int>(error)) + u' ' +
                    s.socket->errorString(),
                QString::number(slot));
  // The peer closing is the close event, not an error state.
  if (error != QAbstractSocket::RemoteHostClosedError) s.enError = true;
}

void slForm::ProgramaCierre(qint16 slot) {
  Slot& s = S(slot);
  if (s.cierreProgramado || s.socket.isNull()) return;
  s.cierreProgramado = true;
  s.cierre.start();
}

void slForm::EnrutaRegistro(qint16 slot, const QString& cuerpo) {
  // The link is ending: LE has been said, nothing more is answered.
  if (despidiendo_) return;
  Slot& s = S(slot);
  if (!cuerpo.left(4).contains(u'|')) {
    s.recibidos.Push(cuerpo);
    CompruebaLimites(slot);
    return;
  }
  const QString tipo = cuerpo.left(2).toUpper();
  if (tipo == u"LS") {
    for (const char* t : {"LD", "LR1", "LR2", "LR3", "LA"}) s.envio.Push(Fidelio_RegistroLink(QString::fromLatin1(t)));
    s.LinkIniciado = true;
  } else if (tipo == u"LA") {
    if (s.LinkIniciado) {
      s.LinkIniciado = false;
    } else {
      s.envio.Push(Fidelio_RegistroLink(QStringLiteral("LA")));
    }
  } else if (tipo == u"LE") {
    s.envio.Push(Fidelio_RegistroLink(QStringLiteral("LE")));
    s.CerrarPendiente = true;
  } else if (const TipoRegistro* fila = TipoRegistroDe(tipo); fila != nullptr && VaALaCola(*fila)) {
    s.recibidos.Push(cuerpo);
  }
  CompruebaLimites(slot);
}

void slForm::CompruebaLimites(qint16 slot) {
  Slot& s = S(slot);
  if (s.socket.isNull()) return;
  const qint64 porEnviar = s.envio.Caracteres() + s.socket->bytesToWrite();
  QString motivo;
  if (s.envio.Contar() > limites_.registrosEnvio || porEnviar > limites_.caracteresEnvio) {
    motivo = QStringLiteral("the peer does not take its answers: %1 records, %2 characters wait to be sent "
                            "(at most %3, %4)")
                 .arg(s.envio.Contar())
                 .arg(porEnviar)
                 .arg(limites_.registrosEnvio)
                 .arg(limites_.caracteresEnvio);
  } else if (s.recibidos.Contar() > limites_.registrosRecibidos ||
             s.recibidos.Caracteres() > limites_.caracteresRecibidos) {
    motivo = QStringLiteral("the peer sends faster than it is served: %1 requests, %2 characters wait "
                            "(at most %3, %4)")
                 .arg(s.recibidos.Contar())
                 .arg(s.recibidos.Caracteres())
                 .arg(limites_.registrosRecibidos)
                 .arg(limites_.caracteresRecibidos);
  }
  if (!motivo.isEmpty()) ExpulsaPar(slot, motivo);
}

void slForm::ExpulsaPar(qint16 slot, const QString& motivo) {
  Slot& s = S(slot);
  const QString texto = QStringLiteral("Connection closed: ") + motivo;
  GrabaLog(QStringLiteral("ExpulsaPar"), texto + QStringLiteral(" (slot ") + QString::number(slot) + u')');
  GrabaLogDatos(QStringLiteral("ExpulsaPar"), QStringLiteral("SKREST"), texto, QString::number(slot));
  // Nothing of this peer is answered or kept: a request of it that runs drops its answer,
  // and its queues give their memory back now rather than when the slot is reused.
  ++s.generacion;
  s.recibidos.Vaciar();
  s.mascara.Reinicia();
  s.LinkIniciado = false;
  s.CerrarPendiente = false;
  CierraSlot(slot, QStringLiteral("the connection was closed, ") + motivo);
}

void slForm::Despide() {
  despidiendo_ = true;
  for (qint16 i = 0; i < NumeroSlots(); ++i) {
    if (EstadoSocket(i) != 7) continue;
    Slot& s = S(i);
    // Every request the PMS is waiting for is answered before its LE, in order; the card
    // requests among them fail at once, since the program is ending.
    while (!s.Ocupado && s.recibidos.Contar() > 0) ProcesaRecibidos(s.recibidos.Pop(), i);
    s.envio.Push(Fidelio_RegistroLink(QStringLiteral("LE")));
    while (HayParaDevolver(i)) {
      QString registro = s.envio.Pop();
      Entregada(i, registro);
      EnviaDatosSokRecibe(registro, i);
    }
    s.socket->flush();
  }
}

bool slForm::HayConectados() const {
  for (qint16 i = 0; i < NumeroSlots(); ++i) {
    if (EstadoSocket(i) == 7) return true;
  }
  return false;
}

void slForm::tmrLocal_Timer() {
  // One request at a time in the whole program: a card operation pumps events, so a tick
  // can come back while one runs and must not start a second.
  if (g_peticionEnCurso || despidiendo_) return;
  Bandera enCurso(g_peticionEnCurso);
  for (qint16 i = 0; i < NumeroSlots(); ++i) {
    Slot& s = S(i);
    if (s.recibidos.Contar() == 0 || s.Ocupado) continue;
    // A card operation started elsewhere in the process (a dialog) holds the card core.
    const TipoRegistro* tipo = TipoDeCuerpo(s.recibidos.Peek());
    if (tipo != nullptr && EsOperacionTarjeta(*tipo) && OperacionTarjetaEnCurso()) continue;
    ProcesaRecibidos(s.recibidos.Pop(), i);
  }
}

void slForm::tmrEnlaces_Timer() {
  // While a request runs (a card operation pumps events between its cards and while it
  // waits for one), the link records of the other connections are answered here: the
  // request tick cannot, since a timer never re-enters its own handler. A card request
  // stays queued, and so does whatever a connection queued behind it, until the running
  // operation has ended.
  if (!g_peticionEnCurso || despidiendo_ || enlacesEnCurso_) return;
  Bandera enCurso(enlacesEnCurso_);
  for (qint16 i = 0; i < NumeroSlots(); ++i) {
    Slot& s = S(i);
    if (s.recibidos.Contar() == 0 || s.Ocupado) continue;
    const TipoRegistro* tipo = TipoDeCuerpo(s.recibidos.Peek());
    if (tipo != nullptr && EsOperacionTarjeta(*tipo)) continue;
    ProcesaRecibidos(s.recibidos.Pop(), i);
  }
}

void slForm::ProcesaRecibidos(const QString& cuerpo, qint16 slot) {
  Slot& s = S(slot);
  s.Ocupado = true;
  const quint64 generacion = s.generacion;
  RespuestaPMS respuesta;
  try {
    respuesta = RespondePeticion(cuerpo);
  } catch (...) {
    GrabaError(QStringLiteral("ProcesaRecibidos"), CapturaError());
  }
  // What the answer says, and to whom, should it never reach its peer.
  QString descripcion;
  if (!respuesta.registro.isEmpty()) {
    descripcion = MascaraRegistroEnviado(respuesta.registro) + QStringLiteral(", the answer to ") +
                  DescribePeticion(cuerpo);
    if (respuesta.hechas >= 0)
      descripcion += QStringLiteral(", ") + (respuesta.hechas == 1 ? QStringLiteral("1 card made")
                                                                 : QStringLiteral("%1 cards made").arg(respuesta.hechas));
  }
  // A peer that closed its side, or whose connection failed, can no longer be sent anything:
  // the answer is named now, as one whose connection is already gone.
  const bool seFue = s.socket.isNull() || s.cerradoPorPar || s.enError;
  if (s.generacion == generacion && !seFue) {
    s.envio.Push(respuesta.registro);
    if (!respuesta.registro.isEmpty()) s.porEntregar.emplace_back(respuesta.registro, descripcion);
    CompruebaLimites(slot);
  } else if (!respuesta.registro.isEmpty()) {
    NombraNoEntregada(slot,
                      s.generacion == generacion ? QStringLiteral("the peer has left")
                                                 : QStringLiteral("the connection was taken by a new peer"),
                      descripcion);
  }
  s.Ocupado = false;
}

bool slForm::ParSeFue(qint16 slot) const {
  const Slot& s = S(slot);
  if (s.socket.isNull() || s.socket->bytesAvailable() > 0) return false;
  // The peer's end of the stream already arrived (a read of it gives 0 bytes), though the
  // socket's own notice of it has not been handled yet.
  char byte = 0;
  return ::recv(static_cast<int>(s.socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

void slForm::Entregada(qint16 slot, const QString& registro) {
  Slot& s = S(slot);
  if (!s.porEntregar.empty() && s.porEntregar.front().first == registro) s.porEntregar.pop_front();
}

void slForm::NombraNoEntregada(qint16 slot, const QString& motivo, const QString& descripcion) {
  const QString texto = QStringLiteral("Answer dropped, ") + motivo + QStringLiteral(": ") + descripcion;
  GrabaLogDatos(QStringLiteral("ProcesaRecibidos"), QStringLiteral("SKREST"), texto, QString::number(slot));
  GrabaLog(QStringLiteral("ProcesaRecibidos"), texto + QStringLiteral(" (slot ") + QString::number(slot) + u')');
}

void slForm::tmrDevolver_Timer() {
  if (enDevolver_) return;
  Bandera enCurso(enDevolver_);
  for (qint16 i = 0; i < NumeroSlots(); ++i) {
    Slot& s = S(i);
    const int estado = EstadoSocket(i);
    if (estado != s.EstadoAnterior) {
      GrabaLogDatos(QStringLiteral("tmrDevolver_Timer"), QStringLiteral("SKREST"), NombreEstado(estado),
                    QString::number(i));
    }
    if (s.CerrarPendiente && !HayParaDevolver(i)) {
      ProgramaCierre(i);
      s.CerrarPendiente = false;
    }
    s.EstadoAnterior = estado;
    if (estado == 7 && HayParaDevolver(i)) {
      if (ParSeFue(i)) {
        // Its close is waiting behind this tick: what it would be sent never reaches it.
        sokRecibe_Close(i);
        continue;
      }
      QString registro = s.envio.Pop();
      Entregada(i, registro);
      EnviaDatosSokRecibe(registro, i);
    }
    if (estado == 9) ProgramaCierre(i);
  }
}
