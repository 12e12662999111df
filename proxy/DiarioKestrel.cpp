#include "proxy/DiarioKestrel.h"

#include "shared/Ansi.h"
#include "shared/CaracteresControl.h"
#include "shared/EscrituraFicheros.h"
#include "shared/MascaraPistas.h"
#include "shared/Reloj.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kGuiones[] = "---------------------------------------";

QByteArray MarcaFichero(const QDateTime& m, const char* que) {
  return AnsiDeTexto(m.toString(QStringLiteral("MM.dd hh:mm:ss"))) + " " + que + " : " + kGuiones + " \r\n";
}

QByteArray LineaFichero(const QDateTime& m, int categoria, const QString& texto) {
  return AnsiDeTexto(m.toString(QStringLiteral("MM.dd hh:mm:ss.zzz"))) + " " + EtiquetaCategoria(categoria) + " : " +
         AnsiDeTexto(texto) + "\r\n";
}

}  // namespace

DiarioKestrel::DiarioKestrel(Ajustes ajustes) : ajustes_(std::move(ajustes)), escritor_([this] { Escritor(); }) {}

DiarioKestrel::~DiarioKestrel() {
  {
    std::lock_guard c(mutexCola_);
    finEscritor_ = true;
  }
  hayLineas_.notify_all();
  escritor_.join();
  std::lock_guard g(mutex_);
  VaciaCola();
  CierraAlFinal();
}

void DiarioKestrel::FijaPantalla(std::function<void(const QString&, int, const QString&)> pantalla) {
  std::lock_guard p(mutexPantalla_);
  pantalla_ = std::move(pantalla);
}

void DiarioKestrel::FijaAlAbrir(std::function<void(const QString&, const QString&)> alAbrir) {
  std::lock_guard g(mutex_);
  alAbrir_ = std::move(alAbrir);
}

void DiarioKestrel::FijaAntesDeEscribir(std::function<void()> antes) {
  std::lock_guard g(mutex_);
  antesDeEscribir_ = std::move(antes);
}

void DiarioKestrel::Log(int nivel, int categoria, const QString& textoDado) {
  const QDateTime ahora = Ahora();
  if (nivel > ajustes_.nivelPantalla && nivel > ajustes_.nivelFichero) return;
  // Whatever a line quotes (a record, a workstation's answer, an error), no track in clear,
  // and no frame byte or line break that would split it.
  Linea linea{ahora, nivel, categoria, EscapaControles(EnmascaraPistas(textoDado))};
  {
    std::lock_guard c(mutexCola_);
    if (static_cast<qsizetype>(cola_.size()) >= kMaxEnEspera) {
      ++cola_.back().siguenPerdidas;
      return;
    }
    cola_.push_back(std::move(linea));
  }
  hayLineas_.notify_one();
}

void DiarioKestrel::Vacia() {
  std::lock_guard g(mutex_);
  VaciaCola();
}

void DiarioKestrel::Escritor() {
  // Told apart from the program's own threads in a process listing.
  ::pthread_setname_np(::pthread_self(), "DiarioKestrel");
  std::unique_lock c(mutexCola_);
  while (true) {
    hayLineas_.wait(c, [this] { return finEscritor_ || !cola_.empty(); });
    if (cola_.empty()) return;
    c.unlock();
    {
      std::lock_guard g(mutex_);
      VaciaCola();
    }
    c.lock();
  }
}

void DiarioKestrel::VaciaCola() {
  while (true) {
    Linea linea;
    {
      std::lock_guard c(mutexCola_);
      if (cola_.empty()) return;
      linea = std::move(cola_.front());
      cola_.pop_front();
    }
    Escribe(linea);
  }
}

void DiarioKestrel::Escribe(const Linea& linea) {
  if (linea.nivel <= ajustes_.nivelPantalla) APantalla(linea.momento, linea.categoria, linea.texto);
  if (quiereFichero_ && linea.nivel <= ajustes_.nivelFichero) AlFichero(linea.momento, linea.categoria, linea.texto);
  if (linea.siguenPerdidas > 0) Desborda(linea.siguenPerdidas);
}

void DiarioKestrel::APantalla(const QDateTime& momento, int categoria, const QString& texto) {
  std::lock_guard p(mutexPantalla_);
  if (pantalla_) pantalla_(momento.toString(QStringLiteral("hh:mm:ss.zzz")), categoria, texto);
}

void DiarioKestrel::Desborda(qint64 cuantas) {
  const QString motivo = QStringLiteral("more than %1 lines waited for it").arg(kMaxEnEspera);
  if (quiereFichero_) {
    Pierde(motivo, cuantas);
    return;
  }
  // No daily file: they were for the screen.
  std::fprintf(stderr, "Kestrel: %lld log lines were dropped, %s\n", static_cast<long long>(cuantas),
               qPrintable(motivo));
  std::fflush(stderr);
}

void DiarioKestrel::AlFichero(const QDateTime& ahora, int categoria, const QString& texto) {
  if (!fichero_.isOpen() || ahora.date() != fecha_ || !EnSuCarpeta()) {
    CierraFichero();
    Abre();
  }
  if (!fichero_.isOpen()) {
    Pierde(motivoApertura_);
    return;
  }
  if (falloDicho_ || perdidas_ > 0) {
    // The file says where it lacks lines, before the first one that goes in again.
    if (perdidas_ > 0 && !Anade(LineaFichero(ahora, CL_Error,
                                             QStringLiteral("Daily log: %1 lines before this one could not be "
                                                            "written: %2")
                                                 .arg(perdidas_)
                                                 .arg(motivoPerdida_)))) {
      Pierde(errorEscritura_);
      return;
    }
    std::fprintf(stderr, "Kestrel: the daily log %s is written again; %lld lines were lost\n",
                 qPrintable(ruta_), static_cast<long long>(perdidas_));
    std::fflush(stderr);
    falloDicho_ = false;
    perdidas_ = 0;
  }
  if (!Anade(LineaFichero(ahora, categoria, texto))) Pierde(errorEscritura_);
}

