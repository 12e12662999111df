#pragma once

#include <QString>

// The two modal windows of the card-issuing core, reached through this interface so the
// core stays free of widgets: the program installs the real Qt dialogs (issuing/ui), tests
// install scripted ones, and without any (a service with no display) the prompt answers
// OK at once and the issue-kind dialog keeps its preselected option.
class DialogosEmision {
 public:
  virtual ~DialogosEmision() = default;

  // Insert-card prompt: shows it modally (events keep flowing) and returns its result,
  // 1 = OK, 2 = Cancel pressed or timed out. The prompt clears TiempoAgotado and
  // Cancelado when it loads and sets one of them as it ends.
  virtual int InsertaTarjeta(int textoAviso, int numeroTarjeta) = 0;

  // What the issue-kind dialog needs to build its captions and preselect an option.
  struct PeticionTipo {
    QString clase;              // one-letter card class ("H" for a guest card)
    bool nuevaPreseleccionada;  // option "new card" selected when it opens
    bool avisoDispositivo;      // "E"/"S" with device setting 0: extra line under "new card"
  };
  // Issue-kind dialog: "N" (new card), "D" (duplicate), or the empty text when the
  // window was closed without pressing its button.
  virtual QString TipoEmision(const PeticionTipo& peticion) = 0;

  // Whether a person answers the prompt (a window, which times out when nobody does); the
  // headless prompt answers OK by itself, so a wrong card is not asked for again and again.
  virtual bool RespondePersona() const = 0;
};

// Installs the dialogs (not owned); nullptr returns to the headless behaviour.
void FijaDialogosEmision(DialogosEmision* dialogos);
DialogosEmision& Dialogos();

// Language text numbers of the insert-card prompt.
namespace TextosAviso {
constexpr int InsertaTarjetaPorDefecto = 237;
constexpr int InsertaTarjetaHuesped = 1042;
}  // namespace TextosAviso
