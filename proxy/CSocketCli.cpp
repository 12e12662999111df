/*
 * Drives one PMS link on the window thread, from socket to answer. Bytes read go through the
 * cutter, which yields record bodies; each is framed again and then answered through the channel,
 * routed to a workstation on a forwarding thread, or dropped. Client mode opens and reopens its
 * own connection, while server mode is handed accepted ones; an empty host in the settings tells
 * the two apart. Both use the same release step before they take another descriptor. The channel's
 * queue acts back on the reading: too many waiting records switch the read notifier off until the
 * queue is down to half the bound.
 */
#include "proxy/CSocketCli.h"

#include "pmslink/records/MascaraTrafico.h"
#include "proxy/RegistrosKestrel.h"
#include "shared/Ansi.h"
#include "shared/MascaraPistas.h"
#include "shared/Reloj.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
QString Texto(const QByteArray& b) { return TextoDeAnsi(b); }
// A field's value set among others in a log line, masked within its own bounds: once
// joined ("WS=…, KC=…"), a card number cut short where its value ended reads as going on.
QString ValorLog(const QByteArray& b) { return EnmascaraPistas(TextoDeAnsi(b)); }
}  // namespace

// The channel is shared with the forwarding requests and may outlive this object, yet it gets the
// log as a bare pointer; the destructor takes that pointer back.
CSocketCli::CSocketCli(std::shared_ptr<IDlgLog> log, std::shared_ptr<GrupoHilos> hilos, QObject* padre)
    : QObject(padre), log_(std::move(log)), hilos_(std::move(hilos)), canal_(std::make_shared<CanalPMS>(log_.get())) {
  // Repeats every 20 ms while reading is paused: no signal tells this thread that records have
  // left, so the queue length is polled.
  reanuda_.setInterval(20);
  connect(&reanuda_, &QTimer::timeout, this, [this] { RegulaLectura(); });
  gracia_.setSingleShot(true);
  gracia_.setInterval(kGraciaRegistroMs);
  connect(&gracia_, &QTimer::timeout, this, [this] { GraciaVencida(); });
  reconexion_.setSingleShot(true);
  connect(&reconexion_, &QTimer::timeout, this, [this] {
    // One attempt per expiry. A false from Conecta means that no socket could be created, and that
    // ends the wish for a link; a refused or failed connection comes back through OnConnect, which
    // sets this timer again.
    if (enlaceDeseado_ && !conectado_ && !Conecta()) enlaceDeseado_ = false;
  });
}

CSocketCli::~CSocketCli() {
  Suelta();
  canal_->FijaLog(nullptr);
}

void CSocketCli::Log(int nivel, int categoria, const QString& texto) {
  if (log_) log_->Log(nivel, categoria, texto);
}

// With an empty host (server side) the settings are stored and nothing else happens. Otherwise the
// wish for a link is set before Conecta, because the retries in OnConnect depend on it.
void CSocketCli::StartClient(int puertoGrb, const LinkSettings& ajustes) {
  ajustes_ = ajustes;
  puertoGrb_ = puertoGrb;
  if (ajustes_.hostPMS.isEmpty()) return;
  esperandoLA_ = false;
  enlaceDeseado_ = true;
  emit Botones(false, true, true);
  contador_ = 60;
  if (!Conecta()) enlaceDeseado_ = false;
}

