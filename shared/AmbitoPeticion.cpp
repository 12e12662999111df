/*
 * Numbers the requests of each apartment: only an AmbitoPeticion that finds none under way starts
 * one, and its destructor ends it.
 */
#include "shared/AmbitoPeticion.h"

#include "shared/Apartamento.h"

namespace {

struct Peticiones {
  quint64 enCurso = 0;
  quint64 ultima = 0;
};

Peticiones& Estado_() { return DeApartamento<Peticiones>(); }

}  // namespace

AmbitoPeticion::AmbitoPeticion() : exterior_(Estado_().enCurso == 0) {
  if (exterior_) Estado_().enCurso = ++Estado_().ultima;
}

AmbitoPeticion::~AmbitoPeticion() {
  if (exterior_) Estado_().enCurso = 0;
}

quint64 PeticionEnCurso() { return Estado_().enCurso; }
