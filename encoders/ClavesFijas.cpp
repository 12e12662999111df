#include "encoders/ClavesFijas.h"

#include "shared/RtError.h"
#include "shared/Secretos.h"

namespace {

QString Lee(const QString& nombre) { return Secreto(nombre).trimmed().toUpper(); }

const char* Nombre(ClaveFija clave) {
  switch (clave) {
    case ClaveFija::Transporte: return "ClaveTransporte";
    case ClaveFija::MAD: return "ClaveMAD";
    case ClaveFija::AlternativaPreset: return "ClaveAlternativaPreset";
    case ClaveFija::AlternativaVariantes: return "ClaveAlternativaVariantes";
    case ClaveFija::Taquilla: return "ClaveTaquilla";
    case ClaveFija::Especial: return "ClaveEspecial";
    case ClaveFija::AscensorAS: return "ClaveAscensorAS";
    case ClaveFija::FijaB: return "ClaveFijaB";
    case ClaveFija::MAD1Version2: return "ClaveMAD1Version2";
    case ClaveFija::MAD2Version1: return "ClaveMAD2Version1";
    case ClaveFija::MAD1Version1: return "ClaveMAD1Version1";
  }
  return "";
}

RtError VarianteNoValida() {
  return RtError(Errores::FueraDeIntervalo, QStringLiteral("Card key variant out of range"), QStringLiteral("CalculaClavesHotel"));
}
}  // namespace

QString ClaveFijaTexto(ClaveFija clave) { return Lee(QString::fromLatin1(Nombre(clave))); }

int VarianteClavesSitio() {
  bool ok = false;
  const int variante = Lee(QStringLiteral("VarianteClaves")).toInt(&ok);
  if (!ok || variante < 0 || variante > 7) throw VarianteNoValida();
  return variante;
}

QString PatronVariante(int variante) {
  if (variante < 0 || variante > 7) throw VarianteNoValida();
  // Variants 0, 5 and 7 share one pattern.
  const int patron = (variante == 5 || variante == 7) ? 0 : variante;
  return Lee(QStringLiteral("PatronVariante%1").arg(patron));
}

QString PatronByteVariante(int variante) {
  if (variante == 5 || variante == 7) return Lee(QStringLiteral("PatronByteVariante%1").arg(variante));
  return PatronVariante(variante);
}

QString SufijoClaveAlternativa() { return Lee(QStringLiteral("SufijoClaveAlternativa")); }