// False only when the socket cannot be created. An unresolved host or a failed connect still
// returns true and is reported by OnConnect, so callers must not read true as connected.
bool CSocketCli::Conecta() {
  Suelta();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  addrinfo pista{};
  pista.ai_family = AF_INET;
  pista.ai_socktype = SOCK_STREAM;
  addrinfo* lista = nullptr;
  const QByteArray puerto = QByteArray::number(ajustes_.puertoPMS);
  int error = ::getaddrinfo(ajustes_.hostPMS.constData(), puerto.constData(), &pista, &lista);
  if (error != 0 || lista == nullptr) {
    ::close(fd);
    // Reported from the event loop and not from inside this call, so that the caller has finished
    // with the return value before OnConnect changes any state.
    QTimer::singleShot(0, this, [this] { OnConnect(EHOSTUNREACH); });
    return true;
  }
  const int r = ::connect(fd, lista->ai_addr, lista->ai_addrlen);
  ::freeaddrinfo(lista);
  // EINPROGRESS is the normal result of connecting a non-blocking socket. The errno is copied
  // before close, which may overwrite it.
  if (r != 0 && errno != EINPROGRESS) {
    const int e = errno;
    ::close(fd);
    QTimer::singleShot(0, this, [this, e] { OnConnect(e); });
    return true;
  }
  fd_ = fd;
  conectando_ = true;
  // The socket turns writable when the connect has ended, well or badly; SO_ERROR then tells
  // which. A connect that succeeds at once takes this path too.
  escritura_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
  connect(escritura_, &QSocketNotifier::activated, this, [this] {
    int e = 0;
    socklen_t largo = sizeof e;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &e, &largo);
    // Switched off because a connected socket is writable nearly all the time and would keep
    // firing. deleteLater, not delete: this code runs inside the notifier's own signal.
    escritura_->setEnabled(false);
    escritura_->deleteLater();
    escritura_ = nullptr;
    conectando_ = false;
    // DescriptorEnvio overwrites e when it fails, so running out of descriptors falls into the
    // same branch as a failed connect.
    const int envio = e == 0 ? DescriptorEnvio(fd_, e) : -1;
    if (e != 0) {
      // Taken again as a connection that failed: the reconnection follows.
      Suelta();
    } else {
      // The channel gets its descriptor before reading starts, so the first record that arrives
      // can already be answered.
      canal_->Adopta(envio);
      lectura_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
      connect(lectura_, &QSocketNotifier::activated, this, [this] { OnReceive(); });
    }
    OnConnect(e);
  });
  return true;
}

// Ends a connection attempt of client mode. conectado_ is set here and nowhere else, which is why
// OnClose never reconnects a link that came in through Adopta.
void CSocketCli::OnConnect(int error) {
  esperandoLA_ = false;
  if (error == 0) {
    contador_ = 60;
    conectado_ = true;
    Log(2, CL_SrvOk, QStringLiteral("Cliente: Client connected to %1:%2").arg(Texto(ajustes_.hostPMS)).arg(ajustes_.puertoPMS));
    return;
  }
  if (contador_ != 0)
    Log(0, CL_Srv, QStringLiteral("SrvCli: connection error %1 (Contador = %2)").arg(error).arg(contador_, 2, 10, QChar(u'0')));
  else
    Log(0, CL_Srv, QStringLiteral("SrvCli: connection error %1").arg(error));
  if (enlaceDeseado_ && !conectado_) {
    // The wait grows by a second per failure. From 60 the counter drops to 59 and the first retry
    // comes after 65 - 59 = 6 s, the next after 7 s, up to 65 s once the counter has reached 0,
    // where it stays. A successful connection puts it back to 60.
    if (contador_ > 0) --contador_;
    // The original blocks the window thread for the wait; a timer keeps the log, the
    // buttons and an orderly exit alive meanwhile.
    reconexion_.start((65 - contador_) * 1000);
  }
}

int CSocketCli::DescriptorEnvio(int fd, int& error) {
  const int copia = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copia >= 0) return copia;
  error = errno;
  Log(0, CL_SrvEr, QStringLiteral("SrvCli: The PMS connection is not taken, no descriptor is left to send on it: %1")
                       .arg(QString::fromLocal8Bit(std::strerror(error))));
  return -1;
}

// Takes ownership of the descriptor in both outcomes: on false it has been closed here and the
// caller must not touch it. The previous connection is released first.
bool CSocketCli::Adopta(int fd) {
  Suelta();
  int error = 0;
  const int envio = DescriptorEnvio(fd, error);
  if (envio < 0) {
    // Read and never answered, the PMS would wait for nothing: it sees the end at once.
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    return false;
  }
  // fd_ is set only once the sending copy exists, so a failure leaves the object unconnected. The
  // duplicate shares its file status flags with fd_, so O_NONBLOCK holds for the sending side as
  // well.
  fd_ = fd;
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL, 0) | O_NONBLOCK);
  canal_->Adopta(envio);
  esperandoLA_ = false;
  lectura_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(lectura_, &QSocketNotifier::activated, this, [this] { OnReceive(); });
  return true;
}

