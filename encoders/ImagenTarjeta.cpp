/*
 * Stores card writes in a vector of blocks, one image per apartment, where a driver would send
 * them to an encoder. RAW_IniciarImagen has to size the vector before blocks are used or
 * RAW_Conectar reports the card kind. Records, checksummed blocks and whole sectors are cut into
 * 16-byte blocks that go through RAW_Grabar_Bloque_HEX, which stores the sector's default trailer
 * and then the block. RAW_ObtenerImagen turns the written blocks into text, and ControladorImagen
 * offers the same functions through the driver interface.
 */
#include "encoders/ImagenTarjeta.h"

#include "encoders/ClavesFijas.h"
#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/Horarios.h"
#include "encoders/OperacionesTarjeta.h"
#include "shared/Apartamento.h"
#include "shared/Log.h"
#include "shared/Conversiones.h"
#include "shared/RtError.h"

namespace {
// The in-memory card of the current apartment.
struct EstadoImagenApartamento {
  EstadoImagen estado;
};

EstadoImagenApartamento& Modulo() { return DeApartamento<EstadoImagenApartamento>(); }

// Records the code and hands it back, so a return statement can do both. The early returns of r
// further down skip it because the inner write has already recorded that code.
qint16 Resultado(qint16 r) {
  Modulo().estado.RawUltimoResultado = r;
  return r;
}

// The block of the image, bounds-checked both within its sector and within the image.
CadenaHex& Bloque(int sector, int bloque) {
  // Without the upper limit, block 4 of sector 1 would become absolute block 8, which is block 0
  // of sector 2.
  if (sector < 0 || bloque < 0 || bloque >= BloquesDelSector(sector))
    throw ErrorEstandar(Errores::FueraDeIntervalo, QStringLiteral("ImagenTarjeta"));
  const int indice = BloqueAbsoluto(sector, bloque);
  // Catches a sector the card kind lacks: sector 16 starts at absolute block 64, just past a
  // 64-block image.
  if (indice >= static_cast<int>(Modulo().estado.ImagenTarjeta.size()))
    throw ErrorEstandar(Errores::FueraDeIntervalo, QStringLiteral("ImagenTarjeta"));
  return Modulo().estado.ImagenTarjeta[static_cast<size_t>(indice)];
}

// Stores a block; a trailer is stored only when it keeps the access bits sound.
qint16 Guarda(int sector, int bloque, const QString& datos) {
  // Resolved before the trailer check, so a bad index raises its error whatever the data holds.
  CadenaHex& destino = Bloque(sector, bloque);
  if (TrailerQueBloquea(sector, bloque, datos)) {
    GrabaLog(QStringLiteral("RAW_Grabar_Bloque_HEX"),
             QStringLiteral("Trailer of sector %1 refused: its access bits would lock the sector").arg(sector));
    return ResultadoTarjeta::TrailerNoValido;
  }
  // Parsed into a separate object, so the stored block changes only once the text has been read.
  CadenaHex nuevo;
  nuevo.TipoHexSep(datos);
  destino = nuevo;
  return 0;
}

// Three blocks from 48 bytes of spaced hex.
qint16 GrabaTresBloques(const QString& datos, int sector) {
  const QStringList bytes = AjustaBytes(datos, 48).split(u' ');
  // Block 2 takes bytes 32 to 47. The first refusal ends the loop, and blocks stored before it
  // stay in the image.
  for (int b = 0; b < 3; ++b) {
    const qint16 r = RAW_Grabar_Bloque_HEX(sector, b, bytes.mid(b * 16, 16).join(u' '), 0);
    if (r != 0) return r;
  }
  return 0;
}
}  // namespace

EstadoImagen& Imagen() { return Modulo().estado; }

// The size goes too, so RAW_IniciarImagen is needed again before a block can be used.
void ReiniciaImagen() { Modulo().estado = EstadoImagen{}; }

qint16 RAW_Conectar() {
  Claves().SectorAutenticado = 9999;
  Modulo().estado.RawConectado = true;
  // The image is the card on the encoder, of the kind it was made for.
  const size_t bloques = Modulo().estado.ImagenTarjeta.size();
  Grabador().TipoTarjetaDetectada = bloques == 64    ? EstadoGrabador::Mifare1K
                                    : bloques == 256 ? EstadoGrabador::Mifare4K
                                                     : EstadoGrabador::NoReconocida;
  return Resultado(0);
}

