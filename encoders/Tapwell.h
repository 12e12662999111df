#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "encoders/ControladorGrabador.h"
#include "encoders/ImagenTarjeta.h"

// The link to the Tapwell encoder program (encoder type 14): a TCP client to the settings'
// CoreGrabIP:CoreGrabPort speaking framed commands (02, two-byte big-endian length of the
// whole frame, payload, 03). The per-card write composes the card in the in-memory image
// and then sends the image's blocks through this link; the card logic of the encoder side
// (trying the key list, re-keying each sector on its first login, guarding trailers and the
// manufacturer block) runs here.
//
// Results: 0 success, 9999 failure of the link or of the encoder program, -30000 a card of
// another kind than expected, -30001 a trailer that would lock its sector (never sent).
// One link per process; every wait lets the event loop run.

namespace ResultadoTapwell {
constexpr qint16 Correcto = 0;
constexpr qint16 Fallo = 9999;
}  // namespace ResultadoTapwell

qint16 TAPWELL_Conectar();
bool TAPWELL_Conectado();
void TAPWELL_Desconectar();
// Writes one block (sector-relative). Trailers outside sectors 0, 8 and 9 are skipped with
// 0 unless permisoTrailer is non-zero; sector 0 block 0 is authorised but never written.
qint16 TAPWELL_Grabar_Bloque_HEX(int sector, int bloque, const QString& datos, qint16 permisoTrailer);
qint16 TAPWELL_Autorizar_Tarjeta(int sector, qint16 sinRecodificar);
qint16 TAPWELL_Detectar_Tarjeta();
qint16 TAPWELL_Validar_Clave(int bloqueAbsoluto, const QString& tipo, const QString& clave);
qint16 TAPWELL_Escribir_Bloque(int bloqueAbsoluto, const QByteArray& datos);
qint16 TAPWELL_Cambiar_Claves(int sector, const QString& claveNueva);
// One command: its frame sent, one answer frame awaited; the answer's payload, or empty
// when none came complete within the time-out (the link is then closed, so that a late
// answer can never be read as the next command's).
QByteArray TAPWELL_Enviar_Comando(const QByteArray& carga);

// The result and answer payload of the last operation.
qint16 TAPWELL_UltimoResultado();
QByteArray TAPWELL_UltimaRespuesta();
// The link's account of the last operation for the failure classification: no answer or
// the link down (step Lector), a card detection that found no usable card (step Tarjeta),
// or an answer refusing the command.
FalloGrabador TAPWELL_UltimoFallo();

// The frame of a payload, and the payload of a complete frame at the start of a buffer
// (nullopt-like: ok false while the buffer holds no complete frame yet; a frame whose
// length field is below 4 is complete and empty).
QByteArray TAPWELL_Trama(const QByteArray& carga);
struct TramaLeida {
  bool completa = false;
  bool valida = false;
  QByteArray carga;
};
TramaLeida TAPWELL_LeeTrama(const QByteArray& buffer);

// Back to the state of a fresh process (the link closed).
void ReiniciaTapwell();

// The start-up step of encoder type 14 makes sure the program that serves the link runs.
// That program is started by a higher layer, which installs its starter here at start-up
// (0 when the program runs afterwards); with none installed the step has nothing to do.
void FijaArranqueTapwell(qint16 (*arranque)());

// Encoder type 14: the card operations compose the card in the in-memory image (without
// the second sector function); the per-card write then sends the image through the link.
class ControladorTapwell final : public ControladorGrabador {
 public:
  qint32 Inicializa() override;
  qint16 Conectar(qint16& opcion) override { return imagen_.Conectar(opcion); }
  qint16 Desconectar() override { return imagen_.Desconectar(); }
  qint16 LeerBloque(int sector, int bloque, QString& datos) override { return imagen_.LeerBloque(sector, bloque, datos); }
  qint16 GrabarBloque(int sector, int bloque, const QString& datos, qint16 permisoTrailer) override {
    return imagen_.GrabarBloque(sector, bloque, datos, permisoTrailer);
  }
  qint16 GrabarRegistro32(const QString& datos, int sector, int bloque) override {
    return imagen_.GrabarRegistro32(datos, sector, bloque);
  }
  qint16 GrabarBloqueChecksum(const QString& datos, int sector, int bloque) override {
    return imagen_.GrabarBloqueChecksum(datos, sector, bloque);
  }
  qint16 GrabarSector(const QString& datos, int sector) override { return imagen_.GrabarSector(datos, sector); }
  qint16 GrabarSectorB(const QString& datos, int sector) override { return imagen_.GrabarSectorB(datos, sector); }

 private:
  ControladorImagen imagen_{false};
};
