/*
 * Reads and writes card rows, records card serials and answers two settings and table look-ups.
 * Table and column names cannot be bound as parameters, so those that come from the caller are
 * first matched against the database's own and then quoted, while values are always bound.
 * Failures raise RtError, except in BuscaValor, which turns each of them into an empty text.
 */
#include "lockdb/ConsultasTarjeta.h"

#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/ConsultaBD.h"
#include "lockdb/ZR_DB.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <optional>

using namespace ConsultaBD;

namespace {

// A truth value that may be Null, combined as the database's And/Or combine them.
using Triestado = std::optional<bool>;

Triestado LeeTriestado(const QVariant& v) {
  if (v.isNull()) return std::nullopt;
  return Verdad(v, QStringLiteral("ConfigModelosBrisk"));
}

// True decides even beside a Null; without a true, one Null leaves the result Null, because the
// unknown side could still be true.
Triestado O(Triestado a, Triestado b) {
  if (a == true || b == true) return true;
  if (!a || !b) return std::nullopt;
  return false;
}

// The mirror of O: false decides even beside a Null, and true with Null stays Null.
Triestado Y(Triestado a, Triestado b) {
  if (a == false || b == false) return false;
  if (!a || !b) return std::nullopt;
  return true;
}

}  // namespace

QVariant CampoTarjeta(const QString& codigo, const QString& columna) {
  ZR_DB& bd = BaseDatosActual();
  const QString real = bd.ColumnaValida(QStringLiteral("tarjetas"), columna);
  if (real.isEmpty())
    throw RtError(ErroresBD::ElementoNoEncontrado, QStringLiteral("Item not found in this collection: tarjetas.") + columna,
                  QStringLiteral("CampoTarjeta"));
  const QVariant v =
      Valor(QStringLiteral("SELECT ") + bd.Cita(real) + QStringLiteral(" FROM tarjetas WHERE codigo = ?"), {codigo});
  // A missing card and a Null column both come back as "", so the caller cannot tell them apart.
  return v.isNull() ? QVariant(QStringLiteral("")) : v;
}

void GuardaSerieTarjeta(const QString& tabla, const QString& codigo, const QString& serie) {
  ZR_DB& bd = BaseDatosActual();
  if (tabla == QLatin1String("tarjetas")) {
    // The order matters: the current serial is copied to nroserierfold before the new one
    // overwrites it. With A stored and B given, the row ends with B and A. The transaction keeps
    // both updates together, and the read at its start holds the row so that another writer cannot
    // change the serial in between.
    bd.Transaccion([&] {
      bd.LeeParaActualizar(QStringLiteral("SELECT nroserierf FROM tarjetas WHERE codigo = ?"), {codigo});
      bd.Execute_Error(QStringLiteral("UPDATE tarjetas SET nroserierfold = nroserierf WHERE codigo = ?"), {codigo});
      bd.Execute_Error(QStringLiteral("UPDATE tarjetas SET nroserierf = ? WHERE codigo = ?"), {serie, codigo});
    });
    return;
  }
  bool ok = false;
  // In globaleslin the code is bound as a number, so a text such as "12a" is refused before
  // anything is written.
  const qint64 numero = codigo.trimmed().toLongLong(&ok);
  if (!ok) throw ErrorEstandar(Errores::TiposNoCoinciden, QStringLiteral("GuardaSerieTarjeta"));
  // The file database kept the time to the minute, the server to the second.
  QDateTime ahora = Ahora();
  // 14:37:52 is stored as 14:37:00 on the file database and as 14:37:52 on the server;
  // milliseconds are dropped on both.
  ahora.setTime(QTime(ahora.time().hour(), ahora.time().minute(), ModoMySQL() ? ahora.time().second() : 0));
  bd.Execute_Error(QStringLiteral("INSERT INTO globaleslin (codigo, nroserierf, fechadesde) VALUES (?, ?, ?)"),
                   {numero, serie, ahora});
}

QString UltimaSerieGlobal(const QVariant& codigo) {
  bool ok = false;
  const qint64 numero = codigo.toString().trimmed().toLongLong(&ok);
  if (!ok) throw ErrorEstandar(Errores::TiposNoCoinciden, QStringLiteral("UltimaSerieGlobal"));
  const QVariant v =
      Valor(QStringLiteral("SELECT nroserierf FROM globaleslin WHERE codigo = ? ORDER BY nroserierf DESC"), {numero});
  return TextoNz(v);
}

bool ConfigModelosBrisk() {
  // The first settings row by codigo (a Null codigo first, as the engines order it), from
  // the rows the request read.
  Recordset rs = BaseDatosActual().FilasAjustes(QStringLiteral("cfg"));
  if (rs.Vacio())
    throw RtError(ErroresBD::SinRegistroActual, QStringLiteral("No current record."), QStringLiteral("ConfigModelosBrisk"));
  int primera = -1;
  QVariant menor;
  int n = 0;
  for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext(), ++n) {
    const QVariant codigo = rs.Campo(QStringLiteral("codigo"));
    // The comparison is strict, so the first of equal codes wins, and once a Null is held nothing
    // replaces it. Codes 5, 2, Null, 2 move primera to 0, 1 and 2, where it stays.
    const bool antes = primera < 0 || (!menor.isNull() && (codigo.isNull() || codigo.toLongLong() < menor.toLongLong()));
    if (antes) primera = n, menor = codigo;
  }
  rs.MoveFirst();
  for (int i = 0; i < primera; ++i) rs.MoveNext();
  // A Null raises an error only when it leaves the answer open. With rele2gest true, Null and true
  // give true, but Null and false give Null; with rele2gest false the result is false whatever the
  // others hold.
  const Triestado r = Y(LeeTriestado(rs.Campo(QStringLiteral("rele2gest"))),
                        O(LeeTriestado(rs.Campo(QStringLiteral("briskonline"))),
                          LeeTriestado(rs.Campo(QStringLiteral("brisk2reles")))));
  if (!r) throw ErrorEstandar(Errores::UsoNoValidoDeNull, QStringLiteral("ConfigModelosBrisk"));
  return *r;
}

QVariant BuscaValor(const QString& tabla, const QString& columnaClave, const QVariant& valorClave,
                    const QString& columnaValor) {
  try {
    ZR_DB& bd = BaseDatosActual();
    const QString t = bd.TablaValida(tabla);
    const QString clave = bd.ColumnaValida(t, columnaClave);
    const QString valor = bd.ColumnaValida(t, columnaValor);
    if (clave.isEmpty() || valor.isEmpty()) return QVariant(QStringLiteral(""));
    QVariant v = valorClave;
    // A numeric key without a fraction is bound as an integer, so 12.0 looks for 12 while 12.5
    // stays a double. A text key is bound unchanged.
    if (valorClave.typeId() != QMetaType::QString) {
      const double d = valorClave.toDouble();
      v = d == static_cast<double>(static_cast<qint64>(d)) ? QVariant(static_cast<qint64>(d)) : QVariant(d);
    }
    const std::unique_ptr<Recordset> rs =
        bd.OpenRecordset(QStringLiteral("SELECT ") + bd.Cita(valor) + QStringLiteral(" FROM ") + bd.Cita(t) +
                             QStringLiteral(" WHERE ") + bd.Cita(clave) + QStringLiteral(" = ?"),
                         {v});
    if (!rs || rs->Vacio()) return QVariant(QStringLiteral(""));
    // A row that is found gives its value as stored, so a Null here stays Null, unlike the "" of a
    // missing row.
    return rs->Campo(0);
  } catch (...) {
    return QVariant(QStringLiteral(""));
  }
}
