/*
 * Passes each fact the database layer reports to the listener now installed for the apartment, or
 * drops it when there is none. EscuchaBD objects nest like a stack through one shared pointer, so
 * they must end in reverse order of creation.
 */
#include "lockdb/OyenteBD.h"

#include "shared/Apartamento.h"

namespace {

OyenteBD*& Instalado() {
  struct MarcaOyente;
  return DeApartamento<OyenteBD*, MarcaOyente>();
}

}  // namespace

EscuchaBD::EscuchaBD(OyenteBD& oyente) : anterior_(Instalado()) { Instalado() = &oyente; }

EscuchaBD::~EscuchaBD() { Instalado() = anterior_; }

void AvisaConexionPerdida(const RtError& e) {
  if (Instalado()) Instalado()->ConexionPerdida(e);
}

void AvisaBaseDatosAbandonada() {
  if (Instalado()) Instalado()->BaseDatosAbandonada();
}

void AvisaFilaLogFallida(const RtError& e, bool incierta) {
  if (Instalado()) Instalado()->FilaLogFallida(e, incierta);
}

void AvisaEstanciaGuardada() {
  if (Instalado()) Instalado()->EstanciaGuardada();
}

void AvisaEstanciaFallida(const RtError& e, bool incierta) {
  if (Instalado()) Instalado()->EstanciaFallida(e, incierta);
}
