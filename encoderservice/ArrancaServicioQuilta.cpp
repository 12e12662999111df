/*
 * Picks one of two configured programs, starts it if no process of its file name is running, and
 * answers from the process list rather than from an exit code. The logger's path wins whenever it
 * names an executable file; the second path is not tried even if the logger then fails to start.
 */
#include "encoderservice/ArrancaServicioQuilta.h"

#include "lockdb/AjustesSitio.h"
#include "platform/Procesos.h"
#include "shared/CarpetaPrograma.h"
#include "shared/CfgXml.h"
#include "shared/Log.h"
#include "shared/RtError.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kClaveRegistro = QStringLiteral("QuiltaEncoderLogPath");

// The logger's path from cfg.xml, written there with its default when missing.
QString RutaRegistrador() {
  const QString ruta = RutaPrograma(QStringLiteral("cfg.xml"));
  DocumentoXml doc;
  // Without a readable cfg.xml the path is empty, which Ejecutable refuses, so the second program
  // gets its turn.
  if (!CfgXml_Cargar(doc, ruta)) return {};
  if (!CfgXml_Existe(doc, kClaveRegistro)) {
    CfgXml_Anade(doc, kClaveRegistro, QStringLiteral("/opt/corvane/quiltaencoderservice/QuiltaEncoderLog"));
    CfgXml_Guardar(doc, ruta);
  }
  return CfgXml_Leer(doc, kClaveRegistro);
}

// Only an absolute path of an executable file is run.
bool Ejecutable(const QString& ruta) {
  const QFileInfo f(ruta);
  return f.isAbsolute() && f.isFile() && f.isExecutable();
}

QString Nombre(const QString& ruta) { return QFileInfo(ruta).fileName(); }

// The current folder belongs to the whole process, so it is put back after the wait.
void EjecutaEn(const QString& programa, const QString& argumento) {
  const QString antes = QDir::currentPath();
  QDir::setCurrent(QFileInfo(programa).absolutePath());
  EjecutaYEspera({programa, argumento}, 2);
  QDir::setCurrent(antes);
}

}  // namespace

qint16 ArrancaServicioQuilta() {
  try {
    const QString a = RutaRegistrador();
    const QString b = Ajustes().TapwellEmuPath;
    QString nombre;
    if (Ejecutable(a)) {
      nombre = Nombre(a);
      if (!ProcesoActivo(nombre)) EjecutaEn(a, QStringLiteral("--start"));
    } else if (Ejecutable(b)) {
      nombre = Nombre(b);
      // The process is looked up before each argument, so "--start" is used only if
      // "--startservice" left the program not running.
      for (const char* argumento : {"--startservice", "--start"})
        if (!ProcesoActivo(nombre)) EjecutaEn(b, QLatin1String(argumento));
    } else {
      return 1;
    }
    return ProcesoActivo(nombre) ? 0 : 1;
  } catch (const RtError& e) {
    GrabaError(QStringLiteral("ArrancaServicioQuilta"), e);
    return 1;
  }
}
