/*
 * Turns the columns of the settings row into the typed fields of the apartment's AjustesSitio.
 * Each conversion in ConversionCfg raises a general error on a bad value, and Convierte rewords it
 * to name the database, the column and the value. AjustaClaveLector and AjustaBloqueCerradura take
 * no row: they derive their fields from Dispositivo and SectorCerradura, so they must run after
 * AjustaRestoCfg has filled those.
 */
#include "lockdb/AjustesSitio.h"

#include "lockdb/AbreBD.h"
#include "lockdb/Recordset.h"
#include "shared/Apartamento.h"
#include "shared/CarpetaPrograma.h"
#include "shared/FechaHora.h"
#include "shared/RtError.h"
#include "shared/Secretos.h"
#include "shared/Utilidades.h"

#include <cmath>

namespace {

const QString kOrigen = QStringLiteral("InicializaAplicacion");

bool EsNumerico(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

// The number at the start of a text, every blank ignored; 0 when it starts with none.
double ValorInicial(const QString& texto) {
  // Blanks go first, even between digits, so "1 200 rooms" becomes "1200rooms" and reads as 1200.
  QString t;
  for (const QChar c : texto) {
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') t += c;
  }
  QString num;
  qsizetype i = 0;
  if (i < t.size() && (t.at(i) == u'+' || t.at(i) == u'-')) num += t.at(i++);
  bool cifras = false;
  bool punto = false;
  for (; i < t.size(); ++i) {
    const QChar c = t.at(i);
    if (c >= u'0' && c <= u'9') {
      num += c;
      cifras = true;
    } else if (c == u'.' && !punto) {
      punto = true;
      num += c;
    } else {
      break;
    }
  }
  // A lone sign or point also counts as no number.
  if (!cifras) return 0;
  if (i + 1 < t.size() && (t.at(i) == u'e' || t.at(i) == u'E' || t.at(i) == u'd' || t.at(i) == u'D')) {
    QString exp = QStringLiteral("e");
    qsizetype j = i + 1;
    if (t.at(j) == u'+' || t.at(j) == u'-') exp += t.at(j++);
    bool cifrasExp = false;
    for (; j < t.size() && t.at(j) >= u'0' && t.at(j) <= u'9'; ++j) {
      exp += t.at(j);
      cifrasExp = true;
    }
    if (cifrasExp) num += exp;
  }
  return num.toDouble();
}

qint64 EnRango(double valor, qint64 minimo, qint64 maximo) {
  const double r = std::nearbyint(valor);  // the default rounding mode sends halves to even
  // The limits apply to the rounded value: with 0 to 255, 255.4 passes as 255 but 255.5 becomes
  // 256 and raises overflow. The isfinite test is needed because a NaN compares false with both
  // limits and would reach the cast.
  if (!std::isfinite(r) || r < static_cast<double>(minimo) || r > static_cast<double>(maximo))
    throw ErrorEstandar(Errores::Desbordamiento, kOrigen);
  return static_cast<qint64>(r);
}

// The value of a whole-number conversion before its rounding; Null and a text that is not a
// number fail.
double ValorEntero(const QVariant& valor) {
  if (valor.isNull()) throw ErrorEstandar(Errores::UsoNoValidoDeNull, kOrigen);
  // True as -1 means that a Bool true fails with overflow wherever the minimum is 0.
  if (valor.typeId() == QMetaType::Bool) return valor.toBool() ? -1 : 0;
  if (EsNumerico(valor)) return valor.toDouble();
  bool ok = false;
  const double v = valor.toString().trimmed().toDouble(&ok);
  if (!ok) throw ErrorEstandar(Errores::TiposNoCoinciden, kOrigen);
  return v;
}

QVariant Columna(const Recordset& cfg, const QString& nombre) { return cfg.Campo(nombre); }

}  // namespace

AjustesSitio& Ajustes() {
  return DeApartamento<AjustesSitio>();
}

// Assigns over the existing object, so references already taken from Ajustes() stay valid and see
// the default values.
void ReiniciaAjustes() { Ajustes() = AjustesSitio{}; }

bool ModoMySQL() { return AjustesFechas().ModoMySQL; }
void FijaModoMySQL(bool mysql) { AjustesFechas().ModoMySQL = mysql; }

namespace ConversionCfg {

// Null raises, but an empty text is accepted and returned as it is.
QString Texto(const QVariant& valor) {
  if (valor.isNull()) throw ErrorEstandar(Errores::UsoNoValidoDeNull, kOrigen);
  return valor.toString();
}

// The lenient conversion: a text counts by its leading number, so "12abc" gives 12 and "abc" gives
// 0, where Entero and EnteroExacto raise.
qint64 Numero(const QVariant& valor, qint64 minimo, qint64 maximo) {
  const double v = EsNumerico(valor) ? valor.toDouble() : ValorInicial(TextoNz(valor));
  return EnRango(v, minimo, maximo);
}

qint64 Entero(const QVariant& valor, qint64 minimo, qint64 maximo) {
  return EnRango(ValorEntero(valor), minimo, maximo);
}

qint64 EnteroExacto(const QVariant& valor, qint64 minimo, qint64 maximo) {
  const double v = ValorEntero(valor);
  // Checked before EnRango, whose rounding would hide the fraction: 4.5 raises a type mismatch
  // here, while Entero turns it into 4. Values that are not finite pass on to EnRango, which
  // reports them as overflow.
  if (std::isfinite(v) && v != std::trunc(v)) throw ErrorEstandar(Errores::TiposNoCoinciden, kOrigen);
  return EnRango(v, minimo, maximo);
}

// Any number other than 0 is true, also when written as text, so "-1" is true and "0" false. Null,
// an empty text and other words such as "yes" raise.
bool Verdad(const QVariant& valor) {
  if (valor.isNull()) throw ErrorEstandar(Errores::UsoNoValidoDeNull, kOrigen);
  if (valor.typeId() == QMetaType::Bool) return valor.toBool();
  if (EsNumerico(valor)) return valor.toDouble() != 0;
  const QString t = valor.toString().trimmed();
  if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok) throw ErrorEstandar(Errores::TiposNoCoinciden, kOrigen);
  return v != 0;
}

}  // namespace ConversionCfg

