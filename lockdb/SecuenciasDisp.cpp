/*
 * Keeps one row of codes and running sequence numbers for each pair of tipotabla and codigotabla.
 * Lee_Secuencias_Disp is the main way in: it returns the stored row, creates it when missing, or
 * advances one counter and stores the result. Creating and advancing happen inside one
 * transaction, with the row read for update, so that reading a number and storing its successor
 * are one step. New codes come from Siguiente_Codigo_Secuencia and rows are written by
 * Guarda_Secuencias_Disp.
 */
#include "lockdb/SecuenciasDisp.h"

#include "lockdb/AbreBD.h"
#include "lockdb/ConsultaBD.h"
#include "lockdb/ZR_DB.h"
#include "shared/RtError.h"

using namespace ConsultaBD;

namespace {

const QString kOrigen = QStringLiteral("Lee_Secuencias_Disp");
const QString kSeleccion = QStringLiteral(
    "SELECT tipotabla, codigotabla, codigo, codigocil, secuenciaascensor, secuenciacilindro, secuenciaquilta "
    "FROM secuenciasdisp WHERE tipotabla = ? AND codigotabla = ?");

SecuenciaDisp Registro(const Recordset& rs) {
  SecuenciaDisp r;
  // Fields are read by position, so this order must follow the column list of kSeleccion.
  r.tipotabla = Texto(rs.Campo(0), kOrigen);
  r.codigotabla = Texto(rs.Campo(1), kOrigen);
  r.codigo = Entero16(rs.Campo(2), kOrigen);
  r.codigocil = Entero16(rs.Campo(3), kOrigen);
  r.secuenciaascensor = Entero16(rs.Campo(4), kOrigen);
  r.secuenciacilindro = Entero16(rs.Campo(5), kOrigen);
  r.secuenciaquilta = Entero16(rs.Campo(6), kOrigen);
  return r;
}

qint16 Incrementa(qint16 valor) {
  // Stops at 32767, where adding one and casting back would give a negative number.
  if (valor == INT16_MAX) throw ErrorEstandar(Errores::Desbordamiento, kOrigen);
  return static_cast<qint16>(valor + 1);
}

}  // namespace

qint16 Siguiente_Codigo_Secuencia(const QString& dispositivo) {
  ZR_DB& bd = BaseDatosActual();
  const QString sql = dispositivo == QLatin1String("CIL") ? QStringLiteral("SELECT max(codigocil) FROM secuenciasdisp")
                                                          : QStringLiteral("SELECT max(codigo) FROM secuenciasdisp");
  // Inside a transaction the rows stay locked until the new code is stored.
  const QVariant v = bd.EnTransaccion() ? [&] {
    const Recordset rs = bd.LeeParaActualizar(sql);
    return rs.Vacio() ? QVariant() : rs.Campo(0);
  }()
                                        : Valor(sql);
  // max() over an empty table gives Null, so the first code is 1; with 41 as the highest, the next
  // is 42.
  return v.isNull() ? 1 : Incrementa(Entero16(v, QStringLiteral("Siguiente_Codigo_Secuencia")));
}

void Guarda_Secuencias_Disp(const SecuenciaDisp& r) {
  ZR_DB& bd = BaseDatosActual();
  bd.Transaccion([&] {
    // Both statements bind this one list: the five values first, the two keys last. A column added
    // to one must take the same place in the other.
    const QVariantList valores{r.codigo, r.codigocil, r.secuenciaascensor, r.secuenciacilindro, r.secuenciaquilta,
                               r.tipotabla, r.codigotabla};
    const int filas = bd.Execute_Error(
        QStringLiteral("UPDATE secuenciasdisp SET codigo = ?, codigocil = ?, secuenciaascensor = ?, "
                       "secuenciacilindro = ?, secuenciaquilta = ? WHERE tipotabla = ? AND codigotabla = ?"),
        valores);
    if (filas == 0) {
      bd.Execute_Error(QStringLiteral("INSERT INTO secuenciasdisp (codigo, codigocil, secuenciaascensor, "
                                      "secuenciacilindro, secuenciaquilta, tipotabla, codigotabla) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                       valores);
    }
  });
}

SecuenciaDisp Lee_Secuencias_Disp(const QString& tipotabla, const QString& codigotabla, const QString& modo,
                                  const QString& dispositivo) {
  ZR_DB& bd = BaseDatosActual();
  const bool nueva = modo == QLatin1String("N");
  if (!nueva) {
    // A plain read needs no lock; only a missing row takes the transaction below.
    const Recordset rs = Lee(kSeleccion, {tipotabla, codigotabla});
    if (!rs.Vacio()) return Registro(rs);
  }
  SecuenciaDisp r;
  bd.Transaccion([&] {
    // Read again under the transaction, since another session may have stored the row after the
    // plain read above; it is then used instead of a second one being created.
    const Recordset rs = bd.LeeParaActualizar(kSeleccion, {tipotabla, codigotabla});
    if (rs.Vacio()) {
      const qint16 c = Siguiente_Codigo_Secuencia(QString());
      // The new code serves as both codigo and codigocil, and the counters start at 1. A row
      // created in mode N is returned as it is, without a further step.
      r = SecuenciaDisp{tipotabla, codigotabla, c, c, 1, 1, 1};
      Guarda_Secuencias_Disp(r);
      return;
    }
    r = Registro(rs);
    if (!nueva) return;
    if (dispositivo == QLatin1String("ASC")) {
      // This counter does not wrap; it rises until Incrementa refuses to pass 32767.
      r.secuenciaascensor = Incrementa(r.secuenciaascensor);
    } else if (dispositivo == QLatin1String("CIL")) {
      r.secuenciacilindro = Incrementa(r.secuenciacilindro);
      // The counter stays within 0 to 254. At 254 the next step gives 255, so the row takes a
      // fresh codigocil and starts again at 0, which keeps the pair of code and counter new.
      if (r.secuenciacilindro > 254) {
        r.codigocil = Siguiente_Codigo_Secuencia(QStringLiteral("CIL"));
        r.secuenciacilindro = 0;
      }
    } else {
      r.secuenciaquilta = Incrementa(r.secuenciaquilta);
      // Runs from 1 to 125 and back to 1, skipping 0. Any device text other than ASC or CIL, an
      // empty one included, ends up here.
      if (r.secuenciaquilta > 125) r.secuenciaquilta = 1;
    }
    Guarda_Secuencias_Disp(r);
  });
  return r;
}

void Lee_Secuencia_Codigo(qint16 codigo, QString& tipotabla, QString& codigotabla) {
  tipotabla.clear();
  codigotabla.clear();
  const Recordset rs = Lee(QStringLiteral("SELECT tipotabla, codigotabla FROM secuenciasdisp WHERE codigo = ? "
                                          "ORDER BY tipotabla, codigotabla"),
                           {codigo});
  // Both texts were cleared at the start, so an unknown code leaves them empty. If several rows
  // share the code, the first by tipotabla and codigotabla is taken.
  if (rs.Vacio()) return;
  tipotabla = Texto(rs.Campo(0), QStringLiteral("Lee_Secuencia_Codigo"));
  codigotabla = Texto(rs.Campo(1), QStringLiteral("Lee_Secuencia_Codigo"));
}
