#pragma once

#include "encoders/ControladorGrabador.h"

#include <QString>
#include <QtGlobal>

class InterfazKYT11xx;

// The KYT-11xx dispenser driver (encoder type 13): the record and block writes of a card
// carried out through the vendor library, each command awaited by polling its result.
namespace ResultadoKYT {
constexpr qint16 PuertoNoAbierto = -2000;
// The dispenser did not complete a command within the time allowed.
constexpr qint16 SinRespuesta = -2001;
// Another card (another UID) stood in the dispenser in the middle of a card.
constexpr qint16 OtraTarjeta = -2002;
}  // namespace ResultadoKYT

qint16 KYT_Inicializar();
qint16 KYT_Conectar();
void KYT_Desconectar();
qint16 KYT_Expulsar_Tarjeta();
// In the middle of a card (EmpiezaTarjetaEnCurso), a detection that finds another UID than
// the card's first (a card moved from the stacker after a failed detection) fails with
// ResultadoKYT::OtraTarjeta.
qint16 KYT_Detectar_Tarjeta();
qint16 CHM1806B_Autorizar_Tarjeta(int sector);
qint16 CHM1806B_Grabar_Bloque_HEX(int sector, int bloque, const QString& datos, bool permitirTrailer);
qint16 CHM1806B_Grabar_Cadena_HEX(QString datos, int sector, int bloque);

// The library the driver talks through (nullptr: the vendor library cfg.xml names), and
// how long a command may take before it counts as failed (milliseconds).
void KYT_FijaBiblioteca(InterfazKYT11xx* biblioteca);
void KYT_FijaEsperaMaxima(int milisegundos);
void ReiniciaKYT();

class ControladorKYT11xx final : public ControladorGrabador {
 public:
  qint32 Inicializa() override;
  qint16 Conectar(qint16& opcion) override;
  // The dispenser stays open: only its own close (KYT_Desconectar) closes it.
  qint16 Desconectar() override { return 0; }
  qint16 GrabarBloque(int sector, int bloque, const QString& datos, qint16 permisoTrailer) override;
  qint16 GrabarRegistro32(const QString& datos, int sector, int bloque) override;
  // The step and result of the last dispenser command.
  FalloGrabador UltimoFallo() const override;
};
