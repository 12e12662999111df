/*
 * Works out what a card is from its data in spaced hex: the class letter in byte 1 picks a branch,
 * and flag bytes, the database and the log refine the code and supply the holder. When that leaves
 * the description unknown, InterpretaTarjeta tries the cylinder operation, then the locker bytes,
 * then the lift type, in that order. The cylinder look-up reads text fields of a log row instead
 * of card bytes. Results also depend on the site settings and the shared CamposTarjeta.
 */
#include "issuing/InterpretaTarjeta.h"

#include "issuing/CamposTarjeta.h"
#include "issuing/ContadorRF.h"
#include "issuing/TiposTarjeta.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/AyudasGenericasBD.h"
#include "lockdb/ConsultasTarjeta.h"
#include "lockdb/GruposCamas.h"
#include "lockdb/Idiomas.h"
#include "lockdb/PisosAscensores.h"
#include "lockdb/Recordset.h"
#include "lockdb/ZR_DB.h"
#include "shared/Generales.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <QDateTime>
#include <QHash>

namespace {
const QString Origen = QStringLiteral("InterpretaTarjeta");

// A null recordset becomes an RtError carrying the database's last error, so callers use the
// result unchecked. A query that finds no rows is not an error and shows as Eof.
std::unique_ptr<Recordset> Consulta(const QString& sql, const QVariantList& parametros) {
  ZR_DB& bd = BaseDatosActual();
  auto filas = bd.OpenRecordset(sql, parametros);
  if (!filas) throw RtError(bd.UltimoErrorNumber(), bd.UltimoErrorDescription(), Origen);
  return filas;
}

// Byte k of the data, counted from 1, as its two hex digits.
QString ByteDatos(const QString& datos, int k) { return datos.mid(3 * (k - 1), 2); }

// A byte beyond the end of the data reads as empty text and raises the same type-mismatch error as
// a non-hex one, so short data stops here rather than counting as zero.
int ValorByte(const QString& datos, int k) {
  bool ok = false;
  const int v = ByteDatos(datos, k).trimmed().toInt(&ok, 16);
  if (!ok) throw ErrorEstandar(Errores::TiposNoCoinciden, Origen);
  return v;
}

// A hex digit that must be a decimal one (bed fields).
int DigitoDecimal(QChar c) {
  if (!c.isDigit()) throw ErrorEstandar(Errores::TiposNoCoinciden, Origen);
  return c.digitValue();
}

// The hex digits of bytes a..b without blanks.
QString DigitosBytes(const QString& datos, int a, int b) {
  QString r;
  for (int k = a; k <= b; ++k) r += ByteDatos(datos, k);
  return r;
}

// The number formed by the leading decimal digits (reading stops at the first letter).
QString NumeroInicial(const QString& digitos) {
  int fin = 0;
  while (fin < digitos.size() && digitos[fin].isDigit()) ++fin;
  // Leading zeros go: "0123F" gives "123". With no leading digit the empty text converts to 0, so
  // the result is "0", never empty.
  return QString::number(digitos.left(fin).toLongLong());
}

QString EstadoBaja(const Recordset& rs) {
  const QVariant baja = rs.Campo(QStringLiteral("baja"));
  if (baja.isNull() || baja.toInt() == 0) return {};
  const QVariant fecha = rs.Campo(QStringLiteral("fechabaja"));
  // The server gives a date-time, the file database its ISO text: both read as the date.
  const QDateTime momento = fecha.isNull() ? QDateTime() : fecha.toDateTime();
  const QString texto = momento.isValid() ? momento.toString(QStringLiteral("dd/MM/yyyy")) : TextoNz(fecha);
  // A cancelled card without its date still says it is cancelled: raising here would cost
  // the log row of a card already written, or end the program at the operator's Cancel.
  return texto.isEmpty() ? TextoIdioma(2022) : TextoIdioma(2022) + QStringLiteral(", ") + texto;
}

// The cylinder-operation step: some operations name the card themselves.
void PasoCilindro(qint32 operacion, qint32 idTarjeta, bool vacia, QString& codigo, QString& descripcion,
                  QString& titular, QString& extra) {
  switch (operacion) {
    case 34: codigo = QStringLiteral("OHC"); break;
    case 13: codigo = QStringLiteral("TC"); break;
    case 14:
      // This code stands only when the log has no row for the card, since 255 tells the call to
      // keep it. The call then turns SH into SHC and SA into SAC, unless the card id is negative.
      codigo = vacia ? QStringLiteral("SH") : QStringLiteral("SA");
      InterpretaTarjetaCilindro(idTarjeta, 255, codigo, descripcion, titular, extra);
      break;
    case 17: codigo = QStringLiteral("LC"); break;
    case 19: codigo = QStringLiteral("QC"); break;
    default: break;
  }
}
}  // namespace

