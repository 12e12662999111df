/*
 * Carries one PMS request to a workstation and brings its answer back, each on a detached thread.
 * GrupoHilos admits a request under its bounds, counts it and starts the thread; CVoraGrb then
 * resolves the destination, connects, sends the record and waits for one answer, which Run returns
 * through the link the request came with. When that fails, Run sends a failure record instead,
 * unless a stop cut the wait for the answer short. The threads and the group share one state block
 * with the counters and the stop flag, and waits for connection and answer are sliced so that the
 * flag is noticed.
 */
#include "proxy/CVoraGrb.h"

#include "pmslink/records/MascaraTrafico.h"
#include "proxy/RegistrosKestrel.h"
#include "proxy/RespuestaPuesto.h"
#include "shared/Ansi.h"
#include "shared/MascaraPistas.h"
#include "shared/Reloj.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString Texto(const QByteArray& b) { return TextoDeAnsi(b); }
QString Mascara(const QByteArray& b) { return MascaraRegistroEnviado(TextoDeAnsi(b)); }

// Connects within the time-out, looking at the stop flag every 100 ms; 0 or the errno.
int ConectaConPlazo(int fd, const sockaddr_in& destino, int plazoMs, const std::atomic<bool>& parar) {
  // The flags are kept to make the socket blocking again once the connect is over, since the
  // caller goes on with blocking sends and reads.
  const int flags = ::fcntl(fd, F_GETFL, 0);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int error = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&destino), sizeof destino) != 0) {
    if (errno != EINPROGRESS) return errno;
    // Stands unless poll reports the socket ready, so both an expired wait and a stop come out as
    // ETIMEDOUT. For a limit of 3000 ms the loop makes at most 30 polls of 100 ms.
    error = ETIMEDOUT;
    for (int restante = plazoMs; restante > 0 && !parar; restante -= 100) {
      pollfd p{fd, POLLOUT, 0};
      const int r = ::poll(&p, 1, 100);
      if (r < 0 && errno != EINTR) return errno;
      if (r > 0) {
        // Ready means finished, not connected: SO_ERROR replaces the presumed time-out with 0 or
        // the real cause.
        socklen_t largo = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &largo);
        break;
      }
    }
  }
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return error;
}

// The Internet checksum: 16-bit big-endian words are added, carries are folded back in, and the
// result is inverted. The bytes 08 00 00 01 add up to 0x0801 and give 0xF7FE.
quint16 SumaICMP(const unsigned char* datos, size_t largo) {
  quint32 suma = 0;
  for (size_t i = 0; i + 1 < largo; i += 2) suma += static_cast<quint32>(datos[i] << 8 | datos[i + 1]);
  // An odd last byte counts as the high half of a word whose low half is zero.
  if (largo % 2 != 0) suma += static_cast<quint32>(datos[largo - 1] << 8);
  while ((suma >> 16) != 0) suma = (suma & 0xffff) + (suma >> 16);
  return static_cast<quint16>(~suma);
}

}  // namespace

qint64 ResolveHostAddress(const QByteArray& nombre, QByteArray& texto) {
  texto.clear();
  QByteArray host = nombre;
  if (host.isEmpty()) {
    // Zero-filled and one byte longer than the size passed on, so the name is terminated even if
    // gethostname cuts it.
    char propio[256] = {};
    if (::gethostname(propio, 255) != 0) return -1;
    host = propio;
  }
  addrinfo pista{};
  pista.ai_family = AF_INET;
  pista.ai_socktype = SOCK_STREAM;
  addrinfo* lista = nullptr;
  if (::getaddrinfo(host.constData(), nullptr, &pista, &lista) != 0 || lista == nullptr) return -1;
  const in_addr dir = reinterpret_cast<const sockaddr_in*>(lista->ai_addr)->sin_addr;
  ::freeaddrinfo(lista);
  char punto[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &dir, punto, sizeof punto);
  texto = punto;
  return static_cast<qint64>(ntohl(dir.s_addr));
}

// The state lives in a shared block because the detached threads may still be running when the
// group is gone.
GrupoHilos::GrupoHilos(int maxPorPuesto, int maxTotal)
    : maxPorPuesto_(maxPorPuesto), maxTotal_(maxTotal), e_(std::make_shared<Estado>()) {}

GrupoHilos::~GrupoHilos() { Para(); }

