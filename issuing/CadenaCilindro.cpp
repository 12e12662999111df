/*
 * Builds the data of cylinder cards from the slots of CamposTarjeta, in three forms:
 * blank-separated hex text (Genera_CadenaCilindro), hex records parted by semicolons with a key
 * field (Genera_CadenaCilindro_R4), and bytes made by the lock vendor's SDK (Genera_TarjetaRayo).
 * Each one chooses its layout by the card code and gives an empty text for a code it does not
 * handle. The slots are shared state and must be filled before the call; a slot that cannot be
 * read throws RtError instead of giving a partial card. The hex pieces carry their own trailing
 * blank, so they can be joined directly.
 */
#include "issuing/CadenaCilindro.h"

#include "encoders/ClavesTarjeta.h"
#include "encoders/Horarios.h"
#include "issuing/CadenaTarjeta.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/ContadorRF.h"
#include "issuing/PiezasImagen.h"
#include "lockdb/CfgTablas.h"
#include "lockdb/ConsultaBD.h"
#include "lockdb/ConsultasHabitacion.h"
#include "lockdb/PisosAscensores.h"
#include "lockdb/SecuenciasDisp.h"
#include "shared/Conversiones.h"
#include "shared/RtError.h"
#include "shared/FechaHora.h"
#include "shared/Log.h"
#include "shared/Reloj.h"
#include "shared/Secretos.h"
#include "issuing/CifradoCilindro.h"
#include "issuing/SdkTarjetasHotel.h"
#include "lockdb/AjustesSitio.h"
#include "shared/CadenaHex.h"
#include "shared/Utilidades.h"

#include <QStringList>
#include <QTimeZone>

#include <initializer_list>

