#include "issuing/ui/DialogosEmisionQt.h"

#include "issuing/DialogosEmision.h"
#include "issuing/ui/cm_InsertaTarjeta.h"
#include "issuing/ui/tipo.h"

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
};

}  // namespace

void InstalaDialogosEmision() {
  static DialogosQt dialogos;
  FijaDialogosEmision(&dialogos);
}

QString TextoDialogo(int numero) { return QString::number(numero); }

void FuenteDialogo(QWidget*) {}