// The blocks are kept, so the image can still be serialised after disconnecting.
qint16 RAW_Desconectar() {
  Claves().SectorAutenticado = 9999;
  Modulo().estado.RawConectado = false;
  return Resultado(0);
}

void RAW_IniciarImagen() { RAW_IniciarImagen(Grabador().TipoTarjetaEsperada); }

void RAW_IniciarImagen(int esperada) {
  size_t bloques = Modulo().estado.ImagenTarjeta.size();
  if (esperada == EstadoGrabador::Mifare1K) bloques = 64;
  else if (esperada == EstadoGrabador::Mifare4K || esperada == EstadoGrabador::CualquierTarjeta) bloques = 256;
  else if (bloques == 0) throw ErrorEstandar(Errores::FueraDeIntervalo, QStringLiteral("RAW_IniciarImagen"));
  // Replaces the blocks even when the size stays the same, so nothing of the previous card carries
  // over into this one.
  Modulo().estado.ImagenTarjeta.assign(bloques, CadenaHex{});
  Resultado(0);
}

qint16 RAW_Inicializar() { return Resultado(0); }

qint16 RAW_Grabar_Bloque_HEX(int sector, int bloque, const QString& datos, qint16 permisoTrailer) {
  // Called for its bounds check alone: a bad index raises an error even when the write is skipped
  // below.
  Bloque(sector, bloque);
  // Without permission a trailer is kept from change, except in the MAD and lock sectors
  // whose stored trailers the checksum rule writes.
  if (permisoTrailer == 0 && sector != 0 && sector != 8 && sector != 9 && EsBloqueTrailer(sector, bloque))
    return Resultado(0);
  Grabador().CodigoTipoClave = TipoClave::A;
  // Each write that gets here puts the default trailer back, so a sector's own trailer must be
  // stored after its data blocks. If that trailer is then refused, the default one remains.
  if (const qint16 r = RAW_Autorizar_Sector(sector); r != 0) return Resultado(r);
  // The manufacturer block stays unwritten, though the trailer of sector 0 has been stored by now.
  if (sector == 0 && bloque == 0) return Resultado(0);
  return Resultado(Guarda(sector, bloque, datos));
}

qint16 RAW_Autorizar_Sector(int sector) {
  // The trailer is the last block of the sector: block 3 of a sector of 4, block 15 of a sector of
  // 16.
  return Resultado(Guarda(sector, BloquesDelSector(sector) - 1, TrailerRecodificacion(sector, Claves().ClaveNueva, true)));
}

qint16 RAW_Grabar_Cadena_HEX(const QString& datos, int sector, int bloque) {
  // 31 data bytes and their CRC-8 make 32 bytes, which fill two blocks.
  const QStringList registro = PreparaRegistroCRC8(datos, 31).split(u' ');
  if (const qint16 r = RAW_Grabar_Bloque_HEX(sector, bloque, registro.mid(0, 16).join(u' '), 0); r != 0) return r;
  // A record starting at block 2 would spill onto the trailer: its second half is dropped.
  if (bloque == 0 || bloque == 1) {
    if (const qint16 r = RAW_Grabar_Bloque_HEX(sector, bloque + 1, registro.mid(16, 16).join(u' '), 0); r != 0)
      return r;
  }
  // 54 is "T" in hex, the record that the schedule table follows.
  if (registro.constFirst() == u"54") {
    const QStringList horarios = Genera_CadenaHorarios();
    for (int i = 0; i < horarios.size(); ++i) {
      // Three records go in each sector, clear of the trailer: entry 0 lands in block 0 of the
      // next sector, entry 23 in block 2 of the eighth one after. In a 64-block image the "T"
      // record can therefore stand no higher than sector 7.
      const qint16 r = RAW_Grabar_Bloque_HEX(sector + 1 + i / 3, i % 3, horarios[i], 0);
      if (r != 0) return r;
    }
  }
  return Resultado(0);
}

qint16 RAW_Cambiar_Claves(const QString& datos, int sector, int bloque) {
  // Has to precede the stored trailer below, because this write puts the default one in the
  // sector.
  if (const qint16 r = RAW_Grabar_Bloque_HEX(sector, bloque, PreparaBloqueChecksum(datos), 0); r != 0) return r;
  // Every image write counts as a key-A login, so the stored trailers always follow.
  if (sector == 0 || sector == 8 || sector == 9) return RAW_Grabar_Bloque_HEX(sector, 3, TrailerAlmacenado(sector), -1);
  return Resultado(0);
}

