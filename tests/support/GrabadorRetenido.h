#pragma once

#include "tools/tapwellpeer/PeerTapwell.h"

#include <QString>

class ProgramaIFC;

// An encoder for the real interface program that holds each card until the test lets it
// go on, so that a request lasts exactly as long as the test needs, however fast the
// machine makes cards. It is the Tapwell encoder link (type 14) to our peer in the test
// process, which leaves each card's first command unanswered while the card is held; the
// program keeps serving its connections and hears a stop meanwhile, as in any wait for
// its encoder. The program's own bound on that wait (the cfg column quiltatimeout) is set
// far beyond any test.
class GrabadorRetenido final {
 public:
  GrabadorRetenido();

  // Listens, and makes the program's site (before it starts) write its cards through it,
  // every card held; false with the reason in Error().
  bool Instala(ProgramaIFC& programa);
  // Waits (handling events) until a card is held: the program is in the middle of a card.
  bool EsperaTarjeta(int milisegundos = 20000);
  // Lets the oldest card held go on; false when none is held.
  bool Suelta();
  // Holds no more cards: the one held and any later ones go on.
  void SueltaTodas();

  // Cards held now, and held in all.
  int Retenidas() const { return peer_.TarjetasRetenidas(); }
  int RetenidasEnTotal() const { return peer_.tarjetasRetenidasEnTotal; }
  QString Error() const { return error_; }

 private:
  PeerTapwell peer_;
  QString error_;
};
