#pragma once

#include "encoders/ControladorGrabador.h"
#include "shared/CadenaHex.h"

#include <QString>
#include <QtGlobal>

#include <vector>

// A whole Mifare Classic card kept in memory instead of on an encoder: the per-card write
// fills it through the ordinary card operations, then the image is serialised into the
// guest-card answer or sent block by block to the Tapwell encoder. Every index is
// checked: a block outside the image is run-time error 9, never another block.
struct EstadoImagen {
  std::vector<CadenaHex> ImagenTarjeta;  // one per absolute block; empty = unwritten
  bool RawConectado = false;
  int RawUltimoResultado = 0;
};

EstadoImagen& Imagen();
void ReiniciaImagen();

// Connects the image and reports it as the card found: a Mifare 1K for 64 blocks, a 4K
// for 256, none before the image is made.
qint16 RAW_Conectar();
qint16 RAW_Desconectar();
// 64 empty blocks for an expected Mifare 1K, 256 for a 4K or any kind; another kind
// empties the image it has (run-time error 9 when there is none yet).
void RAW_IniciarImagen();
// The same for a given kind: the per-card write works out the kind of this card first and
// sizes the image from it, never from the previous card's.
void RAW_IniciarImagen(int tipoTarjeta);
qint16 RAW_Inicializar();
qint16 RAW_Grabar_Bloque_HEX(int sector, int bloque, const QString& datos, qint16 permisoTrailer);
qint16 RAW_Grabar_Cadena_HEX(const QString& datos, int sector, int bloque);
qint16 RAW_Cambiar_Claves(const QString& datos, int sector, int bloque);
qint16 RAW_Grabar_Sector_HEX(const QString& datos, int sector);
qint16 RAW_Grabar_Sector_HEX2(const QString& datos, int sector);
qint16 RAW_Leer_Bloque_HEX(int sector, int bloque, QString& datos);
// Writes the sector's default trailer: key A ClaveNueva, access FF 07 80 69, key B
// transport key. Non-zero when that trailer is refused.
qint16 RAW_Autorizar_Sector(int sector);
// ";" then "sector,block,HEX;" for every written block, each byte XOR VarianteClave.
QString RAW_ObtenerImagen();
QString XorCadenaHex(const QString& hex, unsigned char byte);

// The image as an encoder driver (types 14, 16 and 18).
class ControladorImagen final : public ControladorGrabador {
 public:
  explicit ControladorImagen(bool ofreceSectorB) : ofreceSectorB_(ofreceSectorB) {}
  qint32 Inicializa() override;
  qint16 Conectar(qint16& opcion) override;
  qint16 Desconectar() override;
  qint16 LeerBloque(int sector, int bloque, QString& datos) override;
  qint16 GrabarBloque(int sector, int bloque, const QString& datos, qint16 permisoTrailer) override;
  qint16 GrabarRegistro32(const QString& datos, int sector, int bloque) override;
  qint16 GrabarBloqueChecksum(const QString& datos, int sector, int bloque) override;
  qint16 GrabarSector(const QString& datos, int sector) override;
  qint16 GrabarSectorB(const QString& datos, int sector) override;

 private:
  bool ofreceSectorB_;
};
