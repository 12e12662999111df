#pragma once

#include <QString>

// State of the guest-card request in progress that only the card-issuing core reads and
// writes (the state shared with the PMS link lives in EstadoPrograma). Reset by the
// request that starts; tests start each case from ReiniciaEstadoEmision().
struct EstadoEmision {
  // Issue kind: "N" new card (new sequence), "D" duplicate (the room's current one),
  // empty when no choice was made.
  QString ResultadoTipo;
  // The request's magnetic track-2 text, held for the per-card write.
  QString Pista2Actual;
};

EstadoEmision& EstadoEmisionActual();
void ReiniciaEstadoEmision();