QString SerieDatosTarjeta(const QString& datos) { return DigitosBytes(datos, 2, 5); }

void InterpretaTarjeta(QString& datos, bool buscaEnLog, qint32 operacionCilindro, qint32 idTarjeta, QString& codigo,
                       QString& descripcion, QString& titular, QString& extra) {
  codigo.clear();
  descripcion.clear();
  titular.clear();
  extra.clear();
  if (datos.isEmpty()) {
    if (operacionCilindro == 0 && idTarjeta == 0) return;
    // Byte 0x99 is neither zero nor a class letter tested below, so the operation can still name
    // the card. The caller's own text changes too, since datos is a reference.
    datos = QStringLiteral("99");
  }
  const QString dados = datos;
  const QString desconocido = TextoIdioma(TextoTipoDesconocido);

  if (ValorByte(datos, 1) == 0) {
    // A blank card has no class letter: its code stays empty rather than the character
    // 0x00, which the log's Tipo column would keep as an invisible control character.
    descripcion = TextoIdioma(buscaEnLog ? 192 : 48);
    if (!buscaEnLog && IndicadoresActivos()) {
      PasoCilindro(operacionCilindro, idTarjeta, true, codigo, descripcion, titular, extra);
      descripcion = DescripcionTipoTarjeta(codigo);
    }
    return;
  }

  const QString serie = SerieDatosTarjeta(datos);
  QString descripcionLog;
  bool hayLog = false;
  QString tarjeta = datos;
  if (buscaEnLog) {
    // Fourteen characters are five spaced bytes, the class byte and the serial, so a row matches
    // on both. Its data then replaces the card's for the fields read below through tarjeta.
    const QString cadena = UltimoLogTarjeta(datos.left(14), descripcionLog);
    if (!cadena.isEmpty()) {
      tarjeta = cadena;
      hayLog = true;
    }
  }
  codigo = QString(QChar(ValorByte(tarjeta, 1)));

  if (codigo == u"G") {
    // A first digit B in byte 12 marks a room written in decimal. Bytes 12-14 "B0 12 3F" leave
    // "0123F" after the B, which gives 123; with byte 9 "01", 1 is added to its second digit and
    // the holder reads "123-2".
    if (ByteDatos(tarjeta, 12).startsWith(u'B')) {
      codigo = QStringLiteral("OHB");
      const QString digitos = DigitosBytes(tarjeta, 12, 14).mid(1);
      titular = NumeroInicial(digitos) + u'-' + QString::number(DigitoDecimal(ByteDatos(tarjeta, 9).at(1)) + 1);
    } else {
      titular = FormatoHabitacion(DigitosBytes(tarjeta, 12, 14));
      const QString cama = DigitosBytes(tarjeta, 10, 11);
      if (cama != u"0000") {
        int n = 0;
        // The four digits are read as decimal, so "0012" is bed 12, not 18, and a letter among
        // them raises an error.
        for (QChar c : cama) n = n * 10 + DigitoDecimal(c);
        const QString nombre = NombreCama(titular, n);
        // A bed without a name is shown by its number; the interface program shows the
        // numbers above 10 as bed 1, the card-encoding library every number as it is.
        const bool numeroTalCual = n <= 10 || ModoLibreria();
        extra = !nombre.isEmpty() ? TextoIdioma(2042) + QStringLiteral(": ") + nombre
                                  : TextoIdioma(2278) + QStringLiteral(": ") +
                                        (numeroTalCual ? QString::number(n) : QStringLiteral("1"));
      }
    }
  } else if (codigo == u"S") {
    // The lift case is decided by the shared CamposTarjeta, not by the card bytes, so those fields
    // must belong to this same card when the call is made.
    if (CamposTarjeta[8] == u"AS") {
      codigo = QStringLiteral("AS");
      titular = CamposTarjeta[1] + u' ' +
                BuscaValor(QStringLiteral("ascensores"), QStringLiteral("codigo"), CamposTarjeta[1].trimmed().toInt(),
                           QStringLiteral("descripcion")).toString();
    } else {
      // The first digit of byte 11 chooses the layout: A for areas in bytes 17-20, B for a decimal
      // room number, anything else for a room that FormatoHabitacion turns into text.
      const QString b11 = ByteDatos(tarjeta, 11);
      if (b11.startsWith(u'A')) {
        codigo = QStringLiteral("SA");
        titular = DescripcionAreasTarjeta(DigitosBytes(tarjeta, 17, 20), DigitoDecimal(b11.at(1)));
      } else if (b11.startsWith(u'B')) {
        codigo = QStringLiteral("SM");
        titular = NumeroInicial(DigitosBytes(tarjeta, 11, 13).mid(1));
      } else {
        codigo = QStringLiteral("SH");
        titular = FormatoHabitacion(DigitosBytes(tarjeta, 11, 13));
      }
    }
  } else if (codigo == u"O") {
    // Bits 2 and 4 both clear means OH, with no holder looked up; otherwise bit 1 chooses OE over
    // OS. So 01 gives OH, 03 gives OE and 04 gives OS, the last two becoming CG or CI under
    // Prob01_Habilitado.
    const int banderas = ValorByte(tarjeta, 13);
    if ((banderas & 6) == 0) {
      codigo = QStringLiteral("OH");
    } else {
      codigo = (banderas & 1) ? QStringLiteral("OE") : QStringLiteral("OS");
      titular = PropietarioTarjeta(serie, extra, QString());
      if (!Prob01_Habilitado()) {
        // The log row's holder stands between the first two "-" of its description.
        if (titular.isEmpty() && hayLog && descripcionLog.count(u'-') >= 2)
          titular = descripcionLog.section(u'-', 1, 1).trimmed();
      } else {
        if (titular.isEmpty()) titular = PropietarioGlobal(serie, extra, QString());
        codigo = titular.isEmpty() ? QStringLiteral("CI") : QStringLiteral("CG");
      }
    }
  } else if (codigo == u"C") {
    titular = PropietarioGlobal(serie, extra, QString());
    if (titular.isEmpty() && hayLog) titular = descripcionLog;
    codigo = titular.isEmpty() ? QStringLiteral("CI") : QStringLiteral("CG");
  }

  descripcion = DescripcionTipoTarjeta(codigo);
  // A guest card goes through even when its description is known, because the operation may rename
  // it: 13 makes it TC. Operation 0 leaves the code alone.
  if ((descripcion == desconocido || codigo == u"G") && IndicadoresActivos()) {
    PasoCilindro(operacionCilindro, idTarjeta, false, codigo, descripcion, titular, extra);
    descripcion = DescripcionTipoTarjeta(codigo);
  }
  if (descripcion == desconocido && Ajustes().VersionStowmax) {
    // Keys are the two hex digits as text, so "FE" matches only in capitals. A first byte outside
    // the table, other than 30, leaves the code unchanged.
    static const QHash<QString, QString> taquillas = {{"01", "PO"}, {"02", "PB"}, {"04", "PU"}, {"05", "PM"},
                                                      {"06", "PC"}, {"07", "PF"}, {"08", "PI"}, {"FE", "PR"}};
    const QString primero = ByteDatos(dados, 1);
    if (primero == u"30") codigo = CamposTarjeta[8];
    else if (taquillas.contains(primero)) codigo = taquillas.value(primero);
    descripcion = DescripcionTipoTarjeta(codigo);
  }
  if (descripcion == desconocido && Usa_Quilta_Ascensor() && Ajustes().VersionASC == 1) {
    codigo = TipoTarjetaAS(dados);
    descripcion = DescripcionTipoTarjeta(codigo);
  }
}