// Checks the bounds and starts the thread under one lock, so two callers cannot both take the last
// place. The total is tested before the workstation's share. Names are lowered first: PC1 and pc1
// count as the same workstation.
GrupoHilos::Lanzamiento GrupoHilos::Lanza(GrbRequest peticion) {
  const QByteArray puesto = peticion.elegido.toLower();
  std::lock_guard g(e_->mutex);
  if (e_->parando) return Lanzamiento::SinHilo;
  if (e_->vivos >= maxTotal_) return Lanzamiento::LlenoTotal;
  int& enPuesto = e_->porPuesto[puesto];
  if (enPuesto >= maxPorPuesto_) {
    // The lookup above has created an entry at zero if there was none; it is removed so that a
    // refusal leaves nothing behind. This happens only with a bound of zero or less.
    if (enPuesto == 0) e_->porPuesto.erase(puesto);
    return Lanzamiento::LlenoPuesto;
  }
  const quint64 id = ++e_->ultimo;
  // Described now, because the request is moved into the thread and EnCurso still has to name it.
  e_->enCurso.emplace(id, DescribePeticion(peticion));
  try {
    // The thread holds its own reference to the state, which keeps the mutex and the stop flag
    // alive for as long as it runs.
    std::thread([e = e_, p = std::move(peticion), puesto, id]() mutable {
      {
        // The inner block destroys the job, and with it the request's hold on the log and the
        // link, before the thread is counted out. When Para sees zero, no job is left holding
        // them.
        CVoraGrb trabajo(std::move(p), e->parando);
        trabajo.Run();
      }
      std::lock_guard fin(e->mutex);
      --e->vivos;
      if (--e->porPuesto[puesto] <= 0) e->porPuesto.erase(puesto);
      e->enCurso.erase(id);
      e->fin.notify_all();
    }).detach();
  } catch (const std::exception&) {
    // A thread that cannot be created throws. The counters have not been raised yet, so only the
    // description and a workstation entry still at zero need undoing.
    e_->enCurso.erase(id);
    if (enPuesto == 0) e_->porPuesto.erase(puesto);
    return Lanzamiento::SinHilo;
  }
  // Raising the counters after the start is sound because the mutex is still held: a thread that
  // ends at once waits for it before it lowers them.
  ++e_->vivos;
  ++enPuesto;
  return Lanzamiento::Lanzado;
}

int GrupoHilos::Activos() {
  std::lock_guard g(e_->mutex);
  return e_->vivos;
}

QStringList GrupoHilos::EnCurso() {
  std::lock_guard g(e_->mutex);
  QStringList lista;
  for (const auto& [id, descripcion] : e_->enCurso) lista << descripcion;
  return lista;
}

int GrupoHilos::ActivosEn(const QByteArray& puesto) {
  std::lock_guard g(e_->mutex);
  // Looked up with find, since indexing would add an entry for each workstation asked about.
  const auto it = e_->porPuesto.find(puesto.toLower());
  return it == e_->porPuesto.end() ? 0 : it->second;
}

// The stop is final: the flag is never cleared, and Lanza refuses from then on. The wait releases
// the mutex so that threads can count themselves out. False means that some were still running at
// the time limit; they go on with their share of the state.
bool GrupoHilos::Para(int plazoMs) {
  std::unique_lock g(e_->mutex);
  e_->parando = true;
  return e_->fin.wait_for(g, std::chrono::milliseconds(plazoMs), [this] { return e_->vivos == 0; });
}

CVoraGrb::CVoraGrb(GrbRequest peticion, const std::atomic<bool>& parar) : p_(std::move(peticion)), parar_(parar) {}

QString CVoraGrb::Prefijo() const { return QStringLiteral("GB_%1: ").arg(p_.numero, 3, 10, QChar(u'0')); }

void CVoraGrb::Log(int nivel, int categoria, const QString& texto) {
  if (p_.log) p_.log->Log(nivel, categoria, Prefijo() + texto);
}

// Returns 1 when there is something to read, 0 when the time is up and -1 on a stop or a failure.
// Waiting in slices of at most 100 ms bounds how late a stop is noticed.
int CVoraGrb::EsperaEntrada(int fd, std::chrono::steady_clock::time_point limite) {
  using namespace std::chrono;
  while (true) {
    if (parar_) return -1;
    const auto resto = duration_cast<milliseconds>(limite - steady_clock::now()).count();
    if (resto <= 0) return 0;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(qMin<long long>(resto, 100)));
    if (r < 0 && errno != EINTR) return -1;
    // A hang-up or an error also counts as input: the recv that follows then reports the end or
    // the cause.
    if (r > 0) return (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0 ? 1 : -1;
  }
}

