/*
 * Turns button calls into logged records on one data socket and picks up the answers by polling.
 * ConectaOEscucha either connects that socket or starts the listener; a peer that arrives takes
 * the data socket's place through TomaTrab, so sending and reading are the same in both modes.
 * Sondeo runs on the timer, rebuilds the state text, logs what has arrived and may answer it. The
 * error flags outlive the socket events that set them, until a new connection or Desconecta clears
 * them.
 */
#include "tools/testclient/Trialdesk.h"

#include "pmslink/records/RegistrosLink.h"
#include "shared/Ansi.h"
#include "shared/Reloj.h"
#include "tools/testclient/RegistrosPrueba.h"

#include <QNetworkInterface>

namespace {

// Indexed by the value of Trialdesk::Estado, so the ten texts must keep the order of that enum:
// Conectado is 7 and index 7 is "Connected".
const char* const kNombresEstado[] = {"Closed",     "Open",           "Listening",  "Connection pending",
                                      "Resolving host", "Host found", "Connecting", "Connected",
                                      "The computer is closing connection", "Error"};

}  // namespace

Trialdesk::Trialdesk() : sokTrab_(new QTcpSocket(this)) {
  TomaTrab(sokTrab_);
  connect(&sokPrin_, &QTcpServer::newConnection, this, [this] {
    QTcpSocket* nuevo = sokPrin_.nextPendingConnection();
    if (!nuevo) return;
    // One peer only: the window stops listening after the first request.
    sokPrin_.close();
    TomaTrab(nuevo);
  });
  timer1_.setInterval(100);
  connect(&timer1_, &QTimer::timeout, this, &Trialdesk::Sondeo);
  timer1_.start();
}

Trialdesk::~Trialdesk() { sokTrab_->abort(); }

// Makes the given socket the data socket and clears the flags left by the one before. The
// constructor passes the current socket, so nothing is replaced there and only the handler is
// connected; a second call for the same socket would connect it twice.
void Trialdesk::TomaTrab(QTcpSocket* socket) {
  if (socket != sokTrab_) {
    sokTrab_->abort();
    sokTrab_->deleteLater();
    // A socket from nextPendingConnection is a child of the server; the new parent ties its life
    // to this object instead.
    socket->setParent(this);
    sokTrab_ = socket;
  }
  trabEnError_ = false;
  pareCerro_ = false;
  connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError e) {
    // A replaced socket exists until deleteLater takes effect, so a late signal from it must not
    // mark the new one as failed.
    if (socket != sokTrab_) return;
    // The peer closing counts as an end, not an error: EstadoTrab then gives CerrandoConexion
    // instead of Cerrado once the socket is down.
    if (e == QAbstractSocket::RemoteHostClosedError) {
      pareCerro_ = true;
      return;
    }
    trabEnError_ = true;
    error_ = QString::number(static_cast<int>(e)) + u' ' + socket->errorString();
    emit EstadoCambiado();
  });
}

QString Trialdesk::NombreEstado(int estado) {
  if (estado < 0 || estado > 9) return {};
  return QString::fromLatin1(kNombresEstado[estado]);
}

QString Trialdesk::IPLocal() {
  for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
    if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) return a.toString();
  }
  return QStringLiteral("127.0.0.1");
}

Trialdesk::Estado Trialdesk::EstadoTrab() const {
  // The flag wins over the live state, since a socket that failed to connect is simply unconnected
  // again and would read as Cerrado.
  if (trabEnError_) return ConError;
  switch (sokTrab_->state()) {
    case QAbstractSocket::HostLookupState:
      return ResolviendoHost;
    case QAbstractSocket::ConnectingState:
      return Conectando;
    case QAbstractSocket::ConnectedState:
      return Conectado;
    case QAbstractSocket::ClosingState:
      return CerrandoConexion;
    default:
      return pareCerro_ ? CerrandoConexion : Cerrado;
  }
}

Trialdesk::Estado Trialdesk::EstadoPrin() const { return sokPrin_.isListening() ? Escuchando : Cerrado; }

void Trialdesk::Carga() {
  log_.clear();
  emit LogCambiado();
  txtHost = IPLocal();
  for (QString& t : txtTarjetas) t = txtHost;
  txtPort = QStringLiteral("1028");
  tramas_ = CargaTramas();
}

void Trialdesk::ConectaOEscucha() {
  bool ok = false;
  const quint16 puerto = txtPort.trimmed().toUShort(&ok);
  if (!modoServidor) {
    // ConectaCliente
    sokTrab_->abort();
    trabEnError_ = false;
    pareCerro_ = false;
    error_.clear();
    // Port 0 is refused for a client, while listen accepts it and takes any free port. Text above
    // 65535, such as 70000, already left ok false.
    if (!ok || puerto == 0) {
      trabEnError_ = true;
      error_ = QStringLiteral("Invalid port: ") + txtPort;
      return;
    }
    sokTrab_->connectToHost(txtHost.trimmed(), puerto);
  } else {
    // EscuchaServidor
    sokPrin_.close();
    if (!ok || !sokPrin_.listen(QHostAddress::Any, puerto)) {
      trabEnError_ = true;
      error_ = ok ? QString::number(static_cast<int>(sokPrin_.serverError())) + u' ' + sokPrin_.errorString()
                  : QStringLiteral("Invalid port: ") + txtPort;
    }
  }
  // Receivers still get the state text of the last Sondeo; the new state shows at the next tick.
  emit EstadoCambiado();
}

