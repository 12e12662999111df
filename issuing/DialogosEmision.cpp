/*
 * Hands callers the dialogs installed for their apartment, or one shared headless object that
 * answers without a window.
 */
#include "issuing/DialogosEmision.h"

#include "shared/Apartamento.h"
#include "shared/EstadoPrograma.h"

namespace {

class DialogosSinPantalla final : public DialogosEmision {
 public:
  int InsertaTarjeta(int, int) override {
    // Cleared as the real prompt does on loading, so an earlier timeout or cancel does not linger
    // beside this OK.
    Estado().TiempoAgotado = false;
    Estado().Cancelado = false;
    return 1;
  }
  QString TipoEmision(const PeticionTipo& peticion) override {
    return peticion.nuevaPreseleccionada ? QStringLiteral("N") : QStringLiteral("D");
  }
  bool RespondePersona() const override { return false; }
};

// Per apartment, like the message boxes: windows only on the thread that may show them.
DialogosEmision*& Instalados() {
  struct MarcaDialogos;
  return DeApartamento<DialogosEmision*, MarcaDialogos>();
}

}  // namespace

void FijaDialogosEmision(DialogosEmision* dialogos) { Instalados() = dialogos; }

DialogosEmision& Dialogos() {
  static DialogosSinPantalla sinPantalla;
  // Looked up at each call: after nullptr is installed, the next call gets the headless object.
  return Instalados() ? *Instalados() : sinPantalla;
}