// True only for one complete record, left in respuesta_. The loop feeds RespuestaPuesto or tells
// it how the wait ended, and the switch afterwards judges by its state alone.
bool CVoraGrb::LeeRespuesta(int fd, std::chrono::steady_clock::time_point limite) {
  // One wait for the whole answer: a record that comes in pieces must end within it, and a
  // workstation that drips bytes does not make it longer.
  RespuestaPuesto respuesta;
  while (respuesta.Actual() == RespuestaPuesto::Estado::Incompleta) {
    const int hay = EsperaEntrada(fd, limite);
    if (hay < 0) {
      // The connection failed (a stop only ends the wait).
      if (!parar_) respuesta.Cierra();
      break;
    }
    if (hay == 0) {
      respuesta.Vence();
      break;
    }
    char buffer[16 * 1024];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero is the workstation closing its side; it is treated like a read error.
    if (n <= 0) {
      respuesta.Cierra();
      break;
    }
    respuesta.Anade(buffer, n);
  }
  switch (respuesta.Actual()) {
    case RespuestaPuesto::Estado::Completa:
      respuesta_ = respuesta.Registro();
      Log(9, CL_GrbRecibe,
          QStringLiteral("(%1) %2").arg(respuesta_.size(), 3, 10, QChar(u'0')).arg(Mascara(respuesta_)));
      Log(5, CL_GrbOk, QStringLiteral("Correct delivery and reception"));
      return true;
    case RespuestaPuesto::Estado::Rota: {
      // A workstation that sends something other than one record, or leaves mid-way, is
      // taken as one that died: the PMS hears of it now, and no LA is tried on it.
      MascaraTrafico mascara;
      Log(5, CL_GrbSinRespuesta, QStringLiteral("Broken answer, %1: (%2) %3")
                                     .arg(respuesta.Motivo())
                                     .arg(respuesta.Recibidos(), 3, 10, QChar(u'0'))
                                     .arg(mascara.Anade(Texto(respuesta.Principio()))));
      Log(5, CL_GrbEr, QStringLiteral("Incorrect delivery and reception"));
      return false;
    }
    case RespuestaPuesto::Estado::Incompleta:
      break;
  }
  if (parar_) {
    // Tells Run that this request is already named in the log and must not get a failure record.
    enCurso_ = true;
    // Level 0: a card the PMS never hears of is named in the daily file at every level.
    Log(0, CL_GrbEr, TextoEnCursoAlSalir(DescribePeticion(p_)));
    return false;
  }
  Log(5, CL_GrbSinRespuesta, QStringLiteral("Not received"));
  Log(5, CL_GrbEr, QStringLiteral("Incorrect delivery and reception"));
  // Tried on the connection that is still open, for requests of class 2. Its result goes to the
  // log only; the request has failed either way.
  if (p_.clase == 2 && !parar_) CheckLinkAlive(fd);
  return false;
}

// Makes the whole exchange on one connection and returns true only with an answer in respuesta_.
// Each return after the socket has been opened closes it.
bool CVoraGrb::ExchangeWithEncoder() {
  // As the log quotes them, among other values: each masked within its own bounds.
  const QString ws = EnmascaraPistas(Texto(p_.ws));
  const QString elegido = EnmascaraPistas(Texto(p_.elegido));
  QByteArray punto;
  const qint64 ip = ResolveHostAddress(p_.elegido, punto);
  if (ip < 0) {
    Log(5, CL_GrbEr, QStringLiteral("Address unresolved WS=%1 (%2)").arg(ws, elegido));
    return false;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Log(5, CL_GrbEr, QStringLiteral("Socket no open (Kestrel %1=%2)").arg(ws, elegido));
    return false;
  }
  sockaddr_in destino{};
  destino.sin_family = AF_INET;
  destino.sin_port = htons(static_cast<quint16>(p_.puertoGrb));
  destino.sin_addr.s_addr = htonl(static_cast<quint32>(ip));
  const int error = ConectaConPlazo(fd, destino, kPlazoConexionMs, parar_);
  if (error != 0) {
    Log(7, CL_GrbEr, QStringLiteral("Error connecting to encoder 'WS=%1 como %2' en %3 (err=%4)")
                         .arg(ws, elegido)
                         .arg(p_.puertoGrb)
                         .arg(error));
    // The ping only adds to the log whether the machine answers at all. A stop skips it, so as not
    // to lengthen the exit.
    if (!parar_) PingWorkstation(p_.elegido);
    ::close(fd);
    return false;
  }
  Log(7, CL_GrbOk, QStringLiteral("Connected"));

  int pendiente = 0;
  // Discards whatever the workstation sent before it was asked anything, so that those bytes are
  // not read as the start of the answer. FIONREAD keeps recv from blocking when nothing is there.
  while (::ioctl(fd, FIONREAD, &pendiente) == 0 && pendiente > 0) {
    char descarte[1024];
    if (::recv(fd, descarte, sizeof descarte, 0) <= 0) break;
    Log(9, CL_Grb, QStringLiteral("Buffer empty"));
  }

  bool recibido = false;
  if (EnviaTodo(fd, p_.registro.constData(), p_.registro.size()) != p_.registro.size()) {
    Log(5, CL_GrbSinRespuesta, QStringLiteral("Not sent"));
    Log(5, CL_GrbEr, QStringLiteral("Incorrect delivery and reception"));
  } else {
    // The time for the answer starts once the whole record has been handed to the system, so a
    // slow send does not shorten it.
    const auto limite = std::chrono::steady_clock::now() + kEspera;
    Log(5, CL_GrbEnvia, QStringLiteral("(%1) %2").arg(p_.registro.size(), 3, 10, QChar(u'0')).arg(Mascara(p_.registro)));
    recibido = LeeRespuesta(fd, limite);
  }
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  Log(5, CL_GrbOk, QStringLiteral("Disconected"));
  return recibido;
}

