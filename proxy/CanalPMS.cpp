#include "proxy/CanalPMS.h"

#include "pmslink/records/MascaraTrafico.h"
#include "shared/Ansi.h"

#include <cerrno>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

qsizetype EnviaTodo(int fd, const char* datos, qsizetype largo, int plazoMs) {
  qsizetype hecho = 0;
  while (hecho < largo) {
    const ssize_t n = ::send(fd, datos + hecho, static_cast<size_t>(largo - hecho), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      hecho += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      const int r = ::poll(&p, 1, plazoMs);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return -1;
      continue;
    }
    return -1;
  }
  return hecho;
}

namespace {

QString Mascara(const QByteArray& datos) { return MascaraRegistroEnviado(TextoDeAnsi(datos)); }

// A forwarding thread's way to the PMS: the connection its request came on, and no other.
class EnlaceConexion final : public ISckCli {
 public:
  EnlaceConexion(std::shared_ptr<CanalPMS> canal, quint64 conexion) : canal_(std::move(canal)), conexion_(conexion) {}
  qsizetype Send(const QByteArray& datos) override { return canal_->EnviaEn(conexion_, datos); }

 private:
  std::shared_ptr<CanalPMS> canal_;
  quint64 conexion_;
};

}  // namespace

CanalPMS::CanalPMS(IDlgLog* log) : log_(log), escritor_([this] { Escritor(); }) {
  // Told apart from the forwarding threads in the system's thread list.
  ::pthread_setname_np(escritor_.native_handle(), "KestrelEnvioPMS");
}

CanalPMS::~CanalPMS() {
  {
    std::unique_lock bloqueo(mutex_);
    parar_ = true;
    // A record that a PMS does not read would hold the writer for good.
    if (escribiendo_) EsperaEscritura(bloqueo);
  }
  cambio_.notify_all();
  escritor_.join();
  Cierra();
}

void CanalPMS::FijaLog(IDlgLog* log) {
  std::lock_guard g(mutexLog_);
  log_ = log;
}

void CanalPMS::Log(int nivel, int categoria, const QString& texto) {
  std::lock_guard g(mutexLog_);
  if (log_ != nullptr) log_->Log(nivel, categoria, texto);
}

qsizetype CanalPMS::Resultado(const QByteArray& datos, qsizetype escritos) {
  if (escritos < static_cast<qsizetype>(datos.size())) {
    Log(7, CL_SrvErrorEnvia, QStringLiteral("SrvCli: Error to send to server"));
    return 0;
  }
  Log(9, CL_SrvEnvia, QStringLiteral("SrvCli: (%1) %2").arg(escritos, 3, 10, QChar(u'0')).arg(Mascara(datos)));
  return escritos;
}

CanalPMS::Envio CanalPMS::Siguiente() {
  std::deque<Envio>* cola = &enlace_;
  if (cola->empty()) {
    const bool rechazo = respuestas_.empty() || (!rechazos_.empty() && !ultimoFueRechazo_);
    cola = rechazo ? &rechazos_ : &respuestas_;
    ultimoFueRechazo_ = rechazo;
  }
  Envio envio = std::move(cola->front());
  cola->pop_front();
  return envio;
}