QString PropietarioTarjeta(const QString& serie, QString& estado, const QString& codigoTarjeta) {
  estado.clear();
  const QString columnas = QStringLiteral("SELECT usuario, baja, fechabaja FROM tarjetas WHERE ");
  auto rs = codigoTarjeta.isEmpty() ? Consulta(columnas + QStringLiteral("nroserierf = ?"), {serie})
                                    : Consulta(columnas + QStringLiteral("codigo = ?"), {codigoTarjeta});
  // A serial missing from tarjetas may be that of an annulled card: its row in tarjetasanuladas
  // gives the card code, and the holder is read by that code. A search by code has no such second
  // try.
  if (rs->Eof() && codigoTarjeta.isEmpty()) {
    auto anulada = Consulta(QStringLiteral("SELECT codigo FROM tarjetasanuladas WHERE nroserierf = ?"), {serie});
    if (anulada->Eof()) return {};
    rs = Consulta(columnas + QStringLiteral("codigo = ?"), {anulada->Campo(0)});
  }
  if (rs->Eof()) return {};
  estado = EstadoBaja(*rs);
  return rs->Campo(QStringLiteral("usuario")).toString();
}

QString PropietarioGlobal(const QString& serie, QString& estado, const QString& codigoTarjeta) {
  estado.clear();
  // The inner join leaves out a global card without a row in globaleslin, even when the search is
  // by code.
  const QString columnas = QStringLiteral(
      "SELECT g.nombre AS nombre, g.baja AS baja, g.fechabaja AS fechabaja FROM globales g "
      "INNER JOIN globaleslin l ON g.codigo = l.codigo WHERE ");
  auto rs = codigoTarjeta.isEmpty() ? Consulta(columnas + QStringLiteral("l.nroserierf = ?"), {serie})
                                    : Consulta(columnas + QStringLiteral("g.codigo = ?"), {codigoTarjeta.trimmed()});
  if (rs->Eof()) return {};
  estado = EstadoBaja(*rs);
  return rs->Campo(QStringLiteral("nombre")).toString();
}

