#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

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
