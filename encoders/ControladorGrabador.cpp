/*
 * Turns an encoder type number from the settings into its capabilities, name and driver.
 * Capabilities and names are looked up in one constant table; drivers come from a map filled from
 * that table at the first request. From then on the map alone decides which driver answers, so
 * replacing an entry leaves the type's capabilities and name unchanged.
 */
#include "encoders/ControladorGrabador.h"

#include "encoders/ACM218.h"
#include "encoders/ACR120.h"
#include "encoders/ACR122.h"
#include "encoders/CRT571.h"
#include "encoders/ImagenTarjeta.h"
#include "encoders/KYT11xx.h"
#include "encoders/MSR100.h"
#include "encoders/Tapwell.h"
#include "lockdb/AjustesSitio.h"

#include <map>

namespace {

template <typename T>
std::shared_ptr<ControladorGrabador> Crea() {
  return std::make_shared<T>();
}

// The flag is a template argument because a row's crea pointer takes no arguments, so each value
// needs a function of its own.
template <bool ofreceSectorB>
std::shared_ptr<ControladorGrabador> CreaImagen() {
  return std::make_shared<ControladorImagen>(ofreceSectorB);
}

// Every encoder type the settings can name. The drivers still to come (serial, USB,
// network readers and the dispensers) have their row, so their capabilities are known,
// but no driver yet: their operations answer -1.
constexpr TipoGrabadorRegistrado kTipos[] = {
    {ModeloGrabador::MSR100, "MSR100/RC500 serial encoder", {}, Crea<ControladorMSR100>},
    {ModeloGrabador::ACR120, "ACR120 encoder", {.buscaTarjeta = true}, Crea<ControladorACR120>},
    {ModeloGrabador::ACM218, "ACM218 network reader", {.red = true}, Crea<ControladorACM218>},
    {ModeloGrabador::KYT11xx, "KYT-11xx dispenser", {.expulsa = true}, Crea<ControladorKYT11xx>},
    // The Tapwell encoder works on the image too, but has no second sector function; its
    // start-up step starts the program that serves the link.
    {ModeloGrabador::Tapwell, "Tapwell encoder link", {.imagen = true, .enviaImagen = true}, Crea<ControladorTapwell>},
    {ModeloGrabador::CRT571, "CRT-571 dispenser", {.dispensador = true}, Crea<ControladorCRT571>},
    {ModeloGrabador::Imagen, "in-memory card image", {.imagen = true, .imagenEsRespuesta = true}, CreaImagen<true>},
    {ModeloGrabador::ACR122, "ACR122 reader", {.buscaTarjeta = true}, Crea<ControladorACR122>},
    {ModeloGrabador::ImagenReescrita,
     "in-memory card image with rewrite",
     {.imagen = true, .reescribeImagen = true},
     CreaImagen<true>},
};

// The map is filled on the first call and owns the drivers, so all callers of one type number
// share a single instance and its state.
std::map<int, std::shared_ptr<ControladorGrabador>>& Registro() {
  static std::map<int, std::shared_ptr<ControladorGrabador>> registro = [] {
    std::map<int, std::shared_ptr<ControladorGrabador>> r;
    for (const TipoGrabadorRegistrado& t : kTipos)
      if (t.crea != nullptr) r[static_cast<int>(t.tipo)] = t.crea();
    return r;
  }();
  return registro;
}

}  // namespace

std::span<const TipoGrabadorRegistrado> TiposGrabador() { return kTipos; }

const TipoGrabadorRegistrado* TipoGrabadorDe(int tipoGrabador) {
  for (const TipoGrabadorRegistrado& t : kTipos)
    if (static_cast<int>(t.tipo) == tipoGrabador) return &t;
  return nullptr;
}

// An unknown number gets a static object with every flag false, so callers can test flags without
// a null check and keep the reference.
const CapacidadesGrabador& CapacidadesDe(int tipoGrabador) {
  static const CapacidadesGrabador ninguna;
  const TipoGrabadorRegistrado* t = TipoGrabadorDe(tipoGrabador);
  return t != nullptr ? t->capacidades : ninguna;
}

const CapacidadesGrabador& CapacidadesGrabadorActual() { return CapacidadesDe(Ajustes().TipoGrabador); }

QString NombreGrabador(int tipoGrabador) {
  const TipoGrabadorRegistrado* t = TipoGrabadorDe(tipoGrabador);
  return t != nullptr ? QString::fromLatin1(t->nombre) : QStringLiteral("encoder type %1").arg(tipoGrabador);
}

// The map keeps ownership: the pointer lasts until RegistraControlador replaces that entry.
ControladorGrabador* ControladorDe(int tipoGrabador) {
  const auto it = Registro().find(tipoGrabador);
  return it == Registro().end() ? nullptr : it->second.get();
}

// Registro() fills the map before the assignment, so the table's drivers cannot overwrite this one
// later. A number outside the table is accepted too.
void RegistraControlador(int tipoGrabador, std::shared_ptr<ControladorGrabador> controlador) {
  Registro()[tipoGrabador] = std::move(controlador);
}
