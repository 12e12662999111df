#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// The card operations as the card-issuing core calls them, whatever the encoder: each
// goes to the driver of the configured encoder type (Ajustes().TipoGrabador), plus the
// Mifare Classic block arithmetic and the record layouts that the drivers share.

namespace ResultadoTarjeta {
constexpr qint16 Correcto = 0;
constexpr qint16 NoOfrecida = -1;
constexpr qint16 TarjetaDeOtroTipo = -30000;
// A sector trailer whose access bytes break the Mifare complement rule: writing it would
// lock the sector for good, so it is never written.
constexpr qint16 TrailerNoValido = -30001;
}  // namespace ResultadoTarjeta

// The card kind an ISO 14443 A reader reports in the first byte of the card's answer to a
// request (ATQA): 0x04 Mifare S50, 0x02 S70, 0x44 Ultralight; any other byte is unknown.
struct TipoTarjetaMifare {
  qint32 tipo = 9999;  // 0 S50, 1 S70, 2 Ultralight, 9999 unknown
  QString nombre = QStringLiteral("TARJETA_DESCONOCIDA");
};
TipoTarjetaMifare TipoTarjetaPorATQA(quint8 atqa);

// Block arithmetic. A result past block 255 (sector 40 and beyond) is an overflow error
// (run-time error 6), never a wrap onto sector 0.
int BloqueAbsoluto(int sector, int bloque);
int SectorDeBloque(int bloqueAbsoluto, int& bloque);
int PrimerBloqueDatos(int sector);
int GrupoInicialSector(int sector);
// Blocks of a sector (4 below sector 32, 16 from there) and whether a block is its trailer.
int BloquesDelSector(int sector);
bool EsBloqueTrailer(int sector, int bloque);
// The sector's trailer block within it (3 below sector 32, 15 from there).
int BloqueTrailer(int sector);

// The bytes of a spaced-hex text, padded with 00 bytes or cut to n bytes.
QString AjustaBytes(const QString& datos, int n);

// The data trimmed, padded with 00 bytes or cut to n bytes, then its CRC-8: n + 1 bytes of
// spaced hex (no blank at the end).
QString PreparaRegistroCRC8(const QString& datos, int n);

// The compositions of block writes that several drivers share, over the driver's own
// block write (sector, block, spaced hex; 0 on success). Each stops at the first failing
// block and answers its result.
using GrabaBloqueDriver = std::function<qint16(int sector, int bloque, const QString& datos)>;
// Characters desde..desde+longitud of a spaced-hex text, without the blanks at its ends.
QString TrozoHex(const QString& datos, int desde, int longitud);
// Blocks 0-2 of the sector from 48 bytes (padded with 00 bytes, cut beyond).
qint16 GrabaTresBloques(const GrabaBloqueDriver& graba, QString& datos, int sector);
// A 31-byte record with its CRC-8 from the block on (its second half in the next block,
// unless the record starts at block 2); a schedule record ("54") is followed by the
// site's schedule records in the data blocks of the next sectors.
qint16 GrabaRegistroConHorarios(const GrabaBloqueDriver& graba, QString& datos, int sector, int bloque);
// Told of each sector whose blocks a composition has written (a driver's progress).
using SectorHecho = std::function<void(int sector)>;
// Blocks 0-2 of sectors 0-15 with the same 16 bytes; each sector done is told.
qint16 BorraTarjetaConBloque(const GrabaBloqueDriver& graba, const QString& datosBloque,
                             const SectorHecho& hecho = {});
// A long record from its first sector on: in sector 0 with its CRC-8 in blocks 1-2, else
// 16 bytes in block 0 with the rest of the sector and sector 0's data blocks cleared;
// every data block of the later sectors (to sector 39 of a 4K card) cleared, and each of
// those sectors told once cleared.
qint16 GrabaRegistroLargo(const GrabaBloqueDriver& graba, QString& datos, int primerSector,
                          const SectorHecho& hecho = {});

// The checksum block: data bytes, their XOR, 00 bytes up to 16; cut to 16 bytes.
QString PreparaBloqueChecksum(const QString& datos);

// The trailers stored for the checksum-block rule: sector 0 TrailerMAD1, 8 TrailerMAD2,
// 9 the MAD key with the fixed key B; the empty text for any other sector.
QString TrailerAlmacenado(int sector);
// The trailer a re-key writes into the sector. With key A: the new key, the transport
// access bytes FF 07 80 69 and the transport key B, a trailer any card accepts. With key
// B: the stored MAD trailer's key A and access bytes (sector 0: TrailerMAD1, any other:
// TrailerMAD2) and the new key as key B.
QString TrailerRecodificacion(int sector, const QString& claveNueva, bool claveA);

// The Mifare access-bit rule for a trailer (16 bytes of spaced hex: key A, access bytes,
// key B): every access bit stands once plain and once inverted. False also for a text
// that is not 16 bytes of hex.
bool TrailerCumpleReglaAcceso(const QString& trailer);
// Whether writing these 16 bytes (what the driver would send: spaced hex, or the bytes
// themselves) to the block would lock its sector for good: the block is the sector's
// trailer and the bytes break the access-bit rule. Every write path asks before sending.
bool TrailerQueBloquea(int sector, int bloque, const QString& trailer);
bool TrailerQueBloquea(int sector, int bloque, const QByteArray& bytes);

// The card operations (results as ControladorGrabador says). Every write first appends
// the sector to SectoresGrabados, whatever the encoder and the result; every failure is
// reported, with the driver's account of it, to the watch of the card being written
// (AnotaResultadoTarjeta).
qint16 RF_Conectar(qint16 opcion);
qint16 RF_Desconectar();
qint16 RF_DetectaTarjeta();
qint16 RF_LeerBloque(int sector, int bloque, QString& datos);
qint16 RF_GrabarBloque(int sector, int bloque, const QString& datos, qint16 permisoTrailer);
qint16 RF_GrabarRegistro32(const QString& datos, int sector, int bloque);
qint16 RF_GrabarBloqueChecksum(const QString& datos, int sector, int bloque);
qint16 RF_GrabarSector(const QString& datos, int sector);
qint16 RF_GrabarSectorB(const QString& datos, int sector);
qint16 RF_InicializaTarjeta(const QString& bloque);
qint16 RF_GrabarCadenaLarga(const QString& datos, int primerSector);
// A 4K image: blocks 0-2 of sectors 16 to 31, then blocks 0-14 of sectors 32 to 39, 48
// characters of the text a block; stops at the first failure and returns it.
qint16 RF_GrabarImagen4K(const QString& imagen);
void AccionLedSector();