namespace {

const QString Origen = QStringLiteral("Genera_CadenaCilindro");

bool Es(const QString& codigo, std::initializer_list<const char*> codigos) {
  for (const char* c : codigos)
    if (codigo == QLatin1String(c)) return true;
  return false;
}

// Each byte keeps a blank after it: "00" twice gives "00 00 " with the last blank, ready for the
// next piece.
QString Repite(const char* byte, int n) { return QString(QLatin1String(byte) + u' ').repeated(n); }

// A text's decimal digits read as hex digits, n bytes: "12" as 2 bytes gives 00 12. Only
// digits are accepted: the identifiers and codes are decimal.
QString DigitosComoBytes(const QString& texto, int n) {
  const QString t = texto.trimmed();
  for (const QChar c : t)
    if (!c.isDigit()) throw RtError(Errores::TiposNoCoinciden, QStringLiteral("Not a number: ") + texto, Origen);
  return FormateaHex(t, n) + u' ';
}

// Writes the value itself in hex, where DigitosComoBytes copies decimal digits: 44 in one byte
// gives "2C " here and "44 " there.
QString Bytes(qint64 valor, int n) { return FormateaHex(QString::number(valor, 16).toUpper(), n) + u' '; }

// Seconds from 1970 of a slot's local date and time, taken as they stand (no zone shift).
qint64 SegundosCampos(const QString& fecha, const QString& hora) {
  const QDateTime local = FechaHoraCampo(fecha, hora);
  // Relabelling the local fields as UTC makes the result independent of the machine's zone and
  // daylight saving: 1 January 1970 at 01:00 gives 3600 everywhere.
  return QDateTime(local.date(), local.time(), QTimeZone::utc()).toSecsSinceEpoch();
}

// The field is four bytes and the limit is the largest signed 32-bit number, so a moment before
// 1970 or beyond that limit stops the card instead of wrapping. RegistroInstalacion passes its
// start through here too.
QString FinValidez(qint64 segundos) {
  if (segundos < 0 || segundos > 2147483647)
    throw RtError(Errores::Desbordamiento, QStringLiteral("Cylinder end validity out of range"), Origen);
  return Bytes(segundos, 4);
}

// 256 bits, group 1 the top bit of the first byte, as 64 hex digits.
QString MapaBits(const QList<int>& grupos) {
  QString bits(256, u'0');
  for (int g : grupos) {
    if (g < 1 || g > 256) throw RtError(Errores::FueraDeIntervalo, QStringLiteral("Cylinder group out of range"), Origen);
    // Group 1 alone gives 80 followed by zeros, group 256 alone a final 01. A repeated group sets
    // the same bit again and does no harm.
    bits[g - 1] = u'1';
  }
  // Padding to 64 digits keeps the map at 32 bytes even when the first groups are absent.
  return RellenaCerosIzq(BinarioAHex(bits), 64);
}

QString Mapa256(const QList<int>& grupos) { return Espaciado(MapaBits(grupos)); }

// An empty value counts as 0 and gives "00"; a longer one keeps its last two digits, so "105"
// gives "05".
QString RellenaCeros2(const QString& valor) { return RellenaCerosIzq(valor.isEmpty() ? QStringLiteral("0") : valor, 2).right(2); }

// The setting chooses between two sources of group numbers, so any other value stops the card
// rather than falling back to one of them.
int AccesoMaestras() {
  const QVariant v = Lee_CFG(QStringLiteral("AccesoMaestras"));
  bool ok = false;
  const int n = v.toInt(&ok);
  if (!ok || (n != 0 && n != 1))
    throw RtError(Errores::LlamadaNoValida, QStringLiteral("cfg AccesoMaestras must be 0 or 1"), Origen);
  return n;
}

// Reads the first column of each row; no rows give an empty list, which MapaBits turns into a map
// of zeros.
QList<int> Enteros(const QString& sql, const QVariantList& parametros) {
  Recordset rs = ConsultaBD::Lee(sql, parametros);
  QList<int> r;
  for (; !rs.Eof(); rs.MoveNext()) r << ConsultaBD::Entero16(rs.Campo(0), Origen);
  return r;
}

// Low two bits of the last digit of slot 11, as 4k + 4 in two decimal digits.
QString ByteAjuste() {
  const QString s = CamposTarjeta[11].trimmed();
  int k = 0;
  if (!s.isEmpty()) {
    if (!s.back().isDigit()) throw RtError(Errores::TiposNoCoinciden, QStringLiteral("Not a number: ") + s, Origen);
    k = s.back().digitValue() & 3;
  }
  // A slot ending in 7 gives k = 3 and "16 "; an empty slot gives k = 0 and "04 ". The digits are
  // decimal, so the four possible texts are 04, 08, 12 and 16.
  return QStringLiteral("%1 ").arg(4 * k + 4, 2, 10, QLatin1Char('0'));
}

// The room of a guest card: the room itself, also for a group room (slot 1 then holds the
// room with its mask).
QString HabitacionPropia() {
  const QString propia = CamposTarjeta[19].trimmed();
  // Slot 19 wins when it holds something; slot 1 is used only when slot 19 is blank.
  return propia.isEmpty() ? CamposTarjeta[1].trimmed() : propia;
}

QString UidHabitacion(const QString& habitacion) {
  const QVariant v = CampoHabitacion(habitacion, QStringLiteral("uiddsp"));
  // A null identifier becomes an empty text, which ListaDispositivos then leaves out of its list.
  return v.isNull() ? QString() : v.toString();
}

// The device list of the identifiers; byte 14 follows the count when it is over one.
QString ListaConCuenta(const QString& identificadores, QString& byte14) {
  int cuenta = 0;
  const QString r = ListaUIDDispositivos(identificadores, cuenta);
  // With no entry or one, byte14 keeps the value the caller gave it, so callers must set their
  // default before this call. The count cannot pass 16, since ListaUIDDispositivos caps it.
  if (cuenta > 1) byte14 = Bytes(cuenta, 1);
  return r;
}

// Items of a slot that are cylinder areas (at most `maximo` items looked at), after the
// room's identifier when there is one; byte 14 follows the count when it is over one.
QString ListaDispositivos(const QString& inicial, const QString& slot, int maximo, QString& byte14) {
  QStringList lista;
  if (!inicial.isEmpty()) lista << inicial;
  const QStringList items = slot.trimmed().split(u' ', Qt::SkipEmptyParts);
  // Callers pass 15 when a room identifier may come first and 16 when none does, so the result
  // fits the 16 entries of the record.
  for (int i = 0; i < items.size() && i < maximo; ++i) {
    bool ok = false;
    const qint32 uid = items[i].toInt(&ok);
    // An item that is not a number stops the card, while a number that Cuenta_Areas_UID does not
    // count is just left out of the list.
    if (!ok) throw RtError(Errores::TiposNoCoinciden, QStringLiteral("Not an identifier: ") + items[i], Origen);
    if (Cuenta_Areas_UID(uid)) lista << items[i];
  }
  return ListaConCuenta(lista.join(u' '), byte14);
}

// Every area identifier of cylinder kind.
QString ListaAreasCilindro(QString& byte14) { return ListaConCuenta(Lista_UID_Areas_L().trimmed(), byte14); }

// Builds the record in three passes: the device and its sequence, then the fields that depend on
// the code, then the joining in fixed order. A field that a code does not touch keeps its zero
// default, so the later fields do not move.
QString RegistroTitular(const QString& codigo) {
  const QString s1 = CamposTarjeta[1].trimmed();
  // 9999 in slot 2 or slot 5 stands for no time limit; below, only code 01 looks at this.
  const bool sinLimite = CamposTarjeta[2].trimmed() == QLatin1String("9999") ||
                         CamposTarjeta[5].trimmed() == QLatin1String("9999");
  const bool c3 = Es(codigo, {"C3B", "C3D", "C3S"});
  const QString sitio = DigitosComoBytes(CamposTarjeta[0], 2);

  // Holder's device sequence.
  QString tipo, titular, modo;
  // Chooses whose sequence is read: slot 19 for a guest card, slot 9 for codes C, 3 and 4, slot 1
  // with mode N for 12C. The other five codes leave tipo empty, so no lookup is made for them.
  if (codigo == QLatin1String("01")) tipo = QStringLiteral("H"), titular = CamposTarjeta[19], modo = CamposTarjeta[20];
  else if (codigo == QLatin1String("C")) tipo = QStringLiteral("G"), titular = CamposTarjeta[9], modo = CamposTarjeta[14];
  else if (Es(codigo, {"3", "4"}))
    tipo = codigo == QLatin1String("3") ? QStringLiteral("E") : QStringLiteral("S"), titular = CamposTarjeta[9],
    modo = CamposTarjeta[14];
  else if (codigo == QLatin1String("12C")) tipo = QStringLiteral("R"), titular = s1, modo = QStringLiteral("N");
  QString dispositivo = QStringLiteral("00 00 "), secuencia = QStringLiteral("00 ");
  if (!tipo.isEmpty()) {
    const SecuenciaDisp sd = Lee_Secuencias_Disp(tipo, titular.trimmed(), modo.trimmed(), QStringLiteral("CIL"));
    // The device number goes in by its decimal digits: 1234 is written 12 34, not as its hex
    // value.
    dispositivo = DigitosComoBytes(QString::number(sd.codigocil), 2);
    // Only the low eight bits fit: sequence 300 is written as 2C, that is 44.
    secuencia = Bytes(sd.secuenciacilindro & 0xFF, 1);
  }
  // The codes without a lookup each get a fixed device number here and keep sequence 00.
  if (codigo == QLatin1String("12")) dispositivo = QStringLiteral("29 95 ");
  if (codigo == QLatin1String("22")) dispositivo = QStringLiteral("29 99 ");
  if (codigo == QLatin1String("C3B")) dispositivo = QStringLiteral("29 98 ");
  if (codigo == QLatin1String("C3D")) dispositivo = QStringLiteral("29 97 ");
  if (codigo == QLatin1String("C3S")) dispositivo = QStringLiteral("29 96 ");

  // byte14 starts at 01 and stays so for the codes that neither set it nor list more than one
  // device.
  QString bandera, horario = Repite("00", 6), byte14 = QStringLiteral("01 "), fin = Repite("00", 4),
                   grupos = Repite("00", 32), lista;
  const QString horarioLibre = QStringLiteral("FF 00 8F 00 00 00 ");
  const QString flag13 = CamposTarjeta[13].trimmed() == QLatin1String("1") ? QStringLiteral("01 ") : QStringLiteral("00 ");
  if (codigo == QLatin1String("01")) {
    bandera = sinLimite ? QStringLiteral("10 ") : QStringLiteral("00 ");
    horario = horarioLibre;
    // An end beyond the 32-bit limit is lowered to the limit here, where the other codes refuse it
    // through FinValidez. Without a limit the field stays zero.
    if (!sinLimite) fin = Bytes(qMin<qint64>(SegundosCampos(CamposTarjeta[5], CamposTarjeta[7]), 2147483647), 4);
    // The room's own identifier goes first, then up to 15 items of slot 21.
    lista = ListaDispositivos(UidHabitacion(HabitacionPropia()), CamposTarjeta[21], 15, byte14);
  } else if (codigo == QLatin1String("C")) {
    // byte14 must be set before the list is built: ListaAreasCilindro overwrites it with the count
    // when there are several areas, and the other order would lose that count.
    bandera = flag13, horario = horarioLibre, byte14 = QStringLiteral("00 ");
    fin = FinValidez(SegundosCampos(CamposTarjeta[5], CamposTarjeta[7]));
    // All 256 bits set: the card carries every group instead of a selection.
    grupos = Repite("FF", 32);
    lista = ListaAreasCilindro(byte14);
  } else if (Es(codigo, {"3", "4"})) {
    bandera = flag13, byte14 = QStringLiteral("00 ");
    // A schedule number without a row gives a schedule that opens on no day, so the record
    // keeps its layout and the card grants nothing it was not given.
    const QString h = HorarioACadena(static_cast<int>(NumeroCampo(CamposTarjeta[15])));
    horario = h.isEmpty() ? Repite("00", 6) : h;
    fin = FinValidez(SegundosCampos(CamposTarjeta[5], CamposTarjeta[7]));
    // GruposCilindroTarjeta gives 64 digits run together; Espaciado separates them into bytes as
    // the rest of the record needs.
    grupos = Espaciado(GruposCilindroTarjeta(CamposTarjeta[9]));
    lista = ListaDispositivos(QString(), CamposTarjeta[23], 16, byte14);
  } else if (codigo == QLatin1String("12")) {
    bandera = QStringLiteral("10 "), horario = horarioLibre;
    // Slot 21 is used in two ways: whole, as the room to look up, and split at its blanks, as the
    // list of identifiers.
    lista = ListaDispositivos(UidHabitacion(CamposTarjeta[21].trimmed()), CamposTarjeta[21], 15, byte14);
  } else if (codigo == QLatin1String("12C")) {
    bandera = QStringLiteral("10 "), horario = horarioLibre;
    lista = ListaDispositivos(UidHabitacion(s1), CamposTarjeta[21], 15, byte14);
  } else if (codigo == QLatin1String("22")) {
    // For code 22, slot 10 holding 0 changes only this byte; groups, list and site are the same
    // either way.
    bandera = CamposTarjeta[10].trimmed() == QLatin1String("0") ? QStringLiteral("11 ") : QStringLiteral("10 ");
    grupos = Repite("FF", 32);
    lista = Repite("00", 32);
  } else {  // C3B, C3D, C3S
    bandera = codigo == QLatin1String("C3B") ? QStringLiteral("12 ")
              : codigo == QLatin1String("C3D") ? QStringLiteral("13 ")
                                               : QStringLiteral("14 ");
    grupos = Repite("FF", 32);
    // With 1 in slot 1 the list is zeros and the site is zeroed too, just below; otherwise the
    // list holds the cylinder areas and the card keeps its site.
    lista = s1 == QLatin1String("1") ? Repite("00", 32) : ListaAreasCilindro(byte14);
  }
  const QString sitioRegistro =
      codigo == QLatin1String("22") || (c3 && s1 == QLatin1String("1")) ? QStringLiteral("00 00 ") : sitio;
  // The pieces before the groups add up to 32 bytes with a six-byte schedule, which puts byte14 at
  // offset 14 counted from 0. The group map and the device list take 32 bytes each, 96 in all.
  return QStringLiteral("84 1C ") + sitioRegistro + dispositivo + secuencia + bandera + horario + byte14 +
         QStringLiteral("00 ") + fin + Repite("00", 12) + grupos + lista;
}

// Codes 24 and 60 share this layout and differ in the group map: 24 sets the one bit of its room's
// group, 60 leaves the map at zeros.
QString RegistroInstalacion(const QString& codigo) {
  const QString sitio = DigitosComoBytes(CamposTarjeta[0], 2);
  const qint64 inicio = SegundosCampos(CamposTarjeta[2], CamposTarjeta[4]);
  QString mapa = Repite("00", 32);
  if (codigo == QLatin1String("24")) {
    const QString habitacion = CamposTarjeta[1].trimmed();
    // GruposCilindroTarjeta follows the same setting: 1 reads cilgru there as well, 0 the numbers
    // of quiltazonas. A change to one side must be made on the other, or the group of the room and
    // those of the cards stop matching.
    const int grupo = AccesoMaestras() == 0
                          ? Zona_Quilta_Habitacion(habitacion)
                          : ConsultaBD::Entero16(CampoHabitacion(habitacion, QStringLiteral("cilgru")), Origen);
    // Group 10 is the second bit of the second byte, so the map begins 00 40.
    mapa = Mapa256({grupo});
  }
  // The map starts after 64 bytes: 2 of heading, 2 of site, 2 from slot 20, 4 of start, 1 from
  // ByteAjuste, 1 fixed and 52 zeros. Trimming the key and adding one blank keeps the spacing
  // even.
  return QStringLiteral("A2 6A ") + sitio + DigitosComoBytes(CamposTarjeta[20], 2) + FinValidez(inicio) +
         ByteAjuste() + QStringLiteral("80 ") + Repite("00", 52) + mapa + QStringLiteral("F9 2B ") + sitio +
         Claves().ClaveHotel.trimmed() + u' ' + Repite("00", 6) + QStringLiteral("04 06 ") + Repite("00", 6) +
         QStringLiteral("F5 17 73 ") + Repite("00", 21);
}

}  // namespace

