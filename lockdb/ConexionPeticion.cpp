/*
 * Tells an error that means a lost database from any other, and at a request's end tests the open
 * connections and reports a loss.
 */
#include "lockdb/ConexionPeticion.h"

#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/ZR_DB.h"
#include "shared/Log.h"
#include "shared/RtError.h"

bool ErrorDeBaseDatosPerdida(const RtError& e) {
  return e.Numero == 0 || e.Numero == Errores::ObjetoNoFijado || (ModoMySQL() && EsConexionPerdida(e.Numero));
}

bool ServidorResponde() {
  if (!ModoMySQL()) return true;
  ZR_DB* bd = BaseDatos();
  if (bd == nullptr || !bd->Abierta()) return true;
  bool alcanzable = false;
  try {
    alcanzable = bd->CompruebaConexiones();
  } catch (...) {
    // The exception leaves alcanzable false, so a failed check counts as a lost connection.
    GrabaError(QStringLiteral("ConexionPeticion"), CapturaError());
  }
  if (!alcanzable) ConexionBDPerdida();
  return alcanzable;
}