// Returns the link to its unconnected state and may be called when nothing is open. The notifiers
// are switched off before the descriptor they watch is closed. conectado_, enlaceDeseado_ and the
// reconnection timer are left alone: the callers decide whether a new attempt follows.
void CSocketCli::Suelta() {
  if (lectura_ != nullptr) {
    lectura_->setEnabled(false);
    lectura_->deleteLater();
    lectura_ = nullptr;
  }
  if (escritura_ != nullptr) {
    escritura_->setEnabled(false);
    escritura_->deleteLater();
    escritura_ = nullptr;
  }
  canal_->Cierra();
  reanuda_.stop();
  lecturaParada_ = false;
  // A record the PMS did not finish before it left is not forwarded: nobody would hear
  // its answer.
  if (cortador_.HayPendiente()) Log(5, CL_Srv, QStringLiteral("SrvCli: Record without ETX dropped, the link ended"));
  EmpiezaFlujo();
  if (fd_ >= 0) {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
  }
  conectando_ = false;
}

// The cutter and the mask both carry state from one read to the next; left as they were, the tail
// of an old connection would be joined to the first bytes of the new one.
void CSocketCli::EmpiezaFlujo() {
  gracia_.stop();
  cortador_.Reinicia();
  mascara_.Reinicia();
}

// Does one recv per notification. An end of stream and a reset both go to OnClose, which may
// reconnect; any other error goes to StopLink, which gives the link up.
void CSocketCli::OnReceive() {
  char buffer[16 * 1024];
  const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
    if (errno == ECONNRESET) {
      OnClose();
      return;
    }
    Log(0, CL_SrvErrorLee, QStringLiteral("SrvCli: Reading error"));
    StopLink();
    return;
  }
  if (n == 0) {
    OnClose();
    return;
  }
  const QString llegada = Texto(QByteArray(buffer, n));
  // The mask object is a member because it follows the stream over several reads, unlike ValorLog,
  // which masks a value on its own.
  Log(0, CL_SrvRecibe, QStringLiteral("SrvCli: (%1) %2").arg(n, 3, 10, QChar(u'0')).arg(mascara_.Anade(llegada)));
  for (const CortadorRegistros::Pieza& pieza : cortador_.AnadePiezas(llegada)) {
    const QByteArray registro = EnmarcaKestrel(AnsiDeTexto(pieza.cuerpo));
    // A piece cut at the size bound goes to its refusal and never reaches ProcessRecord.
    if (pieza.fin == CortadorRegistros::Fin::Limite) {
      RechazaLargo(registro);
      continue;
    }
    // Taken as the interface program takes it: the part that came is the record.
    if (pieza.fin == CortadorRegistros::Fin::STX)
      Log(5, CL_Srv, QStringLiteral("SrvCli: Record cut by the STX of the next one, taken as it came"));
    ProcessRecord(registro);
  }
  if (const qsizetype fuera = cortador_.TomaDescartados(); fuera > 0)
    Log(5, CL_Srv, QStringLiteral("SrvCli: %1 bytes outside any record dropped (after a stray ETX, or before an STX)")
                       .arg(fuera));
  // Starting a running timer restarts it, so the 500 ms count from the last bytes read and not
  // from the start of the record.
  if (cortador_.HayPendiente())
    gracia_.start();
  else
    gracia_.stop();
  // Comes last: if this read pushes the queue over the bound, the pause also stops the grace that
  // may just have been started.
  RegulaLectura();
}

// Two thresholds keep the reading from flickering on and off: with kMaxEnCola at 1000 it stops at
// 1001 waiting records and resumes at 500. Between them the current state stands.
void CSocketCli::RegulaLectura() {
  const int pendientes = canal_->Pendientes();
  if (!lecturaParada_ && pendientes > kMaxEnCola) {
    lecturaParada_ = true;
    if (lectura_ != nullptr) lectura_->setEnabled(false);
    // The tail of a record begun may sit unread in the socket: the grace waits for the
    // reading to take up again.
    gracia_.stop();
    reanuda_.start();
    Log(5, CL_Srv,
        QStringLiteral("SrvCli: %1 records wait to be sent, the PMS is not read until they leave").arg(pendientes));
  } else if (lecturaParada_ && pendientes <= kMaxEnCola / 2) {
    lecturaParada_ = false;
    reanuda_.stop();
    if (lectura_ != nullptr) lectura_->setEnabled(true);
    if (cortador_.HayPendiente()) gracia_.start();
    Log(5, CL_Srv, QStringLiteral("SrvCli: Reading the PMS again"));
  }
}

