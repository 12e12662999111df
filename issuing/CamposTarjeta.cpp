/*
 * Holds the text slots that the steps of a card job share, and reaches them through the current
 * apartment's array. Indexed access is checked before the slot is touched, while clearing and
 * searching walk the array itself.
 */
#include "issuing/CamposTarjeta.h"

#include "shared/Apartamento.h"
#include "shared/RtError.h"

namespace {
// Slots 0 to 50 pass; -1 or 51 raises the error before std::array is reached, whose operator[]
// checks nothing.
void CompruebaIndice(int i) {
  if (i < 0 || i >= ArrayCamposTarjeta::NumeroCampos)
    throw ErrorEstandar(Errores::FueraDeIntervalo, QStringLiteral("CamposTarjeta"));
}
}  // namespace

QString& ArrayCamposTarjeta::operator[](int i) {
  CompruebaIndice(i);
  return campos_[static_cast<size_t>(i)];
}

const QString& ArrayCamposTarjeta::operator[](int i) const {
  CompruebaIndice(i);
  return campos_[static_cast<size_t>(i)];
}

void ArrayCamposTarjeta::Limpia() {
  for (QString& campo : campos_) campo.clear();
}

bool ArrayCamposTarjeta::Contiene(const QString& texto) const {
  for (const QString& campo : campos_) {
    // An empty search text is "found" only in a slot that holds something, as the
    // original substring search did.
    if (!campo.isEmpty() && campo.contains(texto, Qt::CaseSensitive)) return true;
  }
  return false;
}

ArrayCamposTarjeta& CamposTarjetaActual() { return DeApartamento<ArrayCamposTarjeta>(); }

void LimpiaParametros() { CamposTarjeta.Limpia(); }

bool ParametrosContienen(const QString& texto) { return CamposTarjeta.Contiene(texto); }
