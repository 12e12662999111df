/*
 * Builds the cards that initialise a lock, set its clock, ask for an audit or change its keys.
 * Each entry point reads the card fields and site settings, assembles a lock record as spaced hex
 * text, and then adds device blocks for the models in use. Bytes keep a fixed width of three
 * characters because the key card patches its record by byte position. The clock card can move its
 * record from the lock buffer to the lift buffer, and the key card also changes the key in Claves,
 * so the order of steps matters in both.
 */
#include "issuing/TarjetaConfiguracion.h"

#include "encoders/ClavesTarjeta.h"
#include "encoders/OperacionesTarjeta.h"
#include "issuing/CadenaCilindro.h"
#include "issuing/CadenaTarjeta.h"
#include "issuing/CadenasDispositivos.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/ContadorRF.h"
#include "issuing/GrabaTarjetaPasos.h"
#include "issuing/PiezasImagen.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgTablas.h"
#include "lockdb/PisosAscensores.h"
#include "shared/Ansi.h"
#include "shared/Conversiones.h"
#include "shared/FechaHora.h"
#include "shared/RtError.h"

namespace {
const QString Origen = QStringLiteral("Genera_CadenaTarjeta");

// Two digits is a minimum width, so 10 gives "0A " but a value above 255 would take more digits
// and shift the bytes after it. Palabra16 masks its halves for that reason.
QString Hex2(int valor) { return QStringLiteral("%1 ").arg(valor, 2, 16, QLatin1Char('0')).toUpper(); }
// The decimal digits themselves fill the byte: 45 is written "45 ", not 2D.
QString Dec2(int valor) { return QStringLiteral("%1 ").arg(valor, 2, 10, QLatin1Char('0')); }

// Character n (0-based) of the bits of a hex slot is "1".
bool BitDeHex(const QString& hex, int n) {
  const QString bits = HexToBin(hex);
  // Bits count from the left, and a slot too short to hold bit n reads as not set instead of
  // failing.
  return n < bits.size() && bits[n] == u'1';
}

// The value of the last hex digit of a slot; an empty slot counts as 0.
int UltimaCifra(const QString& valor) {
  if (valor.isEmpty()) return 0;
  bool ok = false;
  // Just the rightmost digit counts, so "1A" gives 10.
  const int n = valor.right(1).toInt(&ok, 16);
  if (!ok) throw RtError(Errores::TiposNoCoinciden, QStringLiteral("Not a hex digit: ") + valor, Origen);
  return n;
}

// Low byte first, the opposite of MascaraPuerta: 400 is hex 0190 and comes out as "90 01 ".
QString Palabra16(int valor) { return Hex2(valor & 0xFF) + Hex2((valor >> 8) & 0xFF); }

// A count of the settings row as a 2-byte field.
QString CuentaCfg(const QString& columna) {
  const QVariant v = Lee_CFG(columna);
  // A null setting is written as zero, which keeps the field at its two bytes.
  return FormateaHex(HexDeNumero(v.isNull() ? QStringLiteral("0") : v.toString()), 2) + u' ';
}

// A card-field time "hh:mm" or "hh:mm:ss".
QTime HoraCampo(const QString& hora) {
  const QStringList h = hora.trimmed().split(u':');
  // Text without a colon yields an invalid time, as does an hour or minute out of range, so both
  // end in the error below. Missing seconds count as 0.
  const QTime t = h.size() >= 2 ? QTime(NumeroCampo(h[0]), NumeroCampo(h[1]), h.size() > 2 ? NumeroCampo(h[2]) : 0)
                                : QTime();
  if (!t.isValid()) throw RtError(Errores::TiposNoCoinciden, QStringLiteral("Not a time: ") + hora, Origen);
  return t;
}
}  // namespace

QString MascaraPuerta(const QString& habitacion, int habitacionLong) {
  if (habitacion.size() == habitacionLong || habitacion.startsWith(u'B')) return QStringLiteral("FF FF ");
  // The door is the last two characters of the room field, and 00 there also means the whole room.
  // A field of exactly the room length never gets here, as its last two characters belong to the
  // room number.
  const int puerta = static_cast<int>(NumeroCampo(habitacion.right(2)));
  if (puerta == 0) return QStringLiteral("FF FF ");
  if (puerta < 0 || puerta > 16)
    throw RtError(Errores::LlamadaNoValida,
                  QStringLiteral("A lock set-up card has doors 1 to 16, not door %1 (room field %2)").arg(puerta).arg(habitacion),
                  Origen);
  // Door 1 is the lowest bit: door 3 gives "00 04 ", door 9 "01 00 " and door 16 "80 00 ". The
  // range test above keeps the shift within these two bytes.
  const int mascara = 1 << (puerta - 1);
  return Hex2(mascara >> 8) + Hex2(mascara & 0xFF);
}

