#pragma once

#include "issuing/DesenlacePeticion.h"
#include "lockdb/OyenteBD.h"
#include "shared/RtError.h"

#include <QString>

#include <optional>

// The outcome of the guest-card request under way, written by its steps as each fact
// happens: the cards made, why a card was not, what of their records did not go in or may
// have, a server lost on the way. DiceDesenlace then decides from these facts alone, never
// from counters or last errors compared afterwards. The request makes one for its duration;
// the steps of a card's write reach it through AnotaPorqueTarjeta and AnotaFalloTarjeta,
// which do nothing when no request listens (another card operation).
class AnotadorPeticion final : public OyenteBD {
 public:
  explicit AnotadorPeticion(DesenlacePeticion& desenlace);
  ~AnotadorPeticion() override;
  Q_DISABLE_COPY_MOVE(AnotadorPeticion)

  // Card n's write begins: what its steps tell from now on is about it.
  void Empieza(int n);
  // The card was made (it opens its room whatever happens next): it joins the cards made,
  // with what its rows met.
  void Hecha(const QString& uid);
  // The card was not made: the request stops at it, with why its steps said.
  void NoHecha(DesenlacePeticion::Parada parada);
  // The card whose write has begun and is not yet made or given up (0: none).
  int TarjetaEnCurso() const { return tarjeta_; }
  // An error that stopped a step of the request: one that says the database is not there
  // makes it a lost database.
  void Fallo(const RtError& e);
  // At the end of a request that failed or met the server gone: unless something gave the
  // server up already, whether it still answers (ServidorResponde); one that does not is
  // given up now, and the request's database is lost.
  void CompruebaServidor();

  // The card's steps: why it is not written, in the words of the step that knows (the last
  // said stands), or the error that stopped its write (said when no step gave words).
  void PorqueTarjeta(const QString& porque);
  void FalloTarjeta(const RtError& e);

  void ConexionPerdida(const RtError& e) override;
  void BaseDatosAbandonada() override;
  void FilaLogFallida(const RtError& e, bool incierta) override;
  void EstanciaGuardada() override;
  void EstanciaFallida(const RtError& e, bool incierta) override;

 private:
  DesenlacePeticion& d_;
  EscuchaBD escucha_;
  AnotadorPeticion* anterior_;
  int tarjeta_ = 0;
  TarjetaHecha::Filas filas_ = TarjetaHecha::Filas::Escritas;
  QString porque_;
  std::optional<RtError> fallo_;
  bool abandonada_ = false;
};

// For the steps of a card's write, told to the request under way if any.
void AnotaPorqueTarjeta(const QString& porque);
void AnotaFalloTarjeta(const RtError& e);