// Only types that would have been forwarded get a refusal; others, among them types without a row,
// are just logged. For KR the KC and WS are taken from the part that arrived, so that the PMS can
// match the refusal to its request.
void CSocketCli::RechazaLargo(const QByteArray& registro) {
  const int tipo = GetRecordType(registro);
  const FilaTipoKestrel* fila = FilaDeTipo(tipo);
  const QString motivo = QStringLiteral("SrvCli: Record longer than %1 bytes").arg(cortador_.Limite());
  if (fila == nullptr || fila->servicio != ServicioKestrel::Reenvio) {
    Log(5, CL_Srv, motivo + QStringLiteral(", ignored"));
    return;
  }
  QByteArray kc, ws;
  if (tipo == TK_KR) {
    GetFieldKC(registro, kc);
    GetFieldWS(registro, ws);
  }
  Encola(RegistroDemasiadoLargo(fila->clase, kc, ws, Ahora()), CanalPMS::Turno::Rechazo);
  Log(7, CL_GrbEr, motivo + QStringLiteral(" (%1), refused, not forwarded").arg(QLatin1String(fila->letras)));
}

void CSocketCli::GraciaVencida() {
  // The grace runs out only on a PMS that sent nothing more: bytes not read yet (the window
  // thread was busy, or reading is paused) may be the record's tail.
  if (lecturaParada_) return;
  int sinLeer = 0;
  if (fd_ >= 0 && ::ioctl(fd_, FIONREAD, &sinLeer) == 0 && sinLeer > 0) {
    gracia_.start();
    return;
  }
  // Empty when the cutter holds no record begun, and then there is nothing to handle.
  const std::optional<QString> cuerpo = cortador_.Vence();
  if (!cuerpo) return;
  Log(5, CL_Srv, QStringLiteral("SrvCli: Record without ETX, taken as it came"));
  ProcessRecord(EnmarcaKestrel(AnsiDeTexto(*cuerpo)));
}

// Reconnects at once, without the growing wait, but only after a connection that had been
// established. conectado_ has to be false before Conecta, or a failure of the new attempt would
// not be retried.
void CSocketCli::OnClose() {
  Log(0, CL_Srv, QStringLiteral("SrvCli: Closed"));
  Suelta();
  if (!ajustes_.hostPMS.isEmpty() && enlaceDeseado_ && conectado_) {
    conectado_ = false;
    if (!Conecta()) enlaceDeseado_ = false;
  }
}

void CSocketCli::StopLink() {
  // Cleared first, together with the timer, so that nothing brings the link up again after a
  // deliberate stop.
  enlaceDeseado_ = false;
  reconexion_.stop();
  if (ajustes_.hostPMS.isEmpty()) {
    if (fd_ >= 0) SendLinkEnd();
    Suelta();
    return;
  }
  Log(0, CL_SrvOk, QStringLiteral("Cliente: Server has stopped"));
  // While the connect is still under way the channel has no descriptor of this connection yet, so
  // there is nobody to send LE to.
  if (fd_ >= 0 && !conectando_) SendLinkEnd();
  Suelta();
  conectado_ = false;
  emit Botones(true, false, false);
}

void CSocketCli::SendLinkEnd() {
  // The last record of the connection: ahead of whatever still waits, then the close.
  canal_->Despide(RegistroLE(Ahora()));
  esperandoLA_ = true;
}

void CSocketCli::SendLinkAlive() {
  Encola(RegistroLA(Ahora()), CanalPMS::Turno::Enlace);
  // Marks the next LA from the PMS as the reply to this one. Without the flag it would be
  // answered, and the two ends could go on answering each other.
  esperandoLA_ = true;
}