void GeneraTarjetaInicializadora() {
  BuffersTarjeta& b = Buffers();
  const AjustesSitio& a = Ajustes();
  const QString codigo = CamposTarjeta[8];
  const QString hab = CamposTarjeta[1];
  const bool area = codigo == u"60";

  QString r = QStringLiteral("53 ") + SerieConEspacios(b.SerieTarjeta) + QStringLiteral(" FF 00 ");
  r += BitDeHex(CamposTarjeta[13], 5) ? QStringLiteral("FF ") : QStringLiteral("00 ");
  r += QStringLiteral("00 00 ");
  QString dispositivo;
  if (area) {
    const qint64 numero = NumeroCampo(CamposTarjeta[14]);
    // The number becomes a single hex digit behind the letter A, so 11 gives the byte AB; 16 would
    // need a second digit and break the byte width.
    if (numero < 0 || numero > 15) throw ErrorEstandar(Errores::Desbordamiento, Origen);
    // The first eight characters of slot 1, padded on the left with zeros. The text is kept
    // because the record repeats it after the slot 11 flag, where a room lock has four zero bytes.
    dispositivo = ConcatenaMid(hab.left(8).rightJustified(8, u'0')) + u' ';
    r += QStringLiteral("A") + QString::number(numero, 16).toUpper() + u' ' + dispositivo;
  } else {
    r += hab.startsWith(u'B') ? FormateaHex(hab, 3) + u' ' : CampoDecimalPares(hab.left(a.HabitacionLong), 3);
    r += MascaraPuerta(hab, a.HabitacionLong);
  }
  r += BitDeHex(CamposTarjeta[11], 1) ? QStringLiteral("FF ") : QStringLiteral("00 ");
  r += area ? dispositivo : QStringLiteral("00 00 00 00 ");

  // The opening time in 20 ms steps: 4, 8, 12 or 16 seconds.
  const int pasos = ((UltimaCifra(CamposTarjeta[11]) & 3) * 4 + 4) * 1000 / 20;
  // Bit 0 of the last digit of slot 13 chooses where the time goes: first with two zero words
  // after it, or last behind two fixed words. Both forms take six bytes. A last digit of 2 in slot
  // 11 means 12 seconds, 600 steps, written "58 02 ".
  r += (UltimaCifra(CamposTarjeta[13]) & 1) ? Palabra16(pasos) + QStringLiteral("00 00 00 00 ")
                                             : QStringLiteral("00 0D 00 0D ") + Palabra16(pasos);
  r += CuentaCfg(QStringLiteral("NumeroMaestras")) + CuentaCfg(QStringLiteral("NumeroAuditorias")) + QStringLiteral("00 ");
  b.CadenaTarjeta = r;

  // These cards carry the lock record alone, so neither a Brisk block nor cylinder data is built
  // for them.
  if (hab.startsWith(u'B') || CamposTarjeta[14].startsWith(u'*')) return;
  // A room lock gets the Brisk block at any site that has the model; a common-area lock gets it
  // under one application name only.
  if (!area || a.AppNombre == u"Doorwarden") {
    switch (ModeloBriskSitio()) {
      case ModeloBrisk::DosRelesV0:
        b.CadenaBrisk2Reles = BytesBajos(CamposTarjeta[0], 2) + BytesBajos(CamposTarjeta[14], 2) +
                              QStringLiteral("03 00 00 00 00 00 01 00 ");
        break;
      case ModeloBrisk::Online:
        b.CadenaBriskOnline =
            Genera_CadenaBrisk(QStringLiteral("0B"), CamposTarjeta[0], CamposTarjeta[14], true, true, 0);
        break;
      case ModeloBrisk::Ninguno: break;
    }
  }
  if (CamposTarjeta[18] == u"L") b.CadenaCilindro = CilindroPorVersion(codigo);
}

void GeneraTarjetaHora() {
  BuffersTarjeta& b = Buffers();
  const AjustesSitio& a = Ajustes();
  // The fixed midnight is there to parse the date; the real time comes from slot 4.
  const QDate dia = FechaHoraCampo(CamposTarjeta[2], QStringLiteral("00:00")).date();
  const QTime hora = HoraCampo(CamposTarjeta[4]);
  // The lock counts the days of the week from Sunday = 00.
  const QString r = QStringLiteral("54 ") + SerieConEspacios(b.SerieTarjeta) + u' ' + Dec2(hora.second()) +
                    Dec2(hora.minute()) + Dec2(hora.hour()) + Dec2(dia.day()) + Dec2(dia.dayOfWeek() % 7) +
                    Dec2(dia.month()) + Dec2(dia.year() % 100);
  // Fields run from seconds upwards in decimal digits, so 17:05:09 starts "09 05 17 ". The record
  // is stored first as a lock card, and the lift cases below move or replace it.
  b.CadenaTarjeta = r;

  const QString tipo = CamposTarjeta[18];
  // Lift systems 0, 2 and 3 take the same clock record as a lock. Clearing the lock buffer
  // afterwards leaves the image in the lift buffer alone.
  if (tipo == u"S" && (a.VersionASC == 0 || a.VersionASC == 2 || a.VersionASC == 3)) {
    b.CadenaAscensor = r;
    b.CadenaTarjeta.clear();
  } else if (tipo == u"S" && a.VersionASC == 1) {
    b.CadenaTarjeta.clear();
    // Lift system 1 has its own clock layout, and the time is rebuilt from hour and minute, so the
    // seconds are dropped.
    b.CadenaAscensor = QStringLiteral("01 03 ") + FechaEnHex(QDateTime(dia, QTime(hora.hour(), hora.minute()))).trimmed() + u' ';
  } else if (tipo == u"L") {
    b.CadenaCilindro = Genera_TarjetaRayo(CamposTarjeta[8]);
  }
}