namespace {

// Runs one conversion of a settings column: a failure names the database, the column, the
// value and what is wrong with it, so that whoever reads it knows what to change.
template <typename F>
auto Convierte(const Recordset& cfg, const QString& columna, const char* debeSer, F&& conversion) {
  // Declared outside the try so that the handler can quote it; it is still null when reading the
  // column itself failed.
  QVariant valor;
  try {
    valor = Columna(cfg, columna);
    return conversion(valor);
  } catch (RtError& e) {
    if (e.Numero == ErroresBD::ElementoNoEncontrado) {
      e.Descripcion = QStringLiteral("%1: the settings row has no column %2").arg(LugarBD(), columna);
      throw;
    }
    QString falta;
    if (valor.isNull()) {
      falta = QStringLiteral("no value");
    } else {
      falta = u'\'' + valor.toString() + u'\'';
      // For a whole-number column limited to 0 to 255, 300 is reported as '300', out of range, and
      // abc as 'abc', not a whole number.
      falta += e.Numero == Errores::Desbordamiento ? QStringLiteral(", out of range")
                                                   : QStringLiteral(", not ") + QLatin1String(debeSer);
    }
    e.Descripcion = QStringLiteral("%1: column %2 of the settings row holds %3 (%4)")
                        .arg(LugarBD(), columna, falta, e.Descripcion);
    // Rethrows the same error object, changed through the reference: only the description is new,
    // and callers can still decide by Numero.
    throw;
  }
}

qint64 NumeroDe(const Recordset& cfg, const QString& columna, qint64 minimo, qint64 maximo) {
  return Convierte(cfg, columna, "a number",
                   [&](const QVariant& v) { return ConversionCfg::Numero(v, minimo, maximo); });
}

qint64 EnteroDe(const Recordset& cfg, const QString& columna, qint64 minimo, qint64 maximo) {
  return Convierte(cfg, columna, "a whole number",
                   [&](const QVariant& v) { return ConversionCfg::EnteroExacto(v, minimo, maximo); });
}

bool VerdadDe(const Recordset& cfg, const QString& columna) {
  return Convierte(cfg, columna, "a number, true or false", [](const QVariant& v) { return ConversionCfg::Verdad(v); });
}

QString TextoDe(const Recordset& cfg, const QString& columna) {
  return Convierte(cfg, columna, "a text", [](const QVariant& v) { return ConversionCfg::Texto(v); });
}

}  // namespace

void AjustaIdioma(const Recordset& cfg) { Ajustes().Idioma = TextoDe(cfg, QStringLiteral("idioma")); }