// Answers link records and KD at once and hands the forwarded types to Enruta. Records of four
// bytes or fewer and types that are neither are dropped without an answer.
void CSocketCli::ProcessRecord(const QByteArray& registro) {
  if (registro.size() <= 4) return;
  const int tipo = GetRecordType(registro);
  switch (tipo) {
    case TK_LA:
      // An awaited LA is consumed and clears the flag; one that comes unasked is answered. After
      // SendLinkAlive, the first LA gets nothing back and a second one gets an LA.
      if (esperandoLA_) {
        esperandoLA_ = false;
        return;
      }
      Encola(RegistroLA(Ahora()), CanalPMS::Turno::Enlace);
      return;
    case TK_LE:
      Encola(RegistroLE(Ahora()), CanalPMS::Turno::Enlace);
      return;
    case TK_LS: {
      // One time for the whole series, so LD and the closing LA carry the same one. All five go in
      // the same turn, queued in this order.
      const QDateTime ahora = Ahora();
      constexpr CanalPMS::Turno kEnlace = CanalPMS::Turno::Enlace;
      Encola(RegistroLD(ahora), kEnlace);
      Encola(RegistroLR_KR(ajustes_.krP2), kEnlace);
      Encola(RegistroLR_KD(), kEnlace);
      Encola(RegistroLR_KA(ajustes_.kaP2), kEnlace);
      Encola(RegistroLA(ahora), kEnlace);
      esperandoLA_ = true;
      return;
    }
    case TK_KD: {
      QByteArray kc, gn, ws;
      GetFieldKC(registro, kc);
      GetFieldGN(registro, gn);
      GetFieldWS(registro, ws);
      Log(5, CL_GrbOk, QStringLiteral("SrvCli: WS=%1, KC=%2, G#=%3").arg(ValorLog(ws), ValorLog(kc), ValorLog(gn)));
      // Answered here and at once: it goes ahead of the forwarded answers that wait.
      Encola(RegistroKA_KD(kc, ws, gn, Ahora()), CanalPMS::Turno::Enlace);
      return;
    }
    default:
      break;
  }
  const FilaTipoKestrel* fila = FilaDeTipo(tipo);
  if (fila != nullptr && fila->servicio == ServicioKestrel::Reenvio) Enruta(tipo, registro);
}

