/*
 * Translates between rooms and their places in a group, and looks up beds and areas for cards.
 * Group functions share one ordered room list: a place is an index in it plus one, and place p is
 * bit p-1 of a mask. Writing a mask and reading it back therefore agree only while that order and
 * the group's rooms stay unchanged.
 */
#include "lockdb/GruposCamas.h"

#include "lockdb/AjustesSitio.h"
#include "lockdb/ConsultaBD.h"
#include "lockdb/AyudasGenericasBD.h"
#include "shared/Conversiones.h"
#include "shared/RtError.h"

#include <algorithm>

using namespace ConsultaBD;

namespace {

QStringList HabitacionesDelGrupo(qint16 grupo, const QString& origen) {
  QStringList r;
  for (Recordset rs = Lee(QStringLiteral("SELECT numhab FROM gruposhablin WHERE codgrh = ? ORDER BY numhab"), {grupo});
       !rs.Eof(); rs.MoveNext())
    r << Texto(rs.Campo(0), origen);
  return r;
}

// The 1-based place of the first "1" in the bits read from the least significant end.
int PrimerBitMarcado(const QString& hex) {
  // The bits are reversed so that the search starts at the least significant one: "0006" ends in
  // 110 and gives 2. With no bit set, indexOf returns -1 and the result is 0, which callers must
  // test for.
  QString bits = HexToBin(hex);
  std::reverse(bits.begin(), bits.end());
  return static_cast<int>(bits.indexOf(u'1')) + 1;
}

}  // namespace

// A room listed in several groups belongs to the one with the lowest codgrh.
qint16 GrupoDeHabitacion(const QString& habitacion) {
  if (!Ajustes().QuiltaGrupos) return 0;
  const QVariant v = Valor(QStringLiteral("SELECT codgrh FROM gruposhablin WHERE numhab = ? ORDER BY codgrh"), {habitacion});
  // An untyped null means no row was found and gives 0; a typed Null comes from a row and goes on
  // to Entero16 as a failure.
  return v.isNull() && v.typeId() == QMetaType::UnknownType ? 0 : Entero16(v, QStringLiteral("GrupoDeHabitacion"));
}

QString DescripcionGrupo(qint16 grupo) {
  const Recordset rs = Lee(QStringLiteral("SELECT descripcion FROM gruposhab WHERE codigo = ?"), {grupo});
  return rs.Vacio() ? QString() : Texto(rs.Campo(0), QStringLiteral("DescripcionGrupo"));
}

QString PrimeraHabitacionGrupo(qint16 grupo) {
  const QStringList h = HabitacionesDelGrupo(grupo, QStringLiteral("PrimeraHabitacionGrupo"));
  return h.isEmpty() ? QString() : h.first();
}

// The match is exact, letter case included, so the room must be written as numhab stores it.
qint16 PosicionEnGrupo(const QString& habitacion) {
  const qint16 g = GrupoDeHabitacion(habitacion);
  const QStringList h = HabitacionesDelGrupo(g, QStringLiteral("PosicionEnGrupo"));
  const qsizetype i = h.indexOf(habitacion);
  return i < 0 ? 0 : static_cast<qint16>(i + 1);
}

QString HabitacionEnPosicionGrupo(qint16 grupo, qint16 posicion) {
  const QStringList h = HabitacionesDelGrupo(grupo, QStringLiteral("HabitacionEnPosicionGrupo"));
  if (posicion < 1 || posicion > h.size()) return QString();
  return h.at(posicion - 1);
}

// Each room counts by its place in its own group, and nothing checks that the rooms share one.
// Rooms at places 1 and 3 give "0005"; a room without a place is skipped, and a repeated one sets
// the same bit again.
QString MascaraGrupoDeHabitaciones(const QString& lista) {
  QString bits(16, u'0');
  for (const QString& pieza : lista.trimmed().split(u',')) {
    const qint16 p = PosicionEnGrupo(FormatoHabitacion(pieza));
    // Checked before the write below, since place 17 would index past the 16 characters.
    if (p > 16) throw ErrorEstandar(Errores::Desbordamiento, QStringLiteral("MascaraGrupoDeHabitaciones"));
    if (p > 0) bits[p - 1] = u'1';
  }
  std::reverse(bits.begin(), bits.end());
  return BinarioAHex(bits);
}

