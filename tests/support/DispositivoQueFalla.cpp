/*
 * Makes writes fail on a planned count, either through a wrapper around an open device or through
 * a file factory installed for the object's lifetime. Both pass their bytes through a
 * ContadorFallo.
 */
#include "tests/support/DispositivoQueFalla.h"

#include "shared/EscrituraFicheros.h"

#include <QFileInfo>

DispositivoQueFalla::DispositivoQueFalla(QIODevice& destino, PlanFallo plan) : destino_(destino), contador_(plan) {
  // The destination must already be open, because its mode is copied here; flags outside this mask
  // are dropped.
  open(destino.openMode() & (QIODevice::ReadWrite | QIODevice::Append | QIODevice::Text));
}

qint64 DispositivoQueFalla::writeData(const char* datos, qint64 n) {
  const qint64 r = contador_.Escribe(datos, n, [this](const char* d, qint64 m) { return destino_.write(d, m); });
  if (contador_.HaFallado()) setErrorString(QStringLiteral("Connection lost"));
  return r;
}

FicherosQueFallan::FicherosQueFallan(const QString& nombre, PlanFallo plan) {
  const auto suyo = [nombre](const QString& ruta) { return QFileInfo(ruta).fileName() == nombre; };
  FabricaFicheros fabrica;
  // The lambda shares the counter instead of holding this object. Each matching file starts its
  // own count of writes.
  fabrica.ParaAnadir = [=, creados = creados_](const QString& ruta) -> std::unique_ptr<QFile> {
    if (!suyo(ruta)) return std::make_unique<QFile>(ruta);
    ++*creados;
    return std::make_unique<FicheroQueFalla>(ruta, plan);
  };
  fabrica.ParaGuardar = fabrica.ParaAnadir;
  FijaFabricaFicheros(std::move(fabrica));
}

FicherosQueFallan::~FicherosQueFallan() { RestauraFabricaFicheros(); }
