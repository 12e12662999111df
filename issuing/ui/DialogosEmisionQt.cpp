#include "issuing/ui/DialogosEmisionQt.h"

#include "issuing/DialogosEmision.h"
#include "issuing/ui/cm_InsertaTarjeta.h"
#include "issuing/ui/tipo.h"
#include "lockdb/Idiomas.h"
#include "lockdb/ui/AplicaFuenteIdioma.h"
#include "shared/Log.h"
#include "shared/RtError.h"

#include <QWidget>

namespace {

// Both windows are created for each use and deleted afterwards, as the original loaded
// and unloaded them; the prompt's text number is passed in every time.
class DialogosQt final : public DialogosEmision {
 public:
  int InsertaTarjeta(int textoAviso, int numeroTarjeta) override {
    cm_InsertaTarjeta aviso;
    aviso.TextoAviso = static_cast<qint16>(textoAviso);
    aviso.NumeroTarjeta = static_cast<qint16>(numeroTarjeta);
    return aviso.Muestra();
  }
  QString TipoEmision(const PeticionTipo& peticion) override {
    tipo dialogo(peticion);
    return dialogo.Muestra();
  }
  bool RespondePersona() const override { return true; }
};

}  // namespace

void InstalaDialogosEmision() {
  static DialogosQt dialogos;
  FijaDialogosEmision(&dialogos);
}

// The dialogs ask for texts inside their timer slots, where nothing may raise.
QString TextoDialogo(int numero) {
  try {
    return TextoIdioma(numero);
  } catch (...) {
    GrabaError(QStringLiteral("TextoIdioma"), CapturaError());
    return QStringLiteral("NO TEXT!!");
  }
}

void FuenteDialogo(QWidget* ventana) { AplicaFuenteIdioma(ventana); }