void GeneraTarjetaAuditoriaCilindro() {
  BuffersTarjeta& b = Buffers();
  const QString codigo = CamposTarjeta[8];
  b.CadenaTarjeta = QStringLiteral("51 ");
  // Cylinder version 2 is tested first; for other versions the R4 format adds no cylinder data
  // here.
  if (Ajustes().VersionCIL == 2) b.CadenaCilindro = Genera_CadenaCilindro(codigo);
  else if (!CilindroFormatoR4()) b.CadenaCilindro = Genera_TarjetaRayo(codigo);
}

void GeneraTarjetaAuditoria() {
  BuffersTarjeta& b = Buffers();
  const QString quien = CamposTarjeta[1];
  if (quien.isEmpty())
    throw RtError(Errores::LlamadaNoValida, QStringLiteral("An audit card needs the audit letter in slot 1"), Origen);
  const QByteArray ansi = AnsiDeTexto(quien.left(1));
  // One character of slot 1 becomes one byte, with a question mark if the conversion returns
  // nothing. The unsigned cast keeps codes above 7F from reaching Hex2 as negative numbers.
  b.CadenaTarjeta = QStringLiteral("51 ") + SerieConEspacios(b.SerieTarjeta) + u' ' +
                    Hex2(static_cast<unsigned char>(ansi.isEmpty() ? '?' : ansi[0]));
}

void GeneraTarjetaClaves() {
  BuffersTarjeta& b = Buffers();
  const AjustesSitio& a = Ajustes();
  // Read before FijaClaveNueva below can replace it, so the record still carries the earlier key
  // when slot 1 is "1".
  const QString claveRegistro = Claves().ClaveNueva.trimmed();
  QString r = QStringLiteral("49 ") + SerieConEspacios(b.SerieTarjeta) + u' ';
  r += Hex2(PrimerBloqueDatos(static_cast<int>(NumeroCampo(CamposTarjeta[3]))));
  r += CampoNumero(CamposTarjeta[2]) != 0 ? QStringLiteral("FF ") : QStringLiteral("00 ");
  // Counting from 0, the class byte and serial fill bytes 0 to 4, the block byte is 5, the flag 6
  // and these zeros 7 to 18. The key thus starts at byte 19, the position the patches below use;
  // any change of width above must move them too.
  r += QStringLiteral("00 ").repeated(12);
  r += claveRegistro + u' ';
  r += QStringLiteral("FF ").repeated(6);

  // Slot 1 "1": the card itself is written with the reader key; the record keeps the key
  // it took before.
  if (CamposTarjeta[1] == u"1") FijaClaveNueva(a.ClaveLector, false);
  if (CamposTarjeta[9] == u"1") PonBytes(r, 19, a.ClaveLector.trimmed() + u' ');
  // Runs after the slot 9 patch, so with both set these two bytes overwrite part of the reader
  // key. The setting "F" places them four bytes further in. Slot 14 itself is rewritten in its
  // formatted form, which later readers of the slot will see.
  if (CamposTarjeta[12] == u"1") {
    CamposTarjeta[14] = FormateaHex(CamposTarjeta[14], 2);
    PonBytes(r, Lee_CFG(QStringLiteral("modclav")).toString() == u"F" ? 23 : 19, CamposTarjeta[14] + u' ');
  }
  b.CadenaTarjeta = r;

  if (Usa_Quilta_Ascensor()) {
    // Copied once the key patches are done, so the lift record has the same key bytes and differs
    // in the block byte alone. Sector 3 gives block 12, written 0C, while sector 0 uses block 01.
    b.CadenaAscensor = r;
    PonBytes(b.CadenaAscensor, 5, a.SectorAscensor == 0 ? QStringLiteral("01 ") : Hex2(a.SectorAscensor * 4));
  }
  if (IndicadoresActivos()) b.CadenaCilindro = Genera_TarjetaRayo(CamposTarjeta[8]);
}
