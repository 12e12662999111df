#pragma once

#include "encoders/FalloGrabador.h"

#include <QString>

#include <optional>

// The state that the card-issuing core and every encoder driver share for the card on
// the encoder: which kind of card the operation expects, which kind and UID the driver
// found, whether the next connect only opens the reader, and the key type of the last
// Mifare login. One instance per process; tests start from ReiniciaEstadoGrabador().
struct EstadoGrabador {
  // Card kinds: 0 Mifare 1K, 1 Mifare 4K, 2 Ultralight, 9999 not recognised; the
  // expected kind 9998 accepts any.
  static constexpr int Mifare1K = 0, Mifare4K = 1, Ultralight = 2, CualquierTarjeta = 9998,
                       NoReconocida = 9999;

  int TipoTarjetaEsperada = Mifare1K;
  int TipoTarjetaDetectada = NoReconocida;
  // UID of the card last detected, spaced hex.
  QString UIDTarjeta;
  // The card being written, by its UID: none outside the writing of a card, empty until a
  // driver that compares UIDs has selected a card of the expected kind for it. A driver
  // that selects the card again during the write compares what answers with it, since a
  // card swapped quickly enough is not noticed by every reader layer.
  std::optional<QString> UIDEnCurso;
  bool SoloConectarLector = false;
  // 170 key A, 187 key B, 0 before the first login or re-key.
  int CodigoTipoClave = 0;
  // The card being written, as its operations found it (FalloGrabador.h): the first
  // failure that lost it, and whether a failure it refused was seen.
  PerdidaTarjeta Perdida;
  bool Rechazo = false;
};

EstadoGrabador& Grabador();
void ReiniciaEstadoGrabador();

namespace TipoClave {
constexpr int A = 170, B = 187;
}