// Sends an LA and waits for any bytes, up to a new kEspera of its own, so a request that timed out
// can hold its thread for about twice that time.
void CVoraGrb::CheckLinkAlive(int fd) {
  const QByteArray la = RegistroLA(Ahora());
  if (EnviaTodo(fd, la.constData(), la.size()) != la.size()) {
    Log(5, CL_GrbErrorEnvia, QStringLiteral("I can not be send LA"));
    return;
  }
  const auto limite = std::chrono::steady_clock::now() + kEspera;
  Log(5, CL_GrbEnvia, QStringLiteral("Sent LA"));
  char buffer[1024];
  ssize_t n = -1;
  if (EsperaEntrada(fd, limite) == 1) n = ::recv(fd, buffer, 1023, 0);
  if (n > 0)
    Log(9, CL_GrbRecibe,
        QStringLiteral("Received LA (%1) %2").arg(n, 3, 10, QChar(u'0')).arg(Mascara(QByteArray(buffer, n))));
  else
    Log(9, CL_GrbSinRespuesta, QStringLiteral("NO Received LA"));
}

// Sends one echo request and waits about a second for the reply. The outcome is only logged, and
// nothing is returned to the caller.
void CVoraGrb::PingWorkstation(const QByteArray& nombre) {
  const QString n = Texto(nombre);
  static const char kCarga[] = "Kestrel Ping Alive";  // sent with its zero byte: 19 bytes
  QByteArray punto;
  const qint64 ip = ResolveHostAddress(nombre, punto);
  if (ip < 0) {
    Log(9, CL_GrbEr, QStringLiteral("PING %1: Unidentified ws").arg(n));
    return;
  }
  // An ICMP datagram socket where the system allows it (ping_group_range), else a raw
  // socket (root); neither: the ping is skipped.
  bool crudo = false;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    crudo = true;
  }
  if (fd < 0) {
    Log(9, CL_GrbEr, QStringLiteral("PING %1: no handle").arg(n));
    return;
  }
  // Eight header bytes and 19 of payload make 27, so the checksum goes through its odd-length
  // branch. The bytes not set below stay zero, among them the code and the high byte of the
  // sequence number.
  unsigned char paquete[8 + sizeof kCarga] = {};
  paquete[0] = ICMP_ECHO;
  // All threads share the process id; mixing in the request number gives requests with different
  // numbers different identifiers.
  const quint16 id = static_cast<quint16>(::getpid() ^ p_.numero);
  paquete[4] = static_cast<unsigned char>(id >> 8);
  paquete[5] = static_cast<unsigned char>(id);
  paquete[7] = 1;
  std::memcpy(paquete + 8, kCarga, sizeof kCarga);
  // Computed while the checksum field is still zero, as the algorithm requires, and stored high
  // byte first.
  const quint16 suma = SumaICMP(paquete, sizeof paquete);
  paquete[2] = static_cast<unsigned char>(suma >> 8);
  paquete[3] = static_cast<unsigned char>(suma);
  sockaddr_in destino{};
  destino.sin_family = AF_INET;
  destino.sin_addr.s_addr = htonl(static_cast<quint32>(ip));
  bool responde = false;
  if (::sendto(fd, paquete, sizeof paquete, 0, reinterpret_cast<const sockaddr*>(&destino), sizeof destino) > 0) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (!responde && std::chrono::steady_clock::now() < limite) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      unsigned char respuesta[128];
      sockaddr_in origen{};
      socklen_t largo = sizeof origen;
      const ssize_t r = ::recvfrom(fd, respuesta, sizeof respuesta, 0, reinterpret_cast<sockaddr*>(&origen), &largo);
      // A raw socket also receives ICMP traffic meant for others, so packets from another address
      // are skipped and the wait goes on.
      if (r <= 0 || origen.sin_addr.s_addr != destino.sin_addr.s_addr) continue;
      // A raw socket delivers the IP header too. Its low nibble gives the length in 32-bit words:
      // a first byte of 0x45 means 5 * 4 = 20 bytes to skip. A datagram socket starts at the ICMP
      // header.
      const size_t cabecera = crudo ? static_cast<size_t>((respuesta[0] & 0x0f) * 4) : 0;
      responde = static_cast<size_t>(r) > cabecera && respuesta[cabecera] == ICMP_ECHOREPLY;
    }
  }
  ::close(fd);
  if (responde)
    Log(9, CL_GrbOk, QStringLiteral("PING %1: answers %2").arg(n, Texto(punto)));
  else
    Log(9, CL_GrbEr, QStringLiteral("PING %1: does not answer %2").arg(n, Texto(punto)));
}

