#include "lockdb/ConexionPeticion.h"

#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/ZR_DB.h"
#include "shared/Log.h"
#include "shared/RtError.h"

ConexionPeticion::ConexionPeticion() : perdidasAlEmpezar_(ConexionesBDPerdidas()) {}

bool ErrorDeBaseDatosPerdida(const RtError& e) {
  return e.Numero == 0 || e.Numero == Errores::ObjetoNoFijado || (ModoMySQL() && EsConexionPerdida(e.Numero));
}

bool ConexionPeticion::Perdida(const RtError* motivo) const {
  if (ConexionesBDPerdidas() != perdidasAlEmpezar_) return true;
  const bool dichoPorError = motivo != nullptr && ErrorDeBaseDatosPerdida(*motivo);
  if (!ModoMySQL()) return dichoPorError;
  // A database the program closed itself (or never opened) is not a connection lost.
  ZR_DB* bd = BaseDatos();
  if (bd == nullptr || !bd->Abierta()) return dichoPorError;
  bool alcanzable = false;
  try {
    alcanzable = bd->CompruebaConexiones();
  } catch (...) {
    GrabaError(QStringLiteral("ConexionPeticion"), CapturaError());
  }
  if (alcanzable) return dichoPorError;
  ConexionBDPerdida();
  return true;
}
