#include "proxy/CanalPMS.h"

#include "pmslink/records/MascaraTrafico.h"
#include "shared/Ansi.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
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

CanalPMS::~CanalPMS() { Cierra(); }

void CanalPMS::FijaLog(IDlgLog* log) {
  std::lock_guard g(mutexLog_);
  log_ = log;
}

void CanalPMS::Log(int nivel, int categoria, const QString& texto) {
  std::lock_guard g(mutexLog_);
  if (log_ != nullptr) log_->Log(nivel, categoria, texto);
}

qsizetype CanalPMS::EnviaBloqueado(const QByteArray& datos) {
  const auto listo = ultimoEnvio_ + kPausa;
  if (std::chrono::steady_clock::now() < listo) std::this_thread::sleep_until(listo);
  qsizetype n = fd_ < 0 ? -1 : EnviaTodo(fd_, datos.constData(), datos.size());
  ultimoEnvio_ = std::chrono::steady_clock::now();
  if (n < static_cast<qsizetype>(datos.size())) {
    Log(7, CL_SrvErrorEnvia, QStringLiteral("SrvCli: Error to send to server"));
    return 0;
  }
  Log(9, CL_SrvEnvia,
      QStringLiteral("SrvCli: (%1) %2").arg(n, 3, 10, QChar(u'0')).arg(MascaraRegistroEnviado(TextoDeAnsi(datos))));
  return n;
}

qsizetype CanalPMS::Send(const QByteArray& datos) {
  std::unique_lock bloqueo(mutex_, std::defer_lock);
  if (!bloqueo.try_lock_for(kEsperaMutex)) {
    std::lock_guard g(mutexCola_);
    if (static_cast<int>(cola_.size()) >= kMaxPendientes) {
      Log(7, CL_SrvErrorEnvia, QStringLiteral("SrvCli: Timeout"));
      return 0;
    }
    cola_.push_back(datos);
    Log(7, CL_SrvErrorEnvia, QStringLiteral("SrvCli: Timeout, queued (%1)").arg(cola_.size()));
    return datos.size();
  }
  return EnviaBloqueado(datos);
}

bool CanalPMS::Drena() {
  {
    std::lock_guard g(mutexCola_);
    if (cola_.empty()) return false;
  }
  std::unique_lock bloqueo(mutex_, std::try_to_lock);
  if (!bloqueo.owns_lock()) return false;
  if (std::chrono::steady_clock::now() < ultimoEnvio_ + kPausa) return false;
  QByteArray datos;
  {
    std::lock_guard g(mutexCola_);
    if (cola_.empty()) return false;
    datos = cola_.front();
    cola_.pop_front();
  }
  return EnviaBloqueado(datos) > 0;
}

int CanalPMS::Pendientes() {
  std::lock_guard g(mutexCola_);
  return static_cast<int>(cola_.size());
}

void CanalPMS::Adopta(int fd) {
  std::lock_guard bloqueo(mutex_);
  if (fd_ >= 0) {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
  }
  fd_ = fd;
}

void CanalPMS::Cierra() {
  std::lock_guard bloqueo(mutex_);
  if (fd_ >= 0) {
    ::shutdown(fd_, SHUT_WR);
    ::close(fd_);
    fd_ = -1;
  }
  std::lock_guard g(mutexCola_);
  cola_.clear();
}

bool CanalPMS::Abierto() {
  std::lock_guard bloqueo(mutex_);
  return fd_ >= 0;
}