QString HabitacionDeMascaraGrupo(const QString& habitacion, const QString& campo) {
  const qint16 g = GrupoDeHabitacion(habitacion);
  if (g == 0) return FormatoHabitacion(habitacion);
  // A two-digit field is the place itself in hexadecimal, while a longer one is a mask: "0A" is
  // place 10, but "000A" has bits 2 and 4 set and names place 2, the lowest.
  if (campo.size() == 2) {
    if (campo == QLatin1String("00") || campo == QLatin1String("FF")) return u'G' + DescripcionGrupo(g);
    return HabitacionEnPosicionGrupo(g, static_cast<qint16>(HexANumero(campo)));
  }
  if (campo == QLatin1String("0000") || campo == QLatin1String("FFFF")) return u'G' + DescripcionGrupo(g);
  const int p = PrimerBitMarcado(campo);
  if (p == 0) return QString();
  return HabitacionEnPosicionGrupo(g, static_cast<qint16>(p));
}

const Recordset& CamasHabitacion(const QString& habitacion) {
  // The engine itself says which names are empty, as its own comparisons would.
  return LeeConservada(
      QStringLiteral("SELECT camanumero, camanombre, "
                     "CASE WHEN camanombre = '' OR camanombre IS NULL THEN 1 ELSE 0 END AS sinnombre "
                     "FROM habitcamas WHERE habitacion = ?"),
      {habitacion});
}

bool CamasDeHabitacion(const QString& habitacion) {
  if (!Ajustes().QuiltaCamas) return false;
  return !CamasHabitacion(habitacion).Vacio();
}

QString NombreCama(const QString& habitacion, qint32 cama) {
  if (!Ajustes().QuiltaCamas) return QString();
  // A copy to step through, because the kept recordset is const and serves other callers.
  Recordset camas = CamasHabitacion(habitacion);
  for (; !camas.Eof(); camas.MoveNext()) {
    const QVariant numero = camas.Campo(0);
    // A Null number would convert to 0 and pass for bed 0, so it is ruled out first.
    if (!numero.isNull() && numero.toLongLong() == cama) return Texto(camas.Campo(1), QStringLiteral("NombreCama"));
  }
  return QString();
}

// The form of the code decides how it is read, and length is tested before the leading "A". A code
// of no known form is returned as it came.
QString DescripcionAreasTarjeta(const QString& codigo, quint8 sector) {
  int indice = 0;
  QString tipo;
  if (codigo.size() == 8) {
    const int p = PrimerBitMarcado(codigo);
    if (p > 0) indice = p - 1;
    tipo = QStringLiteral("C");
  } else if (codigo.size() == 1) {
    bool ok = false;
    indice = codigo.toInt(&ok);
    if (!ok) throw ErrorEstandar(Errores::TiposNoCoinciden, QStringLiteral("DescripcionAreasTarjeta"));
    tipo = QStringLiteral("L");
  } else if (codigo.startsWith(u'A')) {
    static const char* const kPosiciones[] = {"100", "200", "400", "010", "020", "040", "001", "002", "004"};
    const QString ultimos = codigo.right(3);
    for (int i = 0; i < 9; ++i) {
      // The index is the ending's place in the list, from 0: "020" gives 4. An ending not listed
      // leaves 0.
      if (ultimos == QLatin1String(kPosiciones[i])) indice = i;
    }
  } else if (!codigo.isEmpty()) {
    return codigo;
  }
  const QString origen = QStringLiteral("DescripcionAreasTarjeta");
  if (tipo == QLatin1String("L")) {
    const Recordset rs = Lee(QStringLiteral("SELECT descripcion FROM areas WHERE tipodispkey = 'L' AND codigo = ?"), {indice});
    return rs.Vacio() ? QString() : Texto(rs.Campo(0), origen);
  }
  Recordset rs = Lee(QStringLiteral("SELECT codigo, descripcion FROM areas WHERE tipodispkey = ? AND sector = ? "
                                    "ORDER BY codigo"),
                     {tipo, sector});
  if (rs.Vacio()) return QString();
  // The index is added to the sector's lowest code and does not count rows: with codes 20, 21 and
  // 23, index 2 seeks 22 and finds nothing. The sum is 64-bit, so it cannot overflow.
  const qint64 objetivo = Entero16(rs.Campo(0), origen) + static_cast<qint64>(indice);
  for (; !rs.Eof(); rs.MoveNext()) {
    if (Entero16(rs.Campo(0), origen) == objetivo) return Texto(rs.Campo(1), origen);
  }
  return QString();
}
