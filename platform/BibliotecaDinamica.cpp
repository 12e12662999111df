/*
 * Loads a library and records only the first missing symbol: completa_ turns false once, so later
 * misses leave the error text untouched.
 */
#include "platform/BibliotecaDinamica.h"

bool AbreBiblioteca(QLibrary& biblioteca, QString* error) {
  if (biblioteca.load()) return true;
  if (error != nullptr) *error = biblioteca.errorString();
  return false;
}

void ResolutorBiblioteca::Falta(const char* nombre) {
  if (!completa_) return;
  completa_ = false;
  if (error_ != nullptr)
    *error_ = QStringLiteral("%1 does not export %2").arg(biblioteca_.fileName(), QLatin1String(nombre));
}