qint16 RAW_Grabar_Sector_HEX(const QString& datos, int sector) { return Resultado(GrabaTresBloques(datos, sector)); }

qint16 RAW_Grabar_Sector_HEX2(const QString& datos, int sector) { return Resultado(GrabaTresBloques(datos, sector)); }

qint16 RAW_Leer_Bloque_HEX(int sector, int bloque, QString& datos) {
  const CadenaHex& b = Bloque(sector, bloque);
  // An unwritten block reads as 16 NUL characters with result 0, so the caller cannot tell it from
  // a successful read by the code.
  datos = b.Leng() > 0 ? b.TipoStr() : QString(16, QChar(0));
  return Resultado(0);
}

QString RAW_ObtenerImagen() {
  QString texto = QStringLiteral(";");
  for (size_t i = 0; i < Modulo().estado.ImagenTarjeta.size(); ++i) {
    const CadenaHex& b = Modulo().estado.ImagenTarjeta[i];
    // Unwritten blocks are left out of the text, not sent as zeros.
    if (b.Leng() <= 0) continue;
    int bloque = 0;
    // Turns the index back into sector and block: index 6 gives sector 1, block 2.
    const int sector = SectorDeBloque(static_cast<int>(i), bloque);
    texto += QStringLiteral("%1,%2,%3;").arg(sector).arg(bloque).arg(XorCadenaHex(b.TipoHex(), Claves().VarianteClave));
  }
  return texto;
}

// Applying the same byte twice restores the text: "5A" with 0F gives "55", and "55" with 0F gives
// "5A". The result has two upper-case digits per byte, so an odd last digit "7" is read as 07.
QString XorCadenaHex(const QString& hex, unsigned char byte) {
  static constexpr char16_t kDigitos[] = u"0123456789ABCDEF";
  QString r;
  r.reserve(hex.size());
  for (qsizetype i = 0; i < hex.size(); i += 2) {
    const int alto = ValorHex(hex.at(i));
    const int bajo = i + 1 < hex.size() ? ValorHex(hex.at(i + 1)) : -1;
    int valor = alto * 16 + bajo;
    // Anything but two hex digits is read as the number it may still be (" A", "-1").
    if (alto < 0 || bajo < 0) {
      bool ok = false;
      valor = hex.mid(i, 2).trimmed().toInt(&ok, 16);
      if (!ok) throw ErrorEstandar(Errores::TiposNoCoinciden, QStringLiteral("XorCadenaHex"));
    }
    // The mask keeps one byte of a negative number: "-1" with 0F gives "F0".
    const int x = (valor ^ byte) & 0xFF;
    r += QChar(kDigitos[x >> 4]);
    r += QChar(kDigitos[x & 0xF]);
  }
  return r;
}

qint32 ControladorImagen::Inicializa() { return RAW_Inicializar(); }
// The option is neither read nor changed, as the image has no port to open.
qint16 ControladorImagen::Conectar(qint16&) { return RAW_Conectar(); }
qint16 ControladorImagen::Desconectar() { return RAW_Desconectar(); }
qint16 ControladorImagen::LeerBloque(int sector, int bloque, QString& datos) {
  return RAW_Leer_Bloque_HEX(sector, bloque, datos);
}
qint16 ControladorImagen::GrabarBloque(int sector, int bloque, const QString& datos, qint16 permisoTrailer) {
  return RAW_Grabar_Bloque_HEX(sector, bloque, datos, permisoTrailer);
}
qint16 ControladorImagen::GrabarRegistro32(const QString& datos, int sector, int bloque) {
  return RAW_Grabar_Cadena_HEX(datos, sector, bloque);
}
qint16 ControladorImagen::GrabarBloqueChecksum(const QString& datos, int sector, int bloque) {
  return RAW_Cambiar_Claves(datos, sector, bloque);
}
qint16 ControladorImagen::GrabarSector(const QString& datos, int sector) { return RAW_Grabar_Sector_HEX2(datos, sector); }
// The flag given at construction decides whether this write is offered; when it is not, the image
// stays as it was.
qint16 ControladorImagen::GrabarSectorB(const QString& datos, int sector) {
  return ofreceSectorB_ ? RAW_Grabar_Sector_HEX(datos, sector) : ResultadoTarjeta::NoOfrecida;
}