QString ListaUIDDispositivos(const QString& lista, int& cuenta) {
  const QStringList items = lista.trimmed().split(u' ', Qt::SkipEmptyParts);
  // Items after the sixteenth are dropped without an error, and cuenta reports only those written.
  cuenta = static_cast<int>(qMin<qsizetype>(items.size(), 16));
  QString r;
  // The text has 16 entries of two bytes whatever the input: three items are followed by 13
  // entries of 00 00, and an empty list gives 32 zero bytes.
  for (int i = 0; i < 16; ++i) r += i < cuenta ? DigitosComoBytes(items[i], 2) : QStringLiteral("00 00 ");
  return r;
}

// Gives the map as 64 hex digits without blanks. With AccesoMaestras at 1 the groups come from the
// rooms tied to codigoTitular; at 0 that argument is not used and slots 10 and 11 select them.
QString GruposCilindroTarjeta(const QString& codigoTitular) {
  QList<int> grupos;
  if (AccesoMaestras() == 1) {
    grupos = Enteros(QStringLiteral("SELECT h.cilgru FROM tarjetaaccesos t JOIN habitacion h ON h.numhab = t.numhab "
                                    "WHERE t.codtar = ? AND h.tipodispositivo = 'L' ORDER BY h.cilgru"),
                     {codigoTitular.trimmed()});
  } else {
    // The condition that is true for each row lets both filters be added with AND, in any
    // combination.
    QString sql = QStringLiteral("SELECT quiltazoncod FROM quiltazonas WHERE 1 = 1");
    QVariantList p;
    const QString zona = CamposTarjeta[11].trimmed(), piso = CamposTarjeta[10].trimmed();
    // 9999 leaves its filter out. Each filter adds its text and its parameter together, which
    // keeps the parameters in the order of the question marks; with 9999 in both slots all rows
    // are read.
    if (zona != QLatin1String("9999")) sql += QStringLiteral(" AND zoncod = ?"), p << NumeroCampo(zona);
    if (piso != QLatin1String("9999")) sql += QStringLiteral(" AND piscod = ?"), p << NumeroCampo(piso);
    grupos = Enteros(sql + QStringLiteral(" ORDER BY quiltazoncod"), p);
  }
  return MapaBits(grupos);
}

