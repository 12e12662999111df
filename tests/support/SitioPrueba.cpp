#include "tests/support/SitioPrueba.h"

#include "shared/CarpetaPrograma.h"
#include "shared/EstadoPrograma.h"
#include "shared/Reloj.h"

#include <QDir>
#include <QFile>

SitioPrueba::SitioPrueba(const QString& nombrePrograma) {
  FijaCarpetaPrograma(dir_.path());
  FijaNombrePrograma(nombrePrograma);
  RestauraReloj();
  ReiniciaEstadoPrograma();
}

SitioPrueba::~SitioPrueba() {
  FijaCarpetaPrograma(QString());
  FijaNombrePrograma(QString());
  RestauraReloj();
  ReiniciaEstadoPrograma();
}

QString SitioPrueba::Carpeta() const { return dir_.path(); }

QString SitioPrueba::Ruta(const QString& nombre) const { return dir_.filePath(nombre); }

void SitioPrueba::PonMarca(const QString& nombre) { Escribe(nombre, QByteArray()); }

void SitioPrueba::QuitaMarca(const QString& nombre) { QFile::remove(Ruta(nombre)); }

QByteArray SitioPrueba::Lee(const QString& nombre) const {
  QFile f(Ruta(nombre));
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.readAll();
}

void SitioPrueba::Escribe(const QString& nombre, const QByteArray& contenido) const {
  QFile f(Ruta(nombre));
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(contenido);
}

CajasGuionizadas::CajasGuionizadas() { FijaSumideroMensajes(this); }

CajasGuionizadas::~CajasGuionizadas() { FijaSumideroMensajes(nullptr); }

int CajasGuionizadas::Muestra(const QString& texto, int estilo, const QString& titulo) {
  mostradas.push_back({texto, estilo, titulo});
  if (respuestas.empty()) return RespuestaPorDefecto(estilo);
  const int r = respuestas.front();
  respuestas.pop_front();
  return r;
}

QString VariableEntorno(const char* nombre, const QString& porDefecto) {
  const QByteArray valor = qgetenv(nombre);
  return valor.isEmpty() ? porDefecto : QString::fromLocal8Bit(valor);
}
