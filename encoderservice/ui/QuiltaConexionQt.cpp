#include "encoderservice/ui/QuiltaConexionQt.h"

#include "encoderservice/QuiltaConexion.h"
#include "encoderservice/TareaEncoderServicio.h"
#include "lockdb/Idiomas.h"
#include "lockdb/ui/AplicaFuenteIdioma.h"
#include "shared/RtError.h"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString Texto(int numero) {
  try {
    return TextoIdioma(numero);
  } catch (const RtError&) {
    return {};
  }
}

// The window of one exchange: shown modally, it runs the exchange once it is up; Cancel
// stops the exchange, and the window closes only after the exchange has unwound.
class VentanaQuiltaQt final : public VentanaQuilta {
 public:
  void Muestra(QuiltaConexion& conexion) override {
    if (!conexion.Visible()) {
      conexion.Ejecuta();
      return;
    }
    QDialog ventana;
    AplicaFuenteIdioma(&ventana);
    ventana.setWindowTitle(Texto(2191));
    auto* info = new QLabel(Texto(conexion.TextoProgreso()));
    auto* barra1 = new QProgressBar;
    auto* barra2 = new QProgressBar;
    barra1->setRange(0, 3);
    barra2->setRange(0, 4);
    barra1->setValue(0);
    barra2->setValue(0);
    auto* cancelar = new QPushButton(Texto(1));
    auto* capas = new QVBoxLayout(&ventana);
    capas->addWidget(info);
    capas->addWidget(barra1);
    capas->addWidget(barra2);
    capas->addWidget(cancelar);
    QObject::connect(cancelar, &QPushButton::clicked, &ventana, [&conexion, cancelar] {
      cancelar->setEnabled(false);
      conexion.Cancela();
    });
    QObject::connect(&conexion, &QuiltaConexion::Progreso, &ventana, [barra1, barra2](int intento, int paso) {
      if (intento >= 0) barra1->setValue(intento);
      if (paso >= 0) barra2->setValue(paso);
    });
    // Closing the window by its frame is a Cancel as well.
    QObject::connect(&ventana, &QDialog::rejected, &ventana, [&conexion] { conexion.Cancela(); });
    QTimer::singleShot(0, &ventana, [&ventana, &conexion] {
      conexion.Ejecuta();
      ventana.accept();
    });
    ventana.exec();
  }
};

}  // namespace

void InstalaVentanaQuilta() {
  static VentanaQuiltaQt ventana;
  FijaVentanaQuilta(&ventana);
}