// Gives six digits per room with nothing between them: zone 1, floor 2 and cylinder 15 give
// 010215. A card with no cylinder rooms gives an empty text.
QString ZonaPisoCilindroTarjeta(qint16 codigoTarjeta) {
  Recordset rs = ConsultaBD::Lee(
      QStringLiteral("SELECT h.zona, h.piso, h.cilnum FROM tarjetaaccesos t JOIN habitacion h ON h.numhab = t.numhab "
                     "WHERE t.codtar = ? AND h.tipodispositivo = 'L' ORDER BY h.numhab"),
      {QString::number(codigoTarjeta)});
  QString r;
  for (; !rs.Eof(); rs.MoveNext())
    for (int i = 0; i < 3; ++i) r += RellenaCeros2(rs.Campo(i).toString());
  return r;
}

QString Genera_CadenaCilindro(const QString& codigo) {
  if (Es(codigo, {"01", "C", "3", "4", "12", "12C", "22", "C3B", "C3D", "C3S"})) return RegistroTitular(codigo);
  if (Es(codigo, {"60", "24"})) return RegistroInstalacion(codigo);
  const QString sitio = DigitosComoBytes(CamposTarjeta[0], 2);
  // This record and the next are both 16 bytes long; the next has two bytes from slot 1 in place
  // of two of the zeros.
  if (codigo == QLatin1String("7C")) return QStringLiteral("96 3A ") + sitio + Repite("00", 12);
  if (codigo == QLatin1String("LC"))
    return QStringLiteral("BD 08 ") + sitio + DigitosComoBytes(CamposTarjeta[1], 2) + Repite("00", 10);
  return QString();
}