QString UltimoLogTarjeta(const QString& prefijo, QString& descripcionLog) {
  descripcionLog.clear();
  const QString patron = prefijo + BaseDatosActual().ComodinLike();
  const QString guest = prefijo.startsWith(QStringLiteral("47")) ? QStringLiteral(" AND tipo = 'G'") : QString();
  auto rs = Consulta(QStringLiteral("SELECT cadena, descripcion FROM log WHERE cadena LIKE ?") + guest +
                         QStringLiteral(" ORDER BY contador DESC"),
                     {patron});
  if (rs->Eof()) return {};
  descripcionLog = rs->Campo(1).toString();
  return rs->Campo(0).toString();
}

// codigo is both input and output: a log row replaces it. Without one, tipoPorDefecto decides: 0
// or 1 gives G, 255 keeps the caller's code and any other value gives CFG.
void InterpretaTarjetaCilindro(qint32 idTarjeta, int tipoPorDefecto, QString& codigo, QString& descripcion,
                               QString& titular, QString& estado) {
  descripcion.clear();
  titular.clear();
  estado.clear();
  if (idTarjeta < 0) return;
  // The database's own wildcard, so the look-up finds its rows on either engine. Every row
  // the pattern matches has the card id (or '*', several ids) in the indexed idtarjeta
  // column, so that column narrows the search to those rows without changing the result.
  const QString comodin = BaseDatosActual().ComodinLike();
  const QString id = QString::number(idTarjeta);
  // The bars on both sides of the id keep card 12 from matching the row of card 123.
  auto rs = Consulta(QStringLiteral("SELECT tipo, cadena FROM log WHERE idtarjeta IN (?, '*') AND cadena LIKE ? "
                                    "ORDER BY contador DESC"),
                     {id, comodin + QStringLiteral("|cardid=") + id + u'|' + comodin});
  QStringList campos;
  if (!rs->Eof()) {
    codigo = rs->Campo(0).toString().mid(4);
    campos = rs->Campo(1).toString().split(u'|');
  } else if (tipoPorDefecto == 0 || tipoPorDefecto == 1) {
    codigo = QStringLiteral("G");
  } else if (tipoPorDefecto != 255) {
    codigo = QStringLiteral("CFG");
  }
  const bool hayCampo1 = campos.size() > 1;
  // Staff and global cards need this field as their card code and raise an error without it; the
  // room and area branches just leave the holder empty.
  const auto campo1 = [&]() -> QString {
    if (!hayCampo1) throw ErrorEstandar(Errores::FueraDeIntervalo, QStringLiteral("InterpretaTarjetaCilindro"));
    return campos[1];
  };
  if (codigo == u"G") {
    if (hayCampo1) titular = FormatoHabitacion(campos[1]);
  } else if (codigo == u"SA") {
    codigo = QStringLiteral("SAC");
    if (hayCampo1) {
      // Text that is not valid hex gives 0, which has no area, so the holder stays empty.
      const quint32 mascara = campos[1].trimmed().toUInt(nullptr, 16);
      int area = 0;
      while (area < 32 && !(mascara & (1u << area))) ++area;
      if (area < 32) {
        // Only the lowest set bit is described: mask 0000000C stops at area 2 and is passed on as
        // "00000004".
        const QString bits = QStringLiteral("%1").arg(1u << area, 8, 16, QLatin1Char('0')).toUpper();
        titular = DescripcionAreasTarjeta(bits, 0);
      }
    }
  } else if (codigo == u"SH") {
    codigo = QStringLiteral("SHC");
    if (hayCampo1) titular = FormatoHabitacion(campos[1]);
  } else if (codigo == u"OS" || codigo == u"OE") {
    titular = PropietarioTarjeta(QString(), estado, campo1());
  } else if (codigo == u"CG") {
    titular = PropietarioGlobal(QString(), estado, campo1());
  }
  descripcion = DescripcionTipoTarjeta(codigo);
}
