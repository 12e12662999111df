/*
 * Holds the card arithmetic and write sequences that encoder drivers share, and the RF_ entry
 * points that send an operation to the driver of the configured encoder. An entry point looks up
 * the driver, runs the operation and, except for disconnecting, reports the result through Vigila;
 * with no driver the result is NoOfrecida. The sequences further down instead receive the driver's
 * own block writer as a function and stop at the first block that fails. Data travels as hex text
 * with one blank between bytes, so 16 bytes span 48 characters including the last blank.
 */
#include "encoders/OperacionesTarjeta.h"

#include "encoders/ClavesFijas.h"
#include "encoders/ClavesTarjeta.h"
#include "encoders/ControladorGrabador.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/FalloGrabador.h"
#include "encoders/Horarios.h"
#include "lockdb/AjustesSitio.h"
#include "shared/CalculoCRC.h"
#include "shared/Conversiones.h"
#include "shared/RtError.h"

namespace {
constexpr int UltimoSector = 39;

// Bad sector numbers throw an overflow error carrying the caller's name, rather than returning a
// code.
void CompruebaSector(int sector, const char* origen) {
  if (sector < 0 || sector > UltimoSector) throw ErrorEstandar(Errores::Desbordamiento, QString::fromLatin1(origen));
}

// Looked up anew on every call, so a changed encoder setting applies to the next operation. The
// result may be null.
ControladorGrabador* Actual() { return ControladorDe(Ajustes().TipoGrabador); }

// Adds for example "05," to the list. Callers do this before writing, so sectors whose write
// failed are listed too, and a sector written twice appears twice.
void AnotaSector(int sector) {
  Claves().SectoresGrabados += QStringLiteral("%1,").arg(sector, 2, 10, QLatin1Char('0'));
}

// Every failure is reported with the driver's account of it, read at once, so that the
// writing of a card learns whether the card refused or is gone.
qint16 Vigila(qint16 resultado, int sector) {
  // Operations that concern no particular sector pass -1.
  AnotaResultadoTarjeta(resultado, sector);
  return resultado;
}
}  // namespace

// Mifare layout: sectors 0 to 31 have 4 blocks, those from 32 on, found on 4K cards, have 16.
int BloquesDelSector(int sector) { return sector < 32 ? 4 : 16; }

int BloqueTrailer(int sector) { return BloquesDelSector(sector) - 1; }
bool EsBloqueTrailer(int sector, int bloque) { return bloque == BloqueTrailer(sector); }

int BloqueAbsoluto(int sector, int bloque) {
  // The first 32 sectors take blocks 0 to 127. Sector 33, block 2 gives 128 + 16 + 2 = 146; the
  // last block, sector 39 block 15, gives 255.
  const int absoluto = sector < 32 ? sector * 4 + bloque : 128 + (sector - 32) * 16 + bloque;
  if (sector < 0 || bloque < 0 || absoluto > 255)
    throw ErrorEstandar(Errores::Desbordamiento, QStringLiteral("BloqueAbsoluto"));
  return absoluto;
}

// Inverse of BloqueAbsoluto: 146 lies 18 past 128, so block 18 % 16 = 2 of sector 32 + 18 / 16 =
// 33. When it throws, bloque is left unchanged.
int SectorDeBloque(int bloqueAbsoluto, int& bloque) {
  if (bloqueAbsoluto < 0 || bloqueAbsoluto > 255)
    throw ErrorEstandar(Errores::Desbordamiento, QStringLiteral("SectorDeBloque"));
  if (bloqueAbsoluto < 128) {
    bloque = bloqueAbsoluto % 4;
    return bloqueAbsoluto / 4;
  }
  bloque = (bloqueAbsoluto - 128) % 16;
  return 32 + (bloqueAbsoluto - 128) / 16;
}

// Sector 0 starts at block 1, because its block 0 belongs to the card's manufacturer.
int PrimerBloqueDatos(int sector) { return BloqueAbsoluto(sector, sector == 0 ? 1 : 0); }

int GrupoInicialSector(int sector) {
  CompruebaSector(sector, "GrupoInicialSector");
  // Counts in units of four blocks: a small sector is one unit, a large one four. Sector 33
  // therefore starts at 36 and sector 39 at 60.
  return sector < 32 ? sector : 32 + (sector - 32) * 4;
}

// Gives exactly n bytes: "A1 B2" with n = 4 becomes "A1 B2 00 00", and longer data is cut.
// Repeated blanks collapse, but the pieces are not checked to be hex.
QString AjustaBytes(const QString& datos, int n) {
  QStringList bytes = datos.split(u' ', Qt::SkipEmptyParts);
  while (bytes.size() < n) bytes << QStringLiteral("00");
  return bytes.mid(0, n).join(u' ');
}

