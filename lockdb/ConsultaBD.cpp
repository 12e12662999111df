/*
 * Turns failed queries into exceptions, so that callers need not test for a missing result. A read
 * that brings no recordset raises an error built from the last error number and text the database
 * object holds; a change goes straight to Execute_Error. The single-value reads take the first
 * column of such a read, and the converters then put the caller's origin on what they raise.
 */
#include "lockdb/ConsultaBD.h"

#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/ZR_DB.h"
#include "shared/RtError.h"

namespace ConsultaBD {

RtError LecturaFallida(const ZR_DB& bd, const QString& origen) {
  const int numero = bd.UltimoErrorNumber();
  RtError e(bd.Motor() == MotorBD::MariaDB && EsConexionPerdida(numero) ? numero : Errores::ObjetoNoFijado,
            bd.UltimoErrorDescription(), origen);
  e.Dicho = true;
  return e;
}

namespace {

RtError SinResultado(const ZR_DB& bd) { return LecturaFallida(bd, QStringLiteral("BaseDatos")); }

}  // namespace

Recordset Lee(const QString& sql, const QVariantList& parametros) {
  ZR_DB& bd = BaseDatosActual();
  std::unique_ptr<Recordset> rs = bd.OpenRecordset(sql, parametros);
  if (!rs) throw SinResultado(bd);
  return std::move(*rs);
}

// The reference points at the reading the database object keeps, so copy it before walking its
// rows or before a write.
const Recordset& LeeConservada(const QString& sql, const QVariantList& parametros) {
  ZR_DB& bd = BaseDatosActual();
  const Recordset* rs = bd.LecturaConservada(sql, parametros);
  if (!rs) throw SinResultado(bd);
  return *rs;
}

int Cambia(const QString& sql, const QVariantList& parametros) {
  return BaseDatosActual().Execute_Error(sql, parametros);
}

QVariant Valor(const QString& sql, const QVariantList& parametros) {
  const Recordset rs = Lee(sql, parametros);
  // No row and a Null in the row both give a null QVariant.
  return rs.Vacio() ? QVariant() : rs.Campo(0);
}

QVariant ValorConservado(const QString& sql, const QVariantList& parametros) {
  const Recordset& rs = LeeConservada(sql, parametros);
  return rs.Vacio() ? QVariant() : rs.Campo(0);
}

QString Texto(const QVariant& valor, const QString& origen) {
  if (valor.isNull()) throw ErrorEstandar(Errores::UsoNoValidoDeNull, origen);
  return valor.toString();
}

qint16 Entero16(const QVariant& valor, const QString& origen) {
  if (valor.isNull()) throw ErrorEstandar(Errores::UsoNoValidoDeNull, origen);
  try {
    // 40000 is above INT16_MAX (32767) and raises instead of wrapping round. The bare throw below
    // passes on the same error, with only its Origen replaced.
    return static_cast<qint16>(ConversionCfg::Entero(valor, INT16_MIN, INT16_MAX));
  } catch (RtError& e) {
    e.Origen = origen;
    throw;
  }
}

bool Verdad(const QVariant& valor, const QString& origen) {
  try {
    return ConversionCfg::Verdad(valor);
  } catch (RtError& e) {
    e.Origen = origen;
    throw;
  }
}

}  // namespace ConsultaBD