void AjustaTipoGrabador(const Recordset& cfg, qint16 encoderFichero) {
  // -1 means that the file gives no encoder. The column is read only then, so a bad value in it
  // does no harm while the file sets one.
  Ajustes().TipoGrabador = encoderFichero != -1
                               ? encoderFichero
                               : static_cast<qint32>(NumeroDe(cfg, QStringLiteral("reader"), INT32_MIN, INT32_MAX));
  // Must use the same test as the assignment above, or the recorded origin would not match the
  // value in use.
  Ajustes().OrigenTipoGrabador = encoderFichero != -1
                                     ? QStringLiteral("Encoder1 in ") + RutaPrograma(QStringLiteral("cfg.xml"))
                                     : QStringLiteral("column reader of the cfg table");
}

// Follows the same rule as the encoder type: a port from the file wins, and -1 falls back to the
// column.
void AjustaPuertoComunica(const Recordset& cfg, qint16 puertoFichero) {
  Ajustes().PuertoComunica = puertoFichero != -1
                                 ? puertoFichero
                                 : static_cast<qint16>(NumeroDe(cfg, QStringLiteral("comunica"), INT16_MIN, INT16_MAX));
}

// Fields are filled one by one, so a column that raises leaves the earlier fields new and the
// later ones as they were. The limits passed with each number are those of its field's type, which
// keeps the narrowing casts from losing digits; a changed field type needs new limits too.
void AjustaRestoCfg(const Recordset& cfg) {
  AjustesSitio& a = Ajustes();
  a.Dispositivo = static_cast<qint16>(NumeroDe(cfg, QStringLiteral("dispositivo"), INT16_MIN, INT16_MAX));
  a.VersionCIL = static_cast<qint16>(NumeroDe(cfg, QStringLiteral("versioncil"), INT16_MIN, INT16_MAX));
  a.VersionASC = static_cast<qint16>(NumeroDe(cfg, QStringLiteral("versionasc"), INT16_MIN, INT16_MAX));
  a.VersionStowmax = VerdadDe(cfg, QStringLiteral("stowmax"));
  a.Cilindros = VerdadDe(cfg, QStringLiteral("cilindros"));
  a.ControlSecuencia = VerdadDe(cfg, QStringLiteral("controlsecuencia"));
  a.ControlSecServ = VerdadDe(cfg, QStringLiteral("controlsecserv"));
  a.ControlSecEmer = VerdadDe(cfg, QStringLiteral("controlsecemer"));
  // This column does not pass through Convierte, so an error from reading it keeps its own
  // wording.
  a.OldPIN = NzEspacio(Columna(cfg, QStringLiteral("oldpin"))).toString();
  a.HabitacionLong = static_cast<quint8>(EnteroDe(cfg, QStringLiteral("habitacionlong"), 0, 255));
  // Needs HabitacionLong from the line before: a length of 4 gives "0000", and 0 gives an empty
  // mask.
  a.MascaraHabitacion = QString(a.HabitacionLong, u'0');
  a.CodigoHotel = TextoDe(cfg, QStringLiteral("codigoh"));
  a.AppNombre = TextoDe(cfg, QStringLiteral("appnombre"));
  a.PuertoSocket = static_cast<qint32>(EnteroDe(cfg, QStringLiteral("puerto_socket"), INT32_MIN, INT32_MAX));
  a.QuiltaGrupos = VerdadDe(cfg, QStringLiteral("quiltagrupos"));
  a.SectorCerradura = static_cast<quint8>(EnteroDe(cfg, QStringLiteral("sectorcerradura"), 0, 255));
  a.SectorAscensor = static_cast<quint8>(EnteroDe(cfg, QStringLiteral("sectorascensor"), 0, 255));
  a.SistemaQuilta = VerdadDe(cfg, QStringLiteral("sistemaquilta"));
  a.VersionQTL = static_cast<qint16>(NumeroDe(cfg, QStringLiteral("versionqtl"), INT16_MIN, INT16_MAX));
  a.QuiltaCamas = VerdadDe(cfg, QStringLiteral("quiltacamas"));
}

// Device 5 takes the secret ClaveLector1 and every other value ClaveLector2, so the key must be
// set again whenever Dispositivo changes.
void AjustaClaveLector() {
  Ajustes().ClaveLector = Secreto(Ajustes().Dispositivo == 5 ? QStringLiteral("ClaveLector1")
                                                            : QStringLiteral("ClaveLector2"));
}

// Sector 0 gives block 1 and any other sector block 0. The result is stored, not computed on use,
// so it goes stale if SectorCerradura changes afterwards.
void AjustaBloqueCerradura() { Ajustes().BloqueCerradura = Ajustes().SectorCerradura == 0 ? 1 : 0; }