QString PreparaRegistroCRC8(const QString& datos, int n) {
  // The padding comes first, so the CRC covers the added zeros and sits at byte n; with n = 31 the
  // record fills two blocks.
  const QString d = AjustaBytes(datos, n);
  return d + u' ' + CalculaCRC8(d);
}

QString PreparaBloqueChecksum(const QString& datos) {
  // Here the checksum is taken before padding and stands right after the data, followed by zeros.
  // At most 15 data bytes leave room for it.
  const QString sinRelleno = datos.trimmed();
  return AjustaBytes(sinRelleno + u' ' + ChecksumXorHex(sinRelleno), 16);
}

// Sectors other than 0, 8 and 9 have no stored trailer and give an empty string.
QString TrailerAlmacenado(int sector) {
  switch (sector) {
    case 0: return Claves().TrailerMAD1;
    case 8: return Claves().TrailerMAD2;
    case 9:
      return ClaveFijaTexto(ClaveFija::MAD) + QStringLiteral(" 78 77 88 C1 ") + ClaveFijaTexto(ClaveFija::FijaB);
  }
  return {};
}

QString TrailerRecodificacion(int sector, const QString& claveNueva, bool claveA) {
  // The key goes in as given: a missing or short key makes a trailer the access-bit check
  // refuses, never one padded with zero bytes.
  const QString clave = claveNueva.trimmed();
  // A new key A comes with fixed access bytes and the transport key as key B.
  if (claveA) return clave + QStringLiteral(" FF 07 80 69 ") + ClaveFijaTexto(ClaveFija::Transporte);
  // A new key B keeps the first 10 bytes of the stored trailer, key A and the access bytes, and
  // replaces the rest. Padding to 16 ensures those 10 exist even if the stored text is short.
  const QStringList guardado =
      AjustaBytes(sector == 0 ? Claves().TrailerMAD1 : Claves().TrailerMAD2, 16).split(u' ');
  return (guardado.mid(0, 10) + clave.split(u' ', Qt::SkipEmptyParts)).join(u' ');
}

namespace {

// The 16 bytes of a trailer written as the drivers write it (two hex digits a byte, one
// blank between bytes); false for any other form, which the general reading takes.
bool BytesTrailerCanonico(const QString& trailer, int (&b)[16]) {
  // 16 bytes of two digits and 15 blanks make 47 characters, so byte i starts at position 3 * i
  // and its blank stands just before it. On false, b may be partly filled, and the caller fills it
  // again.
  if (trailer.size() != 47) return false;
  for (int i = 0; i < 16; ++i) {
    if (i > 0 && trailer[3 * i - 1] != u' ') return false;
    const int alto = ValorHex(trailer[3 * i]), bajo = ValorHex(trailer[3 * i + 1]);
    if (alto < 0 || bajo < 0) return false;
    b[i] = alto * 16 + bajo;
  }
  return true;
}

}  // namespace

bool TrailerCumpleReglaAcceso(const QString& trailer) {
  int b[16];
  // Every block a card write sends is checked: the usual form is read without splitting it.
  if (!BytesTrailerCanonico(trailer, b)) {
    // The tolerant reading accepts extra blanks but still demands 16 pieces of two characters;
    // anything else counts as breaking the rule.
    const QStringList partes = trailer.trimmed().split(u' ', Qt::SkipEmptyParts);
    if (partes.size() != 16) return false;
    for (int i = 0; i < 16; ++i) {
      bool ok = false;
      b[i] = partes[i].toInt(&ok, 16);
      if (!ok || partes[i].size() != 2) return false;
    }
  }
  // Byte 6 holds C2 and C1 inverted, byte 7 C1 and C3 inverted, byte 8 C3 and C2.
  const int c1 = b[7] >> 4, c2 = b[8] & 0x0F, c3 = b[8] >> 4;
  // Each group of access bits is stored twice, once inverted, and both copies must agree. For 78
  // 77 88, C1 is 7 and C2 and C3 are 8; their inverses 8, 7 and 7 match the low and high half of
  // byte 6 and the low half of byte 7. A card locks the sector when they differ.
  return (b[6] & 0x0F) == (~c1 & 0x0F) && (b[6] >> 4) == (~c2 & 0x0F) && (b[7] & 0x0F) == (~c3 & 0x0F);
}

// False for data blocks whatever they hold, so callers can pass every block through it.
bool TrailerQueBloquea(int sector, int bloque, const QString& trailer) {
  return EsBloqueTrailer(sector, bloque) && !TrailerCumpleReglaAcceso(trailer);
}