namespace {

const QString OrigenR4 = QStringLiteral("Genera_CadenaCilindro_R4");

// Keeps the low eight bits, so a slot holding 300 gives "2C ".
QString ByteBajo(const QString& slot) { return Bytes(NumeroCampo(slot) & 0xFF, 1); }

QString UnixLE(const QDateTime& momento) { return FechaUnixHex(momento).trimmed() + u' '; }

QString ValidezR4(bool ninguna) {
  // No limit is written as a start of zeros and an end of FF bytes, eight bytes like a real pair
  // of dates.
  if (ninguna) return QStringLiteral("00 00 00 00 FF FF FF FF ");
  return UnixLE(FechaHoraCampo(CamposTarjeta[2], CamposTarjeta[4])) +
         UnixLE(FechaHoraCampo(CamposTarjeta[5], CamposTarjeta[7]));
}

// The 16-byte key field: cylinder key 1 for the installation codes, else the site's own.
// A site without its own key gets no card: a header without it would leave the AES key and
// chaining value of the card undefined.
QString CampoClave(const QString& codigo) {
  const bool instalacion = Es(codigo, {"22", "24"});
  // simplified() reduces any run of blanks to one, so a key typed with uneven spacing still passes
  // the length check below.
  const QString clave =
      Secreto(instalacion ? QStringLiteral("CilindroClave1") : QStringLiteral("CilindroClaveSitio")).simplified().toUpper();
  // 47 characters are 16 two-digit bytes with 15 blanks between them. The second value is not
  // written in this field; its presence is required only with the site's own key.
  if (clave.size() != 47 || (!instalacion && Secreto(QStringLiteral("CilindroSegundoValorSitio")).trimmed().isEmpty())) {
    const RtError e(Errores::LlamadaNoValida,
                    QStringLiteral("The site's cylinder key and second value are not configured "
                                   "(CilindroClaveSitio, CilindroSegundoValorSitio in the secrets file)"),
                    OrigenR4);
    // The error is logged before it is thrown; its text names the settings and holds none of their
    // values.
    GrabaError(OrigenR4, e);
    throw e;
  }
  return clave + u' ';
}

// Area groups of slot 12 (the word after its first blank): the location group, then the
// nibble 3 and up to 7 area numbers per group, padded with 0 nibbles.
QString RegistroAreas(const QString& ubicacion) {
  const QString mapa = CamposTarjeta[12];
  const qsizetype blanco = mapa.indexOf(u' ');
  // Without a blank in the slot the whole text is taken as the map.
  const QString bits = HexToBin(blanco < 0 ? mapa.trimmed() : mapa.mid(blanco + 1).trimmed());
  QStringList grupos;
  for (int i = 1; i <= 15; ++i) {
    // Area 1 is the last bit of the text, so the index counts back from the end; areas beyond a
    // short map count as not set.
    if (bits.size() < i || bits[bits.size() - i] != u'1') continue;
    // A full group has eight nibbles, the 3 and seven areas. Fifteen areas make three groups, of
    // 7, 7 and 1.
    if (grupos.isEmpty() || grupos.back().size() > 7) grupos << QString();
    if (grupos.back().isEmpty()) grupos.back() = QStringLiteral("3");
    // Each area must fit one hex digit, which is why the loop ends at 15. Areas 1, 2 and 5 give
    // 3125, padded below to 31 25 00 00.
    grupos.back() += QString::number(i, 16).toUpper();
  }
  // The count includes the location group, so one group of areas gives 02 and no areas give 01.
  QString r = Bytes(grupos.size() + 1, 1) + ubicacion;
  for (const QString& g : grupos) r += FormateaHex(RellenaCerosDer(g, 8), 4) + u' ';
  return r;
}

QString Ubicacion(bool propia) {
  // FF in the three position bytes is used when the card is not tied to one cylinder.
  if (!propia) return QStringLiteral("20 FF FF FF ");
  const QString h = HabitacionPropia();
  QString r = QStringLiteral("20 ");
  for (const char* c : {"zona", "piso", "cilnum"}) {
    const QVariant v = CampoHabitacion(h, QLatin1String(c));
    // A null column is written as 00, and only the low eight bits of a number are kept.
    r += Bytes(v.isNull() ? 0 : v.toLongLong() & 0xFF, 1);
  }
  return r;
}

QString RegistroInstalacionR4(const QString& codigo) {
  const bool es24 = codigo == QLatin1String("24");
  // Both forms fill five bytes, so what follows stays in place. For code 60 the last is slot 3
  // plus one, cut to a byte: 255 gives 00.
  QString r = es24 ? ByteBajo(CamposTarjeta[12]) + ByteBajo(CamposTarjeta[10]) + ByteBajo(CamposTarjeta[19]) +
                         QStringLiteral("01 00 ")
                   : QStringLiteral("00 00 00 03 ") + Bytes((NumeroCampo(CamposTarjeta[3]) + 1) & 0xFF, 1);
  return r + ByteAjuste() + QStringLiteral("03 01 05 01 00 02 ") + Repite("00", 20) +
         Bytes(NumeroCampo(CamposTarjeta[20]), 2) + Repite("00", 4);
}

// The locks of slot 1, one byte each; an empty item (an empty slot, ";;", a ";" at the end)
// names no lock and gives no entry.
QStringList ItemsListaBloqueo() {
  QStringList items;
  for (const QString& item : CamposTarjeta[1].split(u';')) {
    const QString t = item.trimmed();
    if (t.isEmpty()) continue;
    // Exactly two hex digits are required: a lone 5 is refused, not read as 05.
    if (t.size() != 2 || ValorHex(t[0]) < 0 || ValorHex(t[1]) < 0)
      throw RtError(Errores::TiposNoCoinciden, QStringLiteral("Not a lock byte: ") + item, OrigenR4);
    items << t.toUpper();
  }
  return items;
}

QString RegistrosListaBloqueo() {
  const QStringList items = ItemsListaBloqueo();
  // At most 56 locks are written, 14 groups of four; those after them are left out without an
  // error.
  const int n = static_cast<int>(qMin<qsizetype>(items.size(), 56));
  QString r;
  for (int i = 0; i < n; ++i) {
    // Each group of four opens with a semicolon and its count. Six locks give 04 at the first and
    // 02 at the fifth, where fewer than four remain.
    if (i % 4 == 0) r += u';' + (i + 3 < n ? QStringLiteral("04 ") : QStringLiteral("%1 ").arg(n - i, 2, 10, QLatin1Char('0')));
    r += QStringLiteral("02 ") + items[i] + QStringLiteral(" 00 00 FF FF FF FF ");
  }
  return r;
}

QString IdentificadorPrefijo(const char* prefijo) {
  // One prefix digit and eleven of number make the six bytes: prefix C with hex FF gives C0 00 00
  // 00 00 FF.
  return FormateaHex(QLatin1String(prefijo) + RellenaCerosIzq(HexDeNumero(CamposTarjeta[9]), 11), 6) + u' ';
}

QString R4(const QString& codigo) {
  // This test stands before the key is read, so a code with no R4 form gives an empty text even
  // where no key is configured. LC is recognised by slot 8, not by the code.
  if (!Es(codigo, {"22", "24", "60", "01", "12", "C"}) && CamposTarjeta[8] != QLatin1String("LC")) return QString();
  // The key first: a site without its own key gets a clear refusal whatever the slots hold.
  const QString clave = CampoClave(codigo);
  const QString uno = QStringLiteral("00 00 00 00 00 01 ");
  const bool ningunaSlots = CamposTarjeta[2].trimmed() == QLatin1String("9999") ||
                            CamposTarjeta[5].trimmed() == QLatin1String("9999");
  QString op, id, secuencia = QStringLiteral("00 "), validez, op36, siguen;
  // Must be tested before the plain 22 branch, which takes any other value of slot 10.
  if (codigo == QLatin1String("22") && CamposTarjeta[10].trimmed() == QLatin1String("0")) {
    op = QStringLiteral("03 "), id = uno, validez = ValidezR4(true), op36 = QStringLiteral("00 ");
  } else if (codigo == QLatin1String("22")) {
    op = QStringLiteral("01 "), id = uno, validez = ValidezR4(true), op36 = QStringLiteral("01 ");
    siguen = QStringLiteral(";01 2F 00 00 00 ");
  } else if (Es(codigo, {"24", "60"})) {
    op = QStringLiteral("02 "), id = uno, validez = ValidezR4(true), op36 = QStringLiteral("02 ");
    siguen = u';' + RegistroInstalacionR4(codigo) + QStringLiteral(";01 ");
  } else if (codigo == QLatin1String("01")) {
    const bool cilindro = CamposTarjeta[18] == QLatin1String("L");
    op = QStringLiteral("01 ");
    // The digit 1, seven digits of room and four of slot 17 make twelve digits: hex 65 and hex 2
    // give 10 00 00 65 00 02.
    id = FormateaHex(QStringLiteral("1") + RellenaCerosIzq(HexDeNumero(HabitacionPropia()), 7) +
                         RellenaCerosIzq(HexDeNumero(CamposTarjeta[17]), 4),
                     6) +
         u' ';
    // The sequence is written only for a cylinder room whose slot 9 is not 9999; otherwise it
    // stays 00.
    if (CamposTarjeta[9].trimmed() != QLatin1String("9999") && cilindro) secuencia = ByteBajo(CamposTarjeta[9]);
    validez = ValidezR4(ningunaSlots), op36 = QStringLiteral("01 ");
    siguen = u';' + RegistroAreas(Ubicacion(cilindro));
  } else if (codigo == QLatin1String("12")) {
    op = QStringLiteral("01 "), id = IdentificadorPrefijo("C"), validez = ValidezR4(true), op36 = QStringLiteral("01 ");
    siguen = u';' + RegistroAreas(Ubicacion(false));
  } else if (codigo == QLatin1String("C")) {
    op = QStringLiteral("01 "), id = IdentificadorPrefijo("2"), validez = ValidezR4(ningunaSlots);
    op36 = QStringLiteral("01 "), siguen = QStringLiteral(";01 2F 00 00 00 ");
  } else if (CamposTarjeta[8] == QLatin1String("LC")) {
    op = QStringLiteral("05 "), id = uno, validez = ValidezR4(true), op36 = QStringLiteral("01 ");
    // The codes tested above win over LC in slot 8. An empty lock list leaves the header with
    // nothing after it.
    siguen = RegistrosListaBloqueo();
  } else {
    return QString();
  }
  // The header is 39 bytes: 1 of op, 6 of identifier, 4 of current time, 1 of sequence, 8 of
  // validity, 16 of key, then op36 and two zeros. The key therefore starts at offset 20 and op36
  // falls at 36, so a change of length in any piece moves both.
  return op + id + UnixLE(Ahora()) + secuencia + validez + clave + op36 + QStringLiteral("00 00 ") + siguen;
}

}  // namespace

