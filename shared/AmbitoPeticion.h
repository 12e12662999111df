#pragma once

#include <QtGlobal>

// One request (a PMS record, a call of the card-encoding library) works from one reading of
// what configures the site: the settings files and the settings row are read once, at its
// start, and every check and the card operation of that request see those same values. The
// modules that keep what they read mark it with the request it was read for and read again
// in the next one; outside any request they read afresh at every use.
//
// An object of this class spans a request; one made while another lives in the same
// apartment belongs to that request (it neither starts nor ends one).
class AmbitoPeticion final {
 public:
  AmbitoPeticion();
  ~AmbitoPeticion();
  Q_DISABLE_COPY_MOVE(AmbitoPeticion)

 private:
  bool exterior_;
};

// The request under way in this apartment, numbered from 1 and never reused; 0 when none is.
quint64 PeticionEnCurso();
