#include "shared/EscrituraFicheros.h"

#include "shared/RtError.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {
FabricaFicheros& Fabrica() {
  static FabricaFicheros fabrica;
  return fabrica;
}

thread_local RetencionCambiosFicheros* t_retencion = nullptr;
}  // namespace

std::unique_ptr<QFile> FicheroParaAnadir(const QString& ruta) {
  if (Fabrica().ParaAnadir) return Fabrica().ParaAnadir(ruta);
  return std::make_unique<QFile>(ruta);
}

std::unique_ptr<QSaveFile> FicheroParaGuardar(const QString& ruta) {
  if (Fabrica().ParaGuardar) return Fabrica().ParaGuardar(ruta);
  return std::make_unique<QSaveFile>(ruta);
}

void FijaFabricaFicheros(FabricaFicheros fabrica) { Fabrica() = std::move(fabrica); }

void RestauraFabricaFicheros() { Fabrica() = FabricaFicheros{}; }

RetencionCambiosFicheros::RetencionCambiosFicheros() : anterior_(t_retencion) { t_retencion = this; }

RetencionCambiosFicheros::~RetencionCambiosFicheros() {
  if (t_retencion == this) t_retencion = anterior_;
}

QString RetencionCambiosFicheros::Aplica() {
  if (t_retencion == this) t_retencion = anterior_;
  std::vector<Cambio> cambios;
  cambios.swap(cambios_);
  QStringList fallos;
  for (Cambio& c : cambios) {
    try {
      c.hacer();
    } catch (...) {
      fallos << CapturaError().Descripcion;
    }
  }
  return fallos.join(u'\n');
}

bool CambiosFicherosRetenidos() { return t_retencion != nullptr; }

void CambiaFichero(const QStringList& rutas, ClaseCambio clase, std::function<void()> cambio) {
  RetencionCambiosFicheros* r = t_retencion;
  if (r == nullptr) {
    cambio();
    return;
  }
  auto& cambios = r->cambios_;
  if (clase == ClaseCambio::Guardado) {
    for (auto it = cambios.end(); it != cambios.begin();) {
      --it;
      if (!it->rutas.contains(rutas.value(0))) continue;
      if (it->clase == ClaseCambio::Otro) break;
      it = cambios.erase(it);
    }
  }
  cambios.push_back({rutas, clase, std::move(cambio)});
}