// Builds the request and picks its destination. ws is the identification that goes back to the PMS
// in refusals and failure records, elegido the name or address actually connected to; they differ
// when a table or a default redirects the request.
void CSocketCli::Enruta(int tipo, const QByteArray& registro) {
  GrbRequest p;
  p.puertoGrb = puertoGrb_;
  p.log = log_;
  // The answer goes back on this connection or nowhere.
  p.enlace = canal_->EnlaceActual();
  p.registro = registro;
  p.clase = FilaDeTipo(tipo)->clase;
  int barras = 0;
  QByteArray ultimo;
  if (tipo == TK_KR) {
    GetFieldKC(registro, p.kc);
    GetFieldWS(registro, p.ws);
    // A KR without WS can go on only if it has a KC and there is a table to look it up in. With KC
    // 3 and an empty table it is refused here, and no thread is used.
    if (p.ws.isEmpty() && (p.kc.isEmpty() || ajustes_.tablaKC.isEmpty())) {
      Encola(RegistroSinWS(p.kc, Ahora()), CanalPMS::Turno::Rechazo);
      Log(7, CL_GrbEr, QStringLiteral("SrvCli: No found encoder identification (WS)"));
      return;
    }
    if (ajustes_.rutaPorKC) {
      Log(5, CL_GrbOk, QStringLiteral("SrvCli: KC=%1").arg(ValorLog(p.kc)));
      // A KC found in the table replaces the destination only; p.ws keeps what the PMS sent. A KC
      // that is not there falls back to the WS of the record.
      const auto it = ajustes_.tablaKC.constFind(p.kc);
      if (it != ajustes_.tablaKC.cend()) {
        Log(5, CL_GrbOk, QStringLiteral("SrvCli: KC=%1,%2").arg(ValorLog(p.kc), ValorLog(it.value())));
        p.elegido = it.value();
      } else {
        Log(5, CL_GrbOk, QStringLiteral("SrvCli: KC=%1").arg(ValorLog(p.kc)));
        p.elegido = p.ws;
      }
      Log(5, CL_GrbOk, QStringLiteral("SrvCli: Found KC=%1->ws=%2").arg(ValorLog(p.kc), ValorLog(p.elegido)));
    } else {
      p.elegido = p.ws;
      Log(5, CL_GrbOk, QStringLiteral("SrvCli: Found WS=%1, %2").arg(ValorLog(p.ws), ValorLog(p.elegido)));
    }
  } else if (tipo == TK_ZRHU) {
    if (GetLastField(registro, barras, ultimo)) {
      p.ws = ultimo;
      // The configured default wins over the field of the record as destination, while ws still
      // names the one that was asked for. The branch below for the other two types ignores that
      // default.
      p.elegido = ajustes_.wsDefecto.isEmpty() ? ultimo : ajustes_.wsDefecto;
      Log(5, CL_GrbOk, QStringLiteral("SrvCli: Found WS=%1, %2").arg(ValorLog(p.ws), ValorLog(p.elegido)));
    } else {
      p.ws = p.elegido = ajustes_.wsDefecto.isEmpty() ? QByteArray("127.0.0.1") : ajustes_.wsDefecto;
      Log(5, CL_GrbEr, QStringLiteral("SrvCli: By default WS=%1").arg(ValorLog(p.ws)));
    }
  } else if (tipo == TK_ZRLH || tipo == TK_ZRLT) {
    if (GetLastField(registro, barras, ultimo)) {
      p.ws = p.elegido = ultimo;
      Log(5, CL_GrbOk, QStringLiteral("SrvCli: Found WS=%1 (%2)").arg(ValorLog(p.ws), ValorLog(p.elegido)));
    } else {
      p.ws = p.elegido = "127.0.0.1";
      Log(5, CL_GrbEr, QStringLiteral("SrvCli: By default WS=%1, %2").arg(ValorLog(p.ws), ValorLog(p.elegido)));
    }
  } else {
    p.ws = p.elegido = "127.0.0.1";
    Log(5, CL_GrbEr, QStringLiteral("SrvCli: By default WS=%1").arg(ValorLog(p.ws)));
  }
  barras = CountFields(registro);

  // The number only labels log lines and pings. Starting from 0 it runs 1, 2, … 1000 and then
  // returns to 1, since 1000 % 1000 + 1 = 1; it is not unique over time.
  p.numero = contadorHilos_;
  contadorHilos_ = contadorHilos_ % 1000 + 1;
  // Copied because p is moved into Lanza, and the refusal below still needs these values when no
  // thread was started.
  const QByteArray ws = p.ws;
  const QByteArray elegido = p.elegido;
  const QByteArray kc = p.kc;
  using L = GrupoHilos::Lanzamiento;
  const L lanzado = hilos_->Lanza(std::move(p));
  if (lanzado == L::Lanzado) return;
  // Past a bound the request is refused as one whose thread could not start. Refusals take
  // turns with the answers that wait: a burst of them does not hold back the workstations
  // that answer, nor a steady flow of answers the refusals.
  Encola(RegistroSinHilo(FilaDeTipo(tipo)->clase, tipo, kc, ws, barras, Ahora()), CanalPMS::Turno::Rechazo);
  if (lanzado == L::LlenoPuesto) {
    Log(7, CL_GrbEr, QStringLiteral("SrvCli: Too many requests in flight to %1 (%2), refused")
                         .arg(ValorLog(elegido))
                         .arg(hilos_->MaxPorPuesto()));
  } else if (lanzado == L::LlenoTotal) {
    Log(7, CL_GrbEr, QStringLiteral("SrvCli: Too many requests in flight (%1), refused for %2")
                         .arg(hilos_->MaxTotal())
                         .arg(ValorLog(elegido)));
  } else {
    Log(7, CL_GrbEr, QString::fromLatin1(tipo == TK_KR || FilaDeTipo(tipo)->clase == 0
                                             ? "SrvCli: Encoder create thread error %1, %2"
                                             : "SrvCli: Encoder create thread error %1 (%2)")
                         .arg(ValorLog(ws), ValorLog(elegido)));
  }
}
