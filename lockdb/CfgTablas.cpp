/*
 * Reads and writes single columns of the one-row settings tables cfg and cfg_especial. Every
 * access first passes the column name through ColumnaValida and goes on with the name that
 * returns. Reads then pick the column from the row FilaAjustes supplies, while writes go through
 * EscribeAjuste. An unknown name gives Null on a read, a logged error in Guarda_CFG and a raised
 * one in Modifica_CFG.
 */
#include "lockdb/CfgTablas.h"

#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/ConsultaBD.h"
#include "lockdb/ZR_DB.h"
#include "shared/AmbitoPeticion.h"
#include "shared/Log.h"
#include "shared/RtError.h"

#include <QFileInfo>

namespace {

// The settings row is read once per card operation; the columns come from that copy.
QVariant LeeColumna(ZR_DB& bd, const QString& tabla, const QString& columna) {
  const QString real = bd.ColumnaValida(tabla, columna);
  if (real.isEmpty()) return QVariant();
  try {
    return bd.FilaAjustes(tabla).Campo(real);
  } catch (const RtError& e) {
    // The read failed and was logged: reading from no result set is the caller's error.
    if (e.Origen == QLatin1String("ZR_DB.FilaAjustes")) throw ConsultaBD::LecturaFallida(bd, QStringLiteral("Lee_CFG"));
    throw;
  }
}

}  // namespace

QVariant Lee_CFG(const QString& columna) {
  // A request reads the settings row once, from the database it opened at its start.
  const bool deLaPeticion = PeticionEnCurso() != 0 && BaseDatos() != nullptr && BaseDatos()->Abierta();
  // Outside a request, a missing database file answers with an empty text before anything is
  // opened; a request whose database is already open skips the disk check.
  if (!deLaPeticion && !ModoMySQL() && !QFileInfo(Ajustes().FicheroBD).isFile()) return QVariant(QStringLiteral(""));
  const bool abre = BaseDatos() == nullptr;
  if (abre) Abre_BD_Hotel_Mdb_MYSQL(false);
  const QVariant valor = LeeColumna(BaseDatosActual(), QStringLiteral("cfg"), columna);
  // Closes only what this call opened, so a connection that existed before stays open.
  if (abre) CierraBD();
  return valor;
}

QVariant Lee_CFG_Especial(const QString& columna) {
  return LeeColumna(BaseDatosActual(), QStringLiteral("cfg_especial"), columna);
}

void Guarda_CFG(const QString& columna, const QVariant& valor) {
  try {
    ZR_DB& bd = BaseDatosActual();
    const QString real = bd.ColumnaValida(QStringLiteral("cfg"), columna);
    // This throw and the one for zero rows written both end in the catch below, so the caller gets
    // a log entry and no exception.
    if (real.isEmpty())
      throw RtError(ErroresBD::ElementoNoEncontrado, QStringLiteral("Item not found in this collection."),
                    QStringLiteral("Guarda_CFG"));
    const int filas = bd.EscribeAjuste(QStringLiteral("cfg"), real, valor);
    if (filas == 0)
      throw RtError(ErroresBD::SinRegistroActual, QStringLiteral("No current record."), QStringLiteral("Guarda_CFG"));
  } catch (...) {
    const RtError e = CapturaError();
    GrabaError(QStringLiteral("Guarda_CFG"), e,
               QStringLiteral("Error ") + QString::number(e.Numero) + QStringLiteral(" (") + e.Descripcion +
                   QStringLiteral(") in procedure Guarda_CFG of Módulo cm_UtisBd :") + columna + QStringLiteral(", ") +
                   valor.toString());
  }
}

QVariant Modifica_CFG(const QString& columna, const std::function<QVariant(const QVariant&)>& cambio) {
  ZR_DB& bd = BaseDatosActual();
  const QString real = bd.ColumnaValida(QStringLiteral("cfg"), columna);
  if (real.isEmpty())
    throw RtError(ErroresBD::ElementoNoEncontrado, QStringLiteral("Item not found in this collection: cfg.") + columna,
                  QStringLiteral("Modifica_CFG"));
  QVariant nuevo;
  // The row stays locked from the read to the commit: two workstations adding 1 to a counter at 41
  // store 42 and 43, not 42 twice. If cambio throws, nothing is written.
  bd.Transaccion([&] {
    const Recordset fila =
        bd.LeeParaActualizar(QStringLiteral("SELECT ") + bd.Cita(real) + QStringLiteral(" FROM cfg WHERE codigo = 1"));
    nuevo = cambio(fila.Campo(0));
    bd.EscribeAjuste(QStringLiteral("cfg"), real, nuevo);
  });
  return nuevo;
}
