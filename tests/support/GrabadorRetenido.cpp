/*
 * Writes a Tapwell peer running in the test into an interface program's settings, so Instala must
 * succeed before the program starts, after which the other methods watch and release the cards the
 * peer holds.
 */
#include "tests/support/GrabadorRetenido.h"

#include "platform/Espera.h"
#include "tests/support/ProgramaIFC.h"

#include <utility>

GrabadorRetenido::GrabadorRetenido() { peer_.retieneTarjetas = true; }

bool GrabadorRetenido::Instala(ProgramaIFC& programa) {
  // The peer listens first, since the port it reports goes into CoreGrabPort below.
  if (!peer_.Escucha()) {
    error_ = QStringLiteral("the Tapwell peer cannot listen: ") + peer_.Error();
    return false;
  }
  for (const auto& [clave, valor] : {std::pair{"Encoder1", QStringLiteral("14")},
                                     std::pair{"CoreGrabIP", QStringLiteral("127.0.0.1")},
                                     std::pair{"CoreGrabPort", QString::number(peer_.Puerto())}}) {
    if (!programa.FijaAjuste(QLatin1String(clave), valor)) {
      error_ = programa.Error();
      return false;
    }
  }
  // The lock record in sector 0, whose blocks 1 and 2 are the ones the link sends; a held
  // card waits up to ten minutes for its answer.
  if (!programa.EjecutaSQL(
          QStringLiteral("update cfg set sectorcerradura = 0, sectoresareas = '', quiltatimeout = 600"))) {
    error_ = programa.Error();
    return false;
  }
  return true;
}

bool GrabadorRetenido::EsperaTarjeta(int milisegundos) {
  return EsperaHasta([this] { return peer_.TarjetasRetenidas() > 0; }, milisegundos);
}

bool GrabadorRetenido::Suelta() { return peer_.SueltaTarjeta(); }

void GrabadorRetenido::SueltaTodas() {
  // Clearing the flag comes before the draining loop, so that no card arriving later is held
  // again; the loop ends when SueltaTarjeta finds none to release.
  peer_.retieneTarjetas = false;
  while (peer_.SueltaTarjeta()) {
  }
}
