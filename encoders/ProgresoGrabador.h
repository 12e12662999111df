#pragma once

#include <functional>
#include <memory>

// The progress indicator of an encoder's long writes (the ACR120's whole-card write and
// long string), as the driver sees it, so the drivers stay free of widgets: the program
// installs the window (encoders/ui), tests install a recorder, and with none installed,
// or nobody to see a window, nothing is shown.
class ProgresoGrabador {
 public:
  virtual ~ProgresoGrabador() = default;
  // The write starts; its sectors run from primero to ultimo.
  virtual void Muestra(int primero, int ultimo) = 0;
  // The sector's blocks are written.
  virtual void Sector(int sector) = 0;
  // The write ended, done or failed.
  virtual void Oculta() = 0;
};

// Makes the indicator of one write; it may answer nullptr (nothing to show).
using FabricaProgresoGrabador = std::function<std::unique_ptr<ProgresoGrabador>()>;

// Installs the factory for the calling thread's card operations; an empty one goes back to
// showing nothing.
void FijaFabricaProgresoGrabador(FabricaProgresoGrabador fabrica);

// The indicator of one write: shown when made, hidden when it goes, so every way out of the
// write (a failing block, an error raised) hides it.
class IndicadorProgreso final {
 public:
  IndicadorProgreso(int primero, int ultimo);
  ~IndicadorProgreso();
  IndicadorProgreso(const IndicadorProgreso&) = delete;
  IndicadorProgreso& operator=(const IndicadorProgreso&) = delete;

  void Sector(int sector);

 private:
  std::unique_ptr<ProgresoGrabador> progreso_;
};