qsizetype CanalPMS::Escribe(std::unique_lock<std::mutex>& bloqueo, const QByteArray& datos) {
  const int fd = fd_;
  escribiendo_ = true;
  bloqueo.unlock();
  // No time limit: a PMS that reads slowly gets the rest of the record when it reads again.
  // Ending the link (a new PMS, Stop, Exit) cuts the wait by shutting the socket down.
  const qsizetype n = EnviaTodo(fd, datos.constData(), datos.size(), -1);
  bloqueo.lock();
  ultimoEnvio_ = std::chrono::steady_clock::now();
  std::deque<Envio> descartados;
  const bool fallo = n != datos.size() && fd_ == fd;
  if (fallo) {
    // Part of the record may be out: whatever followed would land inside it. The connection
    // ends here; the reading side sees the end and closes its half.
    ::shutdown(fd_, SHUT_RDWR);
    descartados = CierraBloqueado();
  }
  bloqueo.unlock();
  // The write ends once its lines are written: whoever waits for it (the end of the link,
  // and at exit the daily file, which closes after it) finds every record it dropped named.
  const qsizetype resultado = Resultado(datos, n);
  if (fallo) Log(7, CL_SrvErrorEnvia, QStringLiteral("SrvCli: The link ends: a record could not be written whole"));
  Descarta(descartados);
  bloqueo.lock();
  escribiendo_ = false;
  // Only someone who waits for this write to end needs to hear of it: an idle writer woken
  // for nothing would take a processor from the PMS's answer.
  if (HayEnCola() || esperanEscritura_ > 0) cambio_.notify_all();
  return resultado;
}

void CanalPMS::Escritor() {
  std::unique_lock bloqueo(mutex_);
  while (true) {
    cambio_.wait(bloqueo, [this] { return parar_ || (fd_ >= 0 && !despidiendo_ && !escribiendo_ && HayEnCola()); });
    if (parar_) return;
    const auto listo = ultimoEnvio_ + kPausa;
    if (std::chrono::steady_clock::now() < listo) {
      // The pause is taken without the lock: records keep coming into the queue meanwhile.
      cambio_.wait_until(bloqueo, listo, [this] { return parar_; });
      continue;
    }
    Envio envio = Siguiente();
    const qsizetype resultado = Escribe(bloqueo, envio.datos);
    if (envio.hecho) {
      bloqueo.unlock();
      envio.hecho->set_value(resultado);
      bloqueo.lock();
    }
  }
}

quint64 CanalPMS::Conexion() {
  std::lock_guard g(mutex_);
  return conexion_;
}

std::shared_ptr<ISckCli> CanalPMS::EnlaceActual() {
  return std::make_shared<EnlaceConexion>(shared_from_this(), Conexion());
}

qsizetype CanalPMS::Send(const QByteArray& datos) { return EnviaEn(Conexion(), datos); }

qsizetype CanalPMS::EnviaEn(quint64 conexion, const QByteArray& datos) {
  std::unique_lock bloqueo(mutex_);
  if (fd_ < 0 || parar_) {
    bloqueo.unlock();
    Log(7, CL_SrvErrorEnvia, QStringLiteral("SrvCli: Error to send to server"));
    return 0;
  }
  if (conexion != conexion_) {
    bloqueo.unlock();
    Log(7, CL_SrvErrorEnvia, QStringLiteral("SrvCli: Not sent, the link ended: (%1) %2")
                                 .arg(datos.size(), 3, 10, QChar(u'0'))
                                 .arg(Mascara(datos)));
    return 0;
  }
  // Nothing waits, nothing is being written and the pause is over: written from here, as
  // the writer would, without the hand-over to it.
  if (!HayEnCola() && !escribiendo_ && !despidiendo_ &&
      std::chrono::steady_clock::now() >= ultimoEnvio_ + kPausa)
    return Escribe(bloqueo, datos);
  auto hecho = std::make_shared<std::promise<qsizetype>>();
  std::future<qsizetype> resultado = hecho->get_future();
  respuestas_.push_back({datos, std::move(hecho)});
  cambio_.notify_all();
  bloqueo.unlock();
  try {
    return resultado.get();
  } catch (const std::future_error&) {
    return 0;
  }
}

bool CanalPMS::Encola(const QByteArray& datos, Turno turno) {
  {
    std::lock_guard g(mutex_);
    if (fd_ >= 0 && !parar_) {
      std::deque<Envio>& cola = turno == Turno::Enlace ? enlace_ : turno == Turno::Respuesta ? respuestas_ : rechazos_;
      cola.push_back({datos, nullptr});
      cambio_.notify_all();
      return true;
    }
  }
  Log(7, CL_SrvErrorEnvia, QStringLiteral("SrvCli: Error to send to server"));
  return false;
}

