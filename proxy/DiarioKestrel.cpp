#include "proxy/DiarioKestrel.h"

#include "shared/Ansi.h"
#include "shared/CaracteresControl.h"
#include "shared/EscrituraFicheros.h"
#include "shared/MascaraPistas.h"
#include "shared/Reloj.h"

#include <QFileInfo>


namespace {

constexpr auto kEsperaMutex = std::chrono::milliseconds(1000);
constexpr char kGuiones[] = "---------------------------------------";

QByteArray MarcaFichero(const QDateTime& m, const char* que) {
  return AnsiDeTexto(m.toString(QStringLiteral("MM.dd hh:mm:ss"))) + " " + que + " : " + kGuiones + " \r\n";
}

}  // namespace

DiarioKestrel::DiarioKestrel(Ajustes ajustes) : ajustes_(std::move(ajustes)) {}

DiarioKestrel::~DiarioKestrel() {
  std::lock_guard g(mutex_);
  CierraFichero();
}

void DiarioKestrel::FijaPantalla(std::function<void(const QString&, int, const QString&)> pantalla) {
  std::lock_guard g(mutexPantalla_);
  pantalla_ = std::move(pantalla);
}

void DiarioKestrel::FijaAlAbrir(std::function<void(const QString&, const QString&)> alAbrir) {
  std::lock_guard g(mutex_);
  alAbrir_ = std::move(alAbrir);
}

void DiarioKestrel::Log(int nivel, int categoria, const QString& textoDado) {
  const QDateTime ahora = Ahora();
  if (nivel > ajustes_.nivelPantalla && nivel > ajustes_.nivelFichero) return;
  // Whatever a line quotes (a record, a workstation's answer, an error), no track in clear,
  // and no frame byte or line break that would split it.
  const QString texto = EscapaControles(EnmascaraPistas(textoDado));
  std::unique_lock g(mutex_, std::defer_lock);
  if (!g.try_lock_for(kEsperaMutex)) return;
  if (nivel <= ajustes_.nivelPantalla) {
    std::lock_guard p(mutexPantalla_);
    if (pantalla_) pantalla_(ahora.toString(QStringLiteral("hh:mm:ss.zzz")), categoria, texto);
  }
  if (fichero_.isOpen() && nivel <= ajustes_.nivelFichero) {
    if (ahora.date() != fecha_) {
      CierraFichero();
      Abre();
    }
    if (fichero_.isOpen()) {
      fichero_.write(AnsiDeTexto(ahora.toString(QStringLiteral("MM.dd hh:mm:ss.zzz"))) + " " +
                     EtiquetaCategoria(categoria) + " : " + AnsiDeTexto(texto) + "\r\n");
      fichero_.flush();
    }
  }
}

void DiarioKestrel::OpenLogFile() {
  std::lock_guard g(mutex_);
  Abre();
}

void DiarioKestrel::CloseLogFile() {
  std::lock_guard g(mutex_);
  CierraFichero();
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
  fichero_.setFileName(ruta);
  // Owner-only like the program's other files; a file left by an older run is tightened.
  constexpr QFileDevice::Permissions kPropietario = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  QString motivo;
  const Escritura abierto = AbreParaAnadir(fichero_, QIODevice::WriteOnly | QIODevice::Append, kPropietario, true,
                                           &motivo);
  if (abierto != Escritura::Hecha) {
    // The day's lines then reach the screen only; the mutex is held, so not through Log.
    if (abierto == Escritura::Enlace && AvisaEnlace(ruta, motivo)) {
      std::lock_guard p(mutexPantalla_);
      if (pantalla_) pantalla_(ahora.toString(QStringLiteral("hh:mm:ss.zzz")), CL_Error, motivo);
    }
    return;
  }
  fecha_ = ahora.date();
  fichero_.write(MarcaFichero(ahora, "*INI*"));
  fichero_.flush();
  if (alAbrir_) alAbrir_(ajustes_.carpeta, base_);
}

void DiarioKestrel::CierraFichero() {
  if (!fichero_.isOpen()) return;
  fichero_.write(MarcaFichero(Ahora(), "*FIN*"));
  fichero_.flush();
  fichero_.close();
}
