/*
 * Turns a request's outcome into status, words and card count through DiceDesenlace, and copies
 * the last logged error out of the program state.
 */
#include "issuing/ResultadoPeticion.h"

#include "shared/EstadoPrograma.h"

ErrorPeticion UltimoErrorRegistrado() {
  const EstadoPrograma& e = Estado();
  return {e.ErrorUltimoProcedimiento, e.ErrorUltimoNumero, e.ErrorUltimoTexto};
}

void ResultadoPeticion::Dice(const DesenlacePeticion& desenlace) {
  const DichoPeticion dicho = DiceDesenlace(desenlace);
  estado = dicho.estado;
  palabras = dicho.palabras;
  solas = dicho.solas;
  hechas = static_cast<int>(desenlace.hechas.size());
}