bool TrailerQueBloquea(int sector, int bloque, const QByteArray& bytes) {
  // Sixteen bytes become the 47-character form read fastest above; an array of another length is
  // refused for a trailer block.
  return EsBloqueTrailer(sector, bloque) && !TrailerCumpleReglaAcceso(QString::fromLatin1(bytes.toHex(' ').toUpper()));
}

// The option is taken by value, so a change the driver makes through its reference does not reach
// the caller.
qint16 RF_Conectar(qint16 opcion) {
  ControladorGrabador* g = Actual();
  return Vigila(g ? g->Conectar(opcion) : ResultadoTarjeta::NoOfrecida, -1);
}

// Having no driver is no error here, and the result is not reported, so the account of an earlier
// failure is not replaced by this call.
qint16 RF_Desconectar() {
  ControladorGrabador* g = Actual();
  return g ? g->Desconectar() : 0;
}

qint16 RF_DetectaTarjeta() {
  ControladorGrabador* g = Actual();
  return Vigila(g ? g->DetectaTarjeta() : ResultadoTarjeta::NoOfrecida, -1);
}

qint16 RF_LeerBloque(int sector, int bloque, QString& datos) {
  ControladorGrabador* g = Actual();
  return Vigila(g ? g->LeerBloque(sector, bloque, datos) : ResultadoTarjeta::NoOfrecida, sector);
}

qint16 RF_GrabarBloque(int sector, int bloque, const QString& datos, qint16 permisoTrailer) {
  // Noted before the driver is looked up, so the sector is listed even when no driver offers the
  // write.
  AnotaSector(sector);
  ControladorGrabador* g = Actual();
  return Vigila(g ? g->GrabarBloque(sector, bloque, datos, permisoTrailer) : ResultadoTarjeta::NoOfrecida, sector);
}

qint16 RF_GrabarRegistro32(const QString& datos, int sector, int bloque) {
  AnotaSector(sector);
  ControladorGrabador* g = Actual();
  return Vigila(g ? g->GrabarRegistro32(datos, sector, bloque) : ResultadoTarjeta::NoOfrecida, sector);
}

qint16 RF_GrabarBloqueChecksum(const QString& datos, int sector, int bloque) {
  AnotaSector(sector);
  ControladorGrabador* g = Actual();
  return Vigila(g ? g->GrabarBloqueChecksum(datos, sector, bloque) : ResultadoTarjeta::NoOfrecida, sector);
}

qint16 RF_GrabarSector(const QString& datos, int sector) {
  AnotaSector(sector);
  ControladorGrabador* g = Actual();
  const qint16 r = Vigila(g ? g->GrabarSector(datos, sector) : ResultadoTarjeta::NoOfrecida, sector);
  // Runs after failures too; r was taken before it, so it cannot alter the result.
  AccionLedSector();
  return r;
}

qint16 RF_GrabarSectorB(const QString& datos, int sector) {
  AnotaSector(sector);
  ControladorGrabador* g = Actual();
  return Vigila(g ? g->GrabarSectorB(datos, sector) : ResultadoTarjeta::NoOfrecida, sector);
}

qint16 RF_InicializaTarjeta(const QString& bloque) {
  ControladorGrabador* g = Actual();
  return Vigila(g ? g->InicializaTarjeta(bloque) : ResultadoTarjeta::NoOfrecida, -1);
}

// Unlike the single-sector writes, this adds nothing to the list of written sectors; the first
// sector only labels the result.
qint16 RF_GrabarCadenaLarga(const QString& datos, int primerSector) {
  ControladorGrabador* g = Actual();
  return Vigila(g ? g->GrabarCadenaLarga(datos, primerSector) : ResultadoTarjeta::NoOfrecida, primerSector);
}

// Writes the part of a 4K card beyond the first 16 sectors: 3 data blocks in each of sectors 16 to
// 31 and 15 in each of 32 to 39, 168 blocks in all. The image holds them back to back without
// trailers, and p runs on across sectors, so the order of the loops must match the image.
qint16 RF_GrabarImagen4K(const QString& imagen) {
  int p = 0;
  const auto grabaSector = [&](int sector, int bloques) -> qint16 {
    for (int b = 0; b < bloques; ++b) {
      const qint16 r = RF_GrabarBloque(sector, b, imagen.mid(p, 48), 0);
      p += 48;
      if (r != 0) return r;
    }
    // Reached only when all the sector's blocks were written.
    AccionLedSector();
    return 0;
  };
  for (int s = 16; s <= 31; ++s)
    if (const qint16 r = grabaSector(s, 3); r != 0) return r;
  for (int s = 32; s <= 39; ++s)
    if (const qint16 r = grabaSector(s, 15); r != 0) return r;
  return 0;
}

void AccionLedSector() {
  // Encoders without the red capability skip the light without an error.
  if (!CapacidadesGrabadorActual().red) return;
  if (ControladorGrabador* g = Actual()) g->AccionLedSector();
}