QString TextoEnCursoAlSalir(const QString& peticion) {
  return QStringLiteral("Exit: request still in flight, its outcome not known: ") + peticion;
}

// Names a request for the log without quoting its record: KC, room and workstation for KR, and for
// the rest the letters of the type, or ? when the type has no row.
QString DescribePeticion(const GrbRequest& p) {
  // Each value masked within its own bounds: once joined, a card number cut short where its
  // value ended reads as going on.
  const QString puesto = EnmascaraPistas(Texto(p.elegido));
  const int tipo = GetRecordType(p.registro);
  if (tipo != TK_KR) {
    const FilaTipoKestrel* fila = FilaDeTipo(tipo);
    return QStringLiteral("%1 for workstation %2").arg(QLatin1String(fila != nullptr ? fila->letras : "?"), puesto);
  }
  QByteArray habitacion;
  GetFieldRN(p.registro, habitacion);
  return QStringLiteral("KC %1, room %2, workstation %3")
      .arg(EnmascaraPistas(Texto(p.kc)), EnmascaraPistas(Texto(habitacion)), puesto);
}

void CVoraGrb::Run() {
  // An answer goes back only on the PMS connection its request came on: once that one has
  // ended nobody is left to hear it, and it is named here (a card may have been made).
  if (ExchangeWithEncoder()) {
    // A request without a link counts as undelivered, just like a send that returns zero or less.
    const qsizetype n = p_.enlace ? p_.enlace->Send(respuesta_) : 0;
    Log(5, n > 0 ? CL_GrbOk : CL_GrbEr,
        n > 0 ? QStringLiteral("Sucessful and notify") : QStringLiteral("Sucessful but not notify"));
    // Level 0: a card made that the PMS did not get is named in the daily file at every level.
    if (n <= 0)
      Log(0, CL_GrbEr, QStringLiteral("Answer not delivered, the PMS link of the request ended: %1 (%2)")
                           .arg(DescribePeticion(p_), Mascara(respuesta_.mid(1).chopped(1)).left(120)));
    return;
  }
  // Named already; the link is gone by then, and a failure record would call it failed.
  if (enCurso_) return;
  // Sent for every other failure, from an unresolved name to a broken answer. It carries the WS of
  // the request and not the destination chosen for it, because that is the one the PMS knows.
  const QByteArray fallo = RegistroSinConexion(p_.clase, p_.kc, p_.ws, Ahora());
  const qsizetype n = p_.enlace ? p_.enlace->Send(fallo) : 0;
  Log(5, CL_GrbEr, n > 0 ? QStringLiteral("Failure and notify") : QStringLiteral("Failure and not notify"));
  if (n <= 0)
    Log(5, CL_GrbEr,
        QStringLiteral("Failure record not delivered, the PMS link of the request ended: %1").arg(DescribePeticion(p_)));
}