QString Genera_CadenaCilindro_R4(const QString& codigo) {
  // If R4 throws, nothing is logged here; CampoClave has logged its own refusal by then.
  const QString r = R4(codigo);
  // The key field is a secret: the log shows the text with it masked.
  GrabaError(OrigenR4, CilindroEnmascarado(r));
  return r;
}

namespace {

QByteArray Latin(const QString& t) { return t.toLatin1(); }

// Qt numbers the days from 1 for Monday to 7 for Sunday; the remainder by 7 turns Sunday into 00
// and leaves the others as they are. The text has 14 digits.
QByteArray FechaHoraDia(const QDateTime& t) {
  return Latin(t.toString(QStringLiteral("yyMMddHHmmss")) + QStringLiteral("%1").arg(t.date().dayOfWeek() % 7, 2, 10, QLatin1Char('0')));
}

// The start to the second: the SDK's date-time text carries seconds, which a time slot may
// hold ("hh:mm:ss", a clock card's); the card formats of this program stop at the minute.
QDateTime InicioAlSegundo() {
  QDateTime t = FechaHoraCampo(CamposTarjeta[2], CamposTarjeta[4]);
  const QStringList h = CamposTarjeta[4].trimmed().split(u':');
  // A time without a seconds part needs no more work and keeps what FechaHoraCampo read.
  if (h.size() < 3) return t;
  bool ok = false;
  const int segundo = h[2].trimmed().toInt(&ok);
  // Seconds that are not a number become -1, which makes the time invalid, so they meet the same
  // error as a number out of range such as 75.
  const QTime conSegundos(t.time().hour(), t.time().minute(), ok ? segundo : -1);
  if (!conSegundos.isValid())
    throw RtError(Errores::TiposNoCoinciden, QStringLiteral("Not a time: ") + CamposTarjeta[4],
                  QStringLiteral("Genera_TarjetaRayo"));
  t.setTime(conSegundos);
  return t;
}

QByteArray TextoValidez(const QString& fecha, const QString& hora) {
  return Latin(FechaHoraCampo(fecha, hora).toString(QStringLiteral("yyMMddHHmm")));
}

// Reads the same map as RegistroAreas but gives plain digits, so it stops at 9, the last area that
// fits one: areas 1, 2 and 5 give 125. An empty map gives an empty list.
QByteArray ListaDigitosAreas() {
  const QString mapa = CamposTarjeta[12];
  const qsizetype blanco = mapa.indexOf(u' ');
  const QString t = (blanco < 0 ? mapa : mapa.mid(blanco + 1)).trimmed();
  const QString bits = t.isEmpty() ? QString() : HexToBin(t);
  QByteArray r;
  for (int i = 1; i <= 9; ++i)
    if (bits.size() >= i && bits[bits.size() - i] == u'1') r += char('0' + i);
  return r;
}

qint32 Entero(const QString& slot) { return static_cast<qint32>(NumeroCampo(slot)); }

// Reads a column of the room in slot 1; a null counts as 0.
qint32 CampoHab(const QString& columna) {
  const QVariant v = CampoHabitacion(CamposTarjeta[1].trimmed(), columna);
  return v.isNull() ? 0 : v.toInt();
}

QString Dos(qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace

// The SDK fills the card's bytes and the result is their blank-separated hex. An empty text means
// either a code not handled or a call the SDK reported as failed; missing authorisation throws
// instead.
QString Genera_TarjetaRayo(const QString& codigo) {
  BuffersTarjeta& buffers = Buffers();
  // Cleared before anything can fail, so the extension of an earlier card never stays beside a new
  // one.
  buffers.CadenaCilindroExt.clear();
  const bool rayo = Ajustes().VersionCIL == 1;
  const QString autorizacion = Secreto(QStringLiteral("SdkAutorizacion")).trimmed();
  // Called only inside the branches, so a code that is not handled returns empty without needing
  // the authorisation or the SDK.
  const auto Sdk = [&] {
    if (autorizacion.isEmpty())
      throw RtError(Errores::LlamadaNoValida,
                    QStringLiteral("The lock-vendor SDK authorisation code is not configured (SdkAutorizacion)"),
                    QStringLiteral("Genera_TarjetaRayo"));
    return SdkDelSitio(rayo);
  };
  // Exactly 25 bytes: a shorter code is filled with zero bytes and a longer one is cut.
  const QByteArray A = HexEspaciadoATexto(autorizacion).toLatin1().leftJustified(25, '\0', true);
  const QByteArray O = Latin(CamposTarjeta[0].left(4).leftJustified(4, u' '));
  qint32 n = HexANumero(buffers.SerieTarjeta);
  QByteArray B(SdkTarjetasHotel::BytesTarjeta, '\0');
  QByteArray E(SdkTarjetasHotel::BytesExtension, '\0');
  // The SDK writes through these pointers straight into B and E, so neither array may be resized
  // or reassigned before the results are read.
  auto* b = reinterpret_cast<quint8*>(B.data());
  auto* e = reinterpret_cast<quint8*>(E.data());
  const QByteArray vacio;
  const auto s = [](int i) { return CamposTarjeta[i].trimmed(); };
  // The date slots are read only when a branch calls these functions, so a card without dates does
  // not fail on slots it has no use for.
  const auto inicio = [&] { return FechaHoraDia(InicioAlSegundo()); };
  const auto fin = [&] { return TextoValidez(CamposTarjeta[5], CamposTarjeta[7]); };
  // Worked out for every code, so a slot 11 that does not end in a digit stops any card here, even
  // one that does not use the value.
  const qint32 ajuste = static_cast<qint32>(ByteAjuste().trimmed().toInt());

  // Starts as a failure: the low 16 bits of -1 are not zero, so a branch that left r alone would
  // return an empty text.
  qint32 r = -1;
  bool empleado = false;
  if (codigo == QLatin1String("SR")) {
    r = Sdk()->MakeSystemResetCard(A, O, n, b);
  } else if (codigo == QLatin1String("I")) {
    r = Sdk()->MakeSiteCard(A, O, 0, n, b);
  } else if (codigo == QLatin1String("8")) {
    r = Sdk()->MakeClockCard(A, O, inicio(), n, b);
  } else if (codigo == QLatin1String("24")) {
    // Three numbers of two digits each: 1, 2 and 3 give 010203.
    const QByteArray P = Latin(Dos(Entero(s(12))) + Dos(Entero(s(10))) + Dos(Entero(s(19))));
    r = Sdk()->MakeSettingCard(A, O, P, 0, vacio, inicio(), ajuste, n, b);
  } else if (codigo == QLatin1String("60")) {
    // Slot 3 plus one is sent twice, padded and bare: a slot holding 4 gives 000005 and 5.
    const QString q = QString::number(NumeroCampo(s(3)) + 1);
    r = Sdk()->MakeSettingCard(A, O, Latin(RellenaCerosIzq(q, 6)), 4, Latin(q), inicio(), ajuste, n, b);
  } else if (Es(codigo, {"01", "12"})) {
    const bool huesped = codigo == QLatin1String("01");
    const bool cilindro = huesped && CamposTarjeta[18] == QLatin1String("L");
    const QByteArray zona =
        cilindro ? Latin(Dos(CampoHab(QStringLiteral("zona"))) + Dos(CampoHab(QStringLiteral("piso"))) +
                         Dos(CampoHab(QStringLiteral("cilnum"))))
                 : QByteArrayLiteral("000000");
    // Only a guest card for a cylinder room carries the room's position and, unless slot 9 is
    // 9999, its sequence. The others send 255 and a position of zeros.
    const qint32 secuencia = cilindro && s(9) != QLatin1String("9999") ? Entero(s(9)) : 255;
    // Without dates the call gets a fixed start text and an empty end; code 12 takes this path
    // whatever slot 5 holds.
    const bool conFechas = huesped && s(5) != QLatin1String("9999");
    r = Sdk()->MakeGuestCard(A, O, zona, vacio, secuencia, vacio, vacio, 0, vacio, ListaDigitosAreas(),
                             conFechas ? TextoValidez(CamposTarjeta[2], CamposTarjeta[4]) : QByteArrayLiteral("0101010101"),
                             conFechas ? fin() : vacio, n, b);
  } else if (codigo == QLatin1String("C")) {
    r = s(12) == QLatin1String("1") ? Sdk()->MakeEmergencyCard(A, O, n, fin(), b) : Sdk()->MakeMasterCard(A, O, n, fin(), b);
  } else if (Es(codigo, {"3", "4", "5"})) {
    // 9999 in slot 2 leaves the end empty. The end slots are then not even read, so they may hold
    // anything.
    const QByteArray finOpcional = s(2) == QLatin1String("9999") ? QByteArray() : fin();
    if (rayo && !Ajustes().SistemaQuilta) {
      // Marks that this call also fills E; the end of the method stores the extension only in that
      // case.
      empleado = true;
      r = Sdk()->MakeEmployeeCard(A, O, Latin(ZonaPisoCilindroTarjeta(static_cast<qint16>(Entero(s(9))))), finOpcional,
                                  vacio, ListaDigitosAreas(), n, b, e);
    } else {
      const bool servicio = Ajustes().SistemaQuilta;
      // With SistemaQuilta the building and both floors come from slots 28 to 30; without it they
      // come from slots 11 and 10, and the first floor is also the last.
      const QString edificio = servicio ? s(28) : s(11);
      const QString primerPiso = servicio ? s(29) : s(10);
      const QString ultimoPiso = servicio ? s(30) : s(10);
      if (edificio == QLatin1String("9999") || primerPiso == QLatin1String("9999")) {
        // 9999 as building covers 1 to 99; 9999 only as first floor sends the one building as both
        // ends, so building 3 goes as 3 and 3.
        const bool todos = edificio == QLatin1String("9999");
        r = Sdk()->MakeMultiBuildingCard(A, O, ListaDigitosAreas(), todos ? 1 : Entero(edificio),
                                         todos ? 99 : Entero(edificio), n, finOpcional, b);
      } else {
        r = Sdk()->MakeMultiFloorCard(A, O, finOpcional, Entero(edificio), Entero(primerPiso), Entero(ultimoPiso),
                                      ListaDigitosAreas(), n, b);
      }
    }
  } else if (codigo == QLatin1String("7C")) {
    r = Sdk()->MakeRecordCard(A, O, Entero(s(1)), n, b);
  } else if (codigo == QLatin1String("12C")) {
    const qint32 cil = CampoHab(QStringLiteral("cilnum"));
    r = Sdk()->MakeServiceCard(A, O, vacio, CampoHab(QStringLiteral("zona")), CampoHab(QStringLiteral("piso")), cil, cil,
                               ListaDigitosAreas(), n, b);
  } else if (codigo == QLatin1String("LC")) {
    r = Sdk()->MakeReportLostCard(A, O, Entero(s(1)), n, b);
  } else {
    return QString();
  }
  // Only the low 16 bits decide success: 0x10000 counts as done, 1 as failed.
  if ((r & 0xFFFF) != 0) return QString();
  CadenaHex salida;
  salida.TabByte(B);
  if (empleado) {
    CadenaHex ext;
    ext.TabByte(E);
    // The extension travels beside the returned text, in the shared buffers, so the caller must
    // take it before the next call clears it.
    buffers.CadenaCilindroExt = ext.TipoHexSep().trimmed();
  }
  return salida.TipoHexSep().trimmed();
}