QString TrozoHex(const QString& datos, int desde, int longitud) { return datos.mid(desde, longitud).trimmed(); }

// Fills the three data blocks of a small sector: 48 bytes are 143 characters, short data is padded
// with 00 and long data cut. The caller's string is changed to what was sent.
qint16 GrabaTresBloques(const GrabaBloqueDriver& graba, QString& datos, int sector) {
  while (datos.size() < 143) datos = datos.trimmed() + QStringLiteral(" 00");
  datos = datos.left(143);
  for (int b = 0; b < 3; ++b) {
    // A failing block (a card of another kind among them) is the sector's result.
    if (const qint16 r = graba(sector, b, TrozoHex(datos, b * 48, 48)); r != 0) return r;
  }
  return 0;
}

qint16 GrabaRegistroConHorarios(const GrabaBloqueDriver& graba, QString& datos, int sector, int bloque) {
  // Leaves the padded record with its CRC in the caller's string.
  datos = PreparaRegistroCRC8(datos, 31);
  qint16 r = graba(sector, bloque, TrozoHex(datos, 0, 48));
  if (r != 0) return r;
  // A record starting at block 2 has its second half left out, since the following block is the
  // trailer.
  if (bloque < 2 && (r = graba(sector, bloque + 1, TrozoHex(datos, 48, 48))) != 0) return r;
  if (datos.startsWith(QStringLiteral("54"))) {
    const QStringList horarios = Genera_CadenaHorarios();
    int k = 0;
    // Three timetables per sector over eight sectors, so up to 24 are written; a shorter list ends
    // the writing early and leaves the other blocks as they were.
    for (int s = sector + 1; s <= sector + 8; ++s)
      for (int b = 0; b <= 2 && k < horarios.size(); ++b, ++k)
        if ((r = graba(s, b, horarios[k])) != 0) return r;
  }
  return r;
}

// Covers the data blocks of a 1K card and leaves the trailers alone. Block 0 of sector 0 is
// included, so the driver's writer must cope with that read-only block.
qint16 BorraTarjetaConBloque(const GrabaBloqueDriver& graba, const QString& datosBloque, const SectorHecho& hecho) {
  for (int s = 0; s <= 15; ++s) {
    for (int b = 0; b <= 2; ++b)
      if (const qint16 r = graba(s, b, datosBloque); r != 0) return r;
    // The callback is optional and runs once a sector is complete, not after a failure.
    if (hecho) hecho(s);
  }
  return 0;
}

qint16 GrabaRegistroLargo(const GrabaBloqueDriver& graba, QString& datos, int primerSector, const SectorHecho& hecho) {
  static const QString ceros = QStringLiteral("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  const int s = primerSector;
  qint16 r = 0;
  // From sector 0 the record takes blocks 1 and 2 with its CRC. From another sector just 16 bytes
  // without a CRC go to block 0, and the rest of that sector and the data blocks of sector 0 are
  // zeroed.
  if (s == 0) {
    datos = PreparaRegistroCRC8(datos, 31);
    if ((r = graba(0, 1, TrozoHex(datos, 0, 48))) != 0) return r;
    if ((r = graba(0, 2, TrozoHex(datos, 48, 48))) != 0) return r;
  } else {
    if ((r = graba(s, 0, AjustaBytes(datos, 16))) != 0) return r;
    for (const auto& [sector, bloque] : {std::pair{s, 1}, std::pair{s, 2}, std::pair{0, 1}, std::pair{0, 2}})
      if ((r = graba(sector, bloque, ceros)) != 0) return r;
  }
  // Zeroes the data blocks of the sectors after the first one up to the end of a 4K card, stopping
  // before each trailer at block 3 or 15. Sectors between 0 and primerSector are not touched.
  for (int sector = s + 1; sector <= 31; ++sector) {
    for (int b = 0; b <= 2; ++b)
      if ((r = graba(sector, b, ceros)) != 0) return r;
    if (hecho) hecho(sector);
  }
  for (int sector = 32; sector <= 39; ++sector) {
    for (int b = 0; b <= 14; ++b)
      if ((r = graba(sector, b, ceros)) != 0) return r;
    if (hecho) hecho(sector);
  }
  return 0;
}

// An unknown value gives a default-built result rather than an error.
TipoTarjetaMifare TipoTarjetaPorATQA(quint8 atqa) {
  switch (atqa) {
    case 0x04: return {0, QStringLiteral("MIFARE_S50")};
    case 0x02: return {1, QStringLiteral("MIFARE_S70")};
    case 0x44: return {2, QStringLiteral("MIFARE_ULTRALIGHT")};
    default: return {};
  }
}