bool DiarioKestrel::EnSuCarpeta() {
  // A file removed by hand, or with its folder, still takes lines, which nobody will read.
  struct stat info {};
  return ::fstat(fichero_.handle(), &info) != 0 || info.st_nlink > 0;
}

bool DiarioKestrel::Anade(const QByteArray& datos) {
  // Written here rather than through QFile, which reports a part written as a success
  // without its reason.
  const int fd = fichero_.handle();
  struct stat info {};
  const off_t antes = ::fstat(fd, &info) == 0 ? info.st_size : -1;
  qsizetype hecho = 0;
  while (hecho < datos.size()) {
    if (antesDeEscribir_) antesDeEscribir_();
    const ssize_t n = ::write(fd, datos.constData() + hecho, static_cast<size_t>(datos.size() - hecho));
    if (n > 0) {
      hecho += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    errorEscritura_ = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
    // A line the disk took only in part is taken back.
    if (hecho > 0 && antes >= 0) {
      [[maybe_unused]] const int r = ::ftruncate(fd, antes);
    }
    return false;
  }
  return true;
}

void DiarioKestrel::DiceFallo(const QString& motivo) {
  if (falloDicho_) return;
  falloDicho_ = true;
  // A link refused at the file's path was said where it was refused.
  if (!fichero_.isOpen() && enlaceDicho_) return;
  const QString texto = QStringLiteral("the daily log %1 cannot be written: %2; its lines are lost until it can be")
                            .arg(ruta_, motivo);
  std::fprintf(stderr, "Kestrel: %s\n", qPrintable(texto));
  std::fflush(stderr);
  // The mutex is held: to the screen directly, not through Log.
  APantalla(Ahora(), CL_Error, texto);
}

void DiarioKestrel::Pierde(const QString& motivo, qint64 cuantas) {
  perdidas_ += cuantas;
  motivoPerdida_ = motivo;
  DiceFallo(motivo);
}

void DiarioKestrel::OpenLogFile() {
  std::lock_guard g(mutex_);
  VaciaCola();
  quiereFichero_ = !ajustes_.carpeta.isEmpty();
  Abre();
  if (quiereFichero_ && !fichero_.isOpen()) DiceFallo(motivoApertura_);
}

void DiarioKestrel::CloseLogFile() {
  std::lock_guard g(mutex_);
  VaciaCola();
  quiereFichero_ = false;
  CierraAlFinal();
}

bool DiarioKestrel::Abierto() {
  std::lock_guard g(mutex_);
  return fichero_.isOpen();
}

QString DiarioKestrel::Base() {
  std::lock_guard g(mutex_);
  return base_;
}

void DiarioKestrel::Abre() {
  if (ajustes_.carpeta.isEmpty()) {
    base_.clear();
    return;
  }
  const QDateTime ahora = Ahora();
  base_ = QStringLiteral("Vora") + ahora.toString(QStringLiteral("MMdd"));
  QFile::remove(ajustes_.carpeta + u'/' + base_ + QStringLiteral(".log"));
  const QString ruta = ajustes_.carpeta + u'/' + base_ + QStringLiteral(".txt");
  // A file last written in another month is a year old: replaced; one of this month is continued.
  const QFileInfo previo(ruta);
  if (previo.exists() && !previo.isSymLink()) {
    const QDate escrito = previo.lastModified().date();
    if (escrito.month() != ahora.date().month()) QFile::remove(ruta);
  }
  ruta_ = ruta;
  fichero_.setFileName(ruta);
  // Owner-only like the program's other files; a file left by an older run is tightened.
  constexpr QFileDevice::Permissions kPropietario = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  // Lines go through its descriptor (Anade): QFile holds nothing back in a buffer of its own.
  const Escritura abierto = AbreParaAnadir(
      fichero_, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, kPropietario, true, &motivoApertura_);
  enlaceDicho_ = abierto == Escritura::Enlace;
  if (abierto != Escritura::Hecha) {
    // The day's lines then reach the screen only; the mutex is held, so not through Log.
    if (abierto == Escritura::Enlace && AvisaEnlace(ruta, motivoApertura_)) APantalla(ahora, CL_Error, motivoApertura_);
    return;
  }
  fecha_ = ahora.date();
  if (!Anade(MarcaFichero(ahora, "*INI*"))) Pierde(errorEscritura_);
  if (alAbrir_) alAbrir_(ajustes_.carpeta, base_);
}

void DiarioKestrel::CierraAlFinal() {
  if (perdidas_ > 0) {
    // Lines lost with none written since: the count is said here, the last chance.
    if (fichero_.isOpen())
      Anade(LineaFichero(Ahora(), CL_Error,
                         QStringLiteral("Daily log: %1 lines before this one could not be written: %2")
                             .arg(perdidas_)
                             .arg(motivoPerdida_)));
    std::fprintf(stderr,
                 "Kestrel: the daily log %s closes without the last %lld lines meant for it (why is said above)\n",
                 qPrintable(ruta_), static_cast<long long>(perdidas_));
    std::fflush(stderr);
    perdidas_ = 0;
    falloDicho_ = false;
  }
  CierraFichero();
}

void DiarioKestrel::CierraFichero() {
  if (!fichero_.isOpen()) return;
  Anade(MarcaFichero(Ahora(), "*FIN*"));
  fichero_.close();
}