void Trialdesk::Desconecta() {
  sokTrab_->abort();
  trabEnError_ = false;
  pareCerro_ = false;
  sokPrin_.close();
  emit EstadoCambiado();
}

void Trialdesk::Limpia() {
  log_.clear();
  emit LogCambiado();
}

void Trialdesk::EnviaTrama(const QString& registro) {
  if (EstadoTrab() != Conectado) return;
  sokTrab_->write(AnsiDeTexto(registro));
  // Hands the bytes to the system now, as far as it takes them, instead of waiting for the event
  // loop, which does not run during the loop of EnviaMultiple.
  sokTrab_->flush();
}

void Trialdesk::Anade_Log(const QString& texto) {
  log_ += Ahora().toString(QStringLiteral("hh:mm:ss")) + u' ' + texto + QStringLiteral("\r\n");
  emit LogCambiado();
}

void Trialdesk::EnviaRegistro(const QString& registro) {
  // Logged even when it cannot be sent.
  Anade_Log_FI(registro);
  EnviaTrama(registro);
}

void Trialdesk::LinkStart() { EnviaRegistro(Fidelio_RegistroLink(QStringLiteral("LS"))); }

void Trialdesk::LinkAlive() {
  EnviaRegistro(Fidelio_RegistroLink(QStringLiteral("LA")));
  enviadoPorMi_ = true;
}

void Trialdesk::LinkEnd() { EnviaRegistro(Fidelio_RegistroLink(QStringLiteral("LE"))); }

// Any n is brought into 1 to 3 before indexing: 0 uses the first card host and 5 the third.
void Trialdesk::KRFias(int n) { EnviaRegistro(RegistroKRFias(txtTarjetas[qBound(1, n, 3) - 1], Ahora())); }

void Trialdesk::KeyDelete() { EnviaRegistro(RegistroKeyDelete(txtTarjetas[0])); }

void Trialdesk::ReadGuestCard() { EnviaRegistro(RegistroReadGuestCard()); }

void Trialdesk::ReadCard() { EnviaRegistro(RegistroReadCard()); }

void Trialdesk::ZRHUCard(int n) { EnviaRegistro(RegistroZRHU(txtTarjetas[qBound(1, n, 3) - 1], Ahora())); }

void Trialdesk::ZRH3Write() { EnviaRegistro(RegistroZRH3(Ahora())); }

void Trialdesk::ZRL3Read() { EnviaRegistro(RegistroZRL3()); }

void Trialdesk::EnviaMultiple() {
  tramas_ = CargaTramas();
  // Stops before the last element, which is the empty one: 25 elements give 24 records. The index
  // is signed, so an empty list sends nothing.
  for (qsizetype i = 0; i + 1 < tramas_.size(); ++i) EnviaRegistro(Enmarca(tramas_[i]));
  Anade_Log_FI(QStringLiteral(">>> End Of Process <<<"));
}

// Sent as typed, without Enmarca, so any framing has to be in the text itself.
void Trialdesk::EnviaCadena() { EnviaRegistro(txtTrama); }

void Trialdesk::Sondeo() {
  if (EstadoTrab() != ConError) error_.clear();
  QString estado;
  const QString trab = NombreEstado(EstadoTrab());
  if (!trab.isEmpty()) estado += QStringLiteral("sokTrab=") + trab + u' ';
  const QString prin = NombreEstado(EstadoPrin());
  if (!prin.isEmpty()) estado += QStringLiteral(" sokPrin=") + prin + u' ';
  estado_ = estado;
  emit EstadoCambiado();

  if (EstadoTrab() != Conectado) return;
  // Takes all that came since the last tick as one log entry, which may hold several records or
  // part of one.
  const QString recibido = TextoDeAnsi(sokTrab_->readAll());
  if (recibido.isEmpty()) return;
  Anade_Log_ZR(recibido);
  // After our own LA the peer's LA is taken as its reply and left unanswered; otherwise two ends
  // that both answer automatically would go on forever. One read gets at most one answer.
  if (recibido.contains(QStringLiteral("LA")) && respuestaAutomaticaLA && !enviadoPorMi_) LinkAlive();
  // Also undoes the flag LinkAlive has just set when it ran as the automatic answer, so the peer's
  // next LA is answered too. Ticks that read nothing return earlier and keep the flag.
  enviadoPorMi_ = false;
}
