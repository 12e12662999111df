/*
 * Writes what happens during one guest-card request into the DesenlacePeticion its creator passes
 * in. The constructor makes the object the current one of its apartment, so the two free functions
 * at the end can reach it from the steps of a card's write. Empieza opens a card and clears what
 * the last one left; the steps and the database events then add reasons and row states; Hecha or
 * NoHecha closes the card.
 */
#include "issuing/AnotadorPeticion.h"

#include "lockdb/ConexionPeticion.h"
#include "shared/Apartamento.h"
#include "shared/MascaraPistas.h"

namespace {

AnotadorPeticion*& EnCurso() {
  struct MarcaAnotador;
  return DeApartamento<AnotadorPeticion*, MarcaAnotador>();
}

// An error in the words a request gives, with no track in clear.
QString Palabras(const RtError& e) { return EnmascaraPistas(PalabrasDeError(e)); }

}  // namespace

AnotadorPeticion::AnotadorPeticion(DesenlacePeticion& desenlace)
    : d_(desenlace), escucha_(*this), anterior_(EnCurso()) {
  EnCurso() = this;
}

// Puts back the one that was current before, so nested requests must end in the reverse order of
// their start.
AnotadorPeticion::~AnotadorPeticion() { EnCurso() = anterior_; }

void AnotadorPeticion::Empieza(int n) {
  tarjeta_ = n;
  filas_ = TarjetaHecha::Filas::Escritas;
  porque_.clear();
  fallo_.reset();
}

void AnotadorPeticion::Hecha(const QString& uid) {
  // filas_ is copied here: a log row that fails after this call no longer changes this card's
  // entry.
  d_.hechas.push_back({tarjeta_, uid, filas_});
  tarjeta_ = 0;
}

void AnotadorPeticion::NoHecha(DesenlacePeticion::Parada parada) {
  d_.parada = parada;
  d_.tarjeta = tarjeta_;
  // Words given by a step win over the stored error; with neither, the reason stays empty.
  d_.porque = !porque_.isEmpty() ? porque_ : fallo_ ? Palabras(*fallo_) : QString();
  tarjeta_ = 0;
}

void AnotadorPeticion::Fallo(const RtError& e) {
  if (ErrorDeBaseDatosPerdida(e)) d_.baseDatosPerdida = true;
}

void AnotadorPeticion::CompruebaServidor() {
  if (!abandonada_) ServidorResponde();
}

void AnotadorPeticion::PorqueTarjeta(const QString& porque) { porque_ = porque; }

void AnotadorPeticion::FalloTarjeta(const RtError& e) {
  fallo_ = e;
  Fallo(e);
}

void AnotadorPeticion::ConexionPerdida(const RtError&) { d_.baseDatosPerdida = true; }

void AnotadorPeticion::BaseDatosAbandonada() {
  abandonada_ = true;
  d_.baseDatosPerdida = true;
}

void AnotadorPeticion::FilaLogFallida(const RtError& e, bool incierta) {
  Fallo(e);
  d_.porqueFilasLog = Palabras(e);
  // A row surely missing outweighs one that may be in.
  if (filas_ != TarjetaHecha::Filas::NoEscritas)
    filas_ = incierta ? TarjetaHecha::Filas::Inciertas : TarjetaHecha::Filas::NoEscritas;
}

void AnotadorPeticion::EstanciaGuardada() { d_.estancia = DesenlacePeticion::Estancia::Guardada; }

void AnotadorPeticion::EstanciaFallida(const RtError& e, bool incierta) {
  Fallo(e);
  d_.estancia = incierta ? DesenlacePeticion::Estancia::Incierta : DesenlacePeticion::Estancia::NoGuardada;
  d_.porqueEstancia = Palabras(e);
}

void AnotaPorqueTarjeta(const QString& porque) {
  if (EnCurso()) EnCurso()->PorqueTarjeta(porque);
}

void AnotaFalloTarjeta(const RtError& e) {
  if (EnCurso()) EnCurso()->FalloTarjeta(e);
}