void CanalPMS::EsperaEscritura(std::unique_lock<std::mutex>& bloqueo) {
  if (!escribiendo_) return;
  ++esperanEscritura_;
  if (!cambio_.wait_for(bloqueo, std::chrono::milliseconds(1000), [this] { return !escribiendo_; })) {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    cambio_.wait(bloqueo, [this] { return !escribiendo_; });
  }
  --esperanEscritura_;
}

std::deque<CanalPMS::Envio> CanalPMS::CierraBloqueado() {
  if (fd_ >= 0) {
    ::shutdown(fd_, SHUT_WR);
    ::close(fd_);
    fd_ = -1;
  }
  std::deque<Envio> descartados = std::move(enlace_);
  for (std::deque<Envio>* cola : {&respuestas_, &rechazos_})
    for (Envio& e : *cola) descartados.push_back(std::move(e));
  enlace_.clear();
  respuestas_.clear();
  rechazos_.clear();
  return descartados;
}

void CanalPMS::Descarta(std::deque<Envio>& descartados) {
  for (Envio& e : descartados) {
    Log(7, CL_SrvErrorEnvia,
        QStringLiteral("SrvCli: Not sent, the link ended: (%1) %2")
            .arg(e.datos.size(), 3, 10, QChar(u'0'))
            .arg(Mascara(e.datos)));
    if (e.hecho) e.hecho->set_value(0);
  }
}

void CanalPMS::Adopta(int fd) {
  std::deque<Envio> descartados;
  {
    std::unique_lock bloqueo(mutex_);
    EsperaEscritura(bloqueo);
    descartados = CierraBloqueado();
    fd_ = fd;
    ++conexion_;
    ultimoFueRechazo_ = false;
    cambio_.notify_all();
  }
  Descarta(descartados);
}

void CanalPMS::Despide(const QByteArray& ultimo) {
  std::deque<Envio> descartados;
  qsizetype n = -1;
  bool habia = false;
  {
    std::unique_lock bloqueo(mutex_);
    despidiendo_ = true;
    EsperaEscritura(bloqueo);
    if (fd_ >= 0) {
      habia = true;
      const int fd = fd_;
      const auto listo = ultimoEnvio_ + kPausa;
      // The pause and the write go without the lock, as the writer's do: an answer that a
      // forwarding thread hands over meanwhile waits in the queue (and goes with the link)
      // instead of at the lock. Like any write, this one keeps the socket open until it ends.
      escribiendo_ = true;
      bloqueo.unlock();
      std::this_thread::sleep_until(listo);
      n = EnviaTodo(fd, ultimo.constData(), ultimo.size(), 1000);
      bloqueo.lock();
      escribiendo_ = false;
      ultimoEnvio_ = std::chrono::steady_clock::now();
    }
    despidiendo_ = false;
    descartados = CierraBloqueado();
    if (esperanEscritura_ > 0) cambio_.notify_all();
  }
  if (habia) Resultado(ultimo, n);
  Descarta(descartados);
}

bool CanalPMS::Despidiendo() {
  std::lock_guard g(mutex_);
  return despidiendo_;
}

void CanalPMS::Cierra() {
  std::deque<Envio> descartados;
  {
    std::unique_lock bloqueo(mutex_);
    EsperaEscritura(bloqueo);
    descartados = CierraBloqueado();
  }
  Descarta(descartados);
}

bool CanalPMS::Abierto() {
  std::lock_guard g(mutex_);
  return fd_ >= 0;
}

int CanalPMS::Pendientes() {
  std::lock_guard g(mutex_);
  return static_cast<int>(enlace_.size() + respuestas_.size() + rechazos_.size());
}

int CanalPMS::EsperanEscritura() {
  std::lock_guard g(mutex_);
  return esperanEscritura_;
}
