#include "tools/watchdog/Vigilante.h"

#include "platform/Procesos.h"
#include "shared/RtError.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

QList<EntradaVigilancia> ListaVigilanciaSitio() {
  return {
      {QStringLiteral("Habitalis_TCPIP_server"), QStringLiteral("Habitalis_TCPIP_server"), {}, true},
      {QStringLiteral("Habitalis_TCPIP"), QStringLiteral("Habitalis_TCPIP"), {}, false},
      {QStringLiteral("Habitalis_Revalidador"), QStringLiteral("Habitalis_Revalidador"), {}, false},
      // The proxy resolves its configuration file against the watchdog's folder, which
      // every program started here inherits as its working folder.
      {QStringLiteral("Kestrel"), QStringLiteral("Kestrel"), {QStringLiteral("./Kestrel.xml")}, false},
      {QStringLiteral("Habitalis_IFC"), QStringLiteral("Habitalis_IFC"), {}, false},
      {QStringLiteral("boothrun"), QStringLiteral("roomdesk"), {}, false},
  };
}

bool AvisaSiOtraCopia(const QString& nombrePropio) {
  if (CuentaProcesos(nombrePropio) <= 1) return false;
  QString otras = DescribeOtrasCopias(nombrePropio);
  if (otras.isEmpty()) otras = QStringLiteral("a copy that has just ended");
  std::fprintf(stderr, "%s is already running (%s)\n", qPrintable(nombrePropio), qPrintable(otras));
  std::fflush(stderr);
  return true;
}

int RetrasoInicial(const QString& carpeta) {
  const QDir dir(carpeta);
  if (QFileInfo::exists(dir.filePath(QString::fromUtf16(kMarcaEspera30)))) return 30000;
  if (QFileInfo::exists(dir.filePath(QString::fromUtf16(kMarcaEspera60)))) return 60000;
  return 0;
}

QString FicheroEnCarpeta(const QString& carpeta, const QString& nombre) {
  const QDir dir(carpeta);
  if (QFileInfo(dir.filePath(nombre)).isFile()) return nombre;
  // The site's files were named on a system that ignores letter case.
  for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden)) {
    if (f.compare(nombre, Qt::CaseInsensitive) == 0) return f;
  }
  return {};
}

Vigilante::Vigilante(Opciones opciones) : op_(std::move(opciones)) {
  timerUP_.setInterval(op_.periodoMs);
  connect(&timerUP_, &QTimer::timeout, this, [this] { CicloVigilancia(); });
}

void Vigilante::Carga() {
  // The tick timer counts from the load, so a tick can follow soon after the delay.
  timerUP_.start();
  const int retraso = RetrasoInicial(op_.carpeta);
  if (retraso > 0 && op_.duerme) op_.duerme(retraso);
  CicloVigilancia();
}

bool Vigilante::CicloVigilancia() {
  if (saliendo_) return false;
  // A tick inside the wait for the first program would start a cycle within this one.
  if (enCiclo_) return true;
  enCiclo_ = true;
  struct Fin {
    bool& f;
    ~Fin() { f = false; }
  } fin{enCiclo_};

  try {
    if (AvisaSiOtraCopia(op_.nombrePropio)) {
      saliendo_ = true;
      timerUP_.stop();
      if (op_.salir) op_.salir(SalidaVigilante::OtraCopia);
      return false;
    }
    QDir::setCurrent(op_.carpeta);
    for (const EntradaVigilancia& e : op_.lista) {
      const QString fichero = FicheroEnCarpeta(op_.carpeta, e.fichero);
      if (fichero.isEmpty()) continue;
      if (ProcesoActivo(e.procesoProbado)) continue;
      const QString ruta = QDir(op_.carpeta).filePath(fichero);
      // A start that fails is tried again at the next cycle; nothing is reported.
      if (e.esperaFin) {
        EjecutaYEspera(QStringList{ruta} + e.argumentos, 2);
      } else {
        QProcess::startDetached(ruta, e.argumentos, op_.carpeta);
      }
    }
  } catch (...) {
    // The process list could not be read: starting programs blind could run a second copy
    // of each, so this cycle starts nothing and the next one looks again.
  }
  return true;
}
