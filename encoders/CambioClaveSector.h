#pragma once

#include "encoders/OperacionesTarjeta.h"
#include "shared/CadenaHex.h"

#include <QString>

#include <functional>

// A sector's re-key, the same on every Mifare encoder (the ACM218, the ACR122, the
// CRT-571): the trailer rewritten with the new key, the card selected again, then the
// sector opened with the new key. The new selection is the reader's word for which card
// answers now, and a card swapped in right then must get neither login nor data: when a
// check is given, the login goes ahead only if the check takes that card (it says why not
// in its own result). With `mismoTipoSinSeleccion` (the CRT-571) a new key of the type
// already in use is only taken, with no new selection or login. The outcome is read from
// the encoder's HayError afterwards.
template <typename Grabador>
void CambiaClaveSector(Grabador& g, int sector, const CadenaHex& clave, const QString& tipo,
                       const std::function<bool()>& aceptaSeleccion, bool mismoTipoSinSeleccion = false) {
  CadenaHex trailer;
  trailer.TipoHexSep(TrailerRecodificacion(sector, clave.TipoHexSep(), tipo == u"A"));
  g.GrabarBloque(sector, BloqueTrailer(sector), trailer);
  if (g.HayError()) return;
  if (mismoTipoSinSeleccion && tipo == g.TipoKey()) {
    g.TarjetaKey().TipoHexSep(clave.TipoHexSep());
    return;
  }
  g.ConectarTarjeta();
  if (g.HayError()) return;
  if (aceptaSeleccion && !aceptaSeleccion()) return;
  g.TipoKey(tipo);
  g.TarjetaKey().TipoHexSep(clave.TipoHexSep());
  g.AutorizarTarjeta(sector);
}
