#pragma once

#include "encoders/ControladorGrabador.h"

#include <QString>
#include <QtGlobal>

class Grabador_CRT571;
class InterfazCRT571;

// The CRT-571 dispenser driver (encoder type 15): the card operations carried out on the
// one Grabador_CRT571 of the process. Every write operation opens the dispenser (which
// brings a card to the RF position and identifies it) and closes it again.
qint16 CRT571_Inicializar();
qint16 CRT571_Conectar();
void CRT571_Desconectar();
qint16 CRT571_Detectar_Tarjeta();
qint16 CRT571_Autorizar_Tarjeta(int sector, bool soloLectura);
qint16 CRT571_Grabar_Bloque_HEX(int sector, int bloque, const QString& datos, bool permitirTrailer);
qint16 CRT571_Leer_Bloque_HEX(int sector, int bloque, QString& datos);
qint16 CRT571_Grabar_Cadena_HEX(QString datos, int sector, int bloque);
qint16 CRT571_Grabar_Sector_HEX(QString datos, int sector);
qint16 CRT571_Grabar_Sector_HEX2(QString datos, int sector);
qint16 CRT571_Grabar_Checksum_HEX(QString datos, int sector, int bloque);

// One card of the per-card write. A card is written over several operations, each of
// which selects the card at the RF position again; the UID seen first is kept until the
// card leaves, and a card with another UID (the first one moved away, another brought
// from the stacker) fails the operation instead of receiving the rest of the card.
//
// CRT571_PreparaTarjeta opens the dispenser, brings the card to the RF position, checks
// its kind and keeps its UID: 0 ready; 2 the dispenser failed (the error bin full among
// it: nothing is written then); -30000 a card of another kind.
qint16 CRT571_PreparaTarjeta();
// Why the last CRT571_PreparaTarjeta refused the card: the dispenser's status word or
// marker ("ERRORCARDBINFULL"), or its reply-type text; empty when it did not.
QString CRT571_MotivoRechazo();
// Hands the card out through the gate when the write ended with 0 and the card at the RF
// position is still the one written, else drops it into the error bin; closes the
// dispenser and forgets the kept UID. True when the card went out to the guest.
bool CRT571_EntregaTarjeta(qint16 resultado);
// The UID kept for the card in progress (spaced hex; empty when none).
QString CRT571_UIDTarjetaEnCurso();

// The dispenser object (made by CRT571_Inicializar, or at first use).
Grabador_CRT571& CRT571_Grabador();
// The library the next dispenser object talks through (nullptr: the vendor library at
// the path cfg.xml names).
void CRT571_FijaBiblioteca(InterfazCRT571* biblioteca);
// Drops the dispenser object, the loaded library and the card in progress.
void ReiniciaCRT571();

class ControladorCRT571 final : public ControladorGrabador {
 public:
  qint32 Inicializa() override;
  qint16 Conectar(qint16& opcion) override;
  qint16 Desconectar() override;
  qint16 LeerBloque(int sector, int bloque, QString& datos) override;
  qint16 GrabarBloque(int sector, int bloque, const QString& datos, qint16 permisoTrailer) override;
  qint16 GrabarRegistro32(const QString& datos, int sector, int bloque) override;
  qint16 GrabarBloqueChecksum(const QString& datos, int sector, int bloque) override;
  qint16 GrabarSector(const QString& datos, int sector) override;
  qint16 GrabarSectorB(const QString& datos, int sector) override;
  // The dispenser's last reply (library result, reply type, status word or full error
  // bin), kept as each operation closes the link; a card swapped in the middle of a card.
  FalloGrabador UltimoFallo() const override;
};
