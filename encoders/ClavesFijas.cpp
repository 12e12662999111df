/*
 * Looks up card keys and variant patterns by name among the installation's secrets, trimmed and in
 * upper case so that they compare as plain text. ClaveFijaTexto remembers each key for the request
 * under way, separately for each apartment; the variant and pattern functions ask again at every
 * call. A variant outside 0 to 7 throws.
 */
#include "encoders/ClavesFijas.h"

#include "shared/AmbitoPeticion.h"
#include "shared/Apartamento.h"
#include "shared/RtError.h"
#include "shared/Secretos.h"

#include <array>
#include <optional>

namespace {

// Taken from the last enumerator, 10 + 1 = 11 slots. A key appended after it must be named here
// instead, or the at() in ClaveFijaTexto throws for it.
constexpr size_t kNumeroClavesFijas = static_cast<size_t>(ClaveFija::MAD1Version1) + 1;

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

QString ClaveFijaTexto(ClaveFija clave) {
  const quint64 peticion = PeticionEnCurso();
  // Outside a request no number marks when a remembered value expires, so nothing is kept.
  if (peticion == 0) return Lee(QString::fromLatin1(Nombre(clave)));
  // A request builds its key lists many times a card from the same keys: each is read once.
  struct Leidas {
    quint64 peticion = 0;
    std::array<std::optional<QString>, kNumeroClavesFijas> valores;
  };
  Leidas& leidas = DeApartamento<Leidas>();
  if (leidas.peticion != peticion) leidas = Leidas{peticion, {}};
  std::optional<QString>& valor = leidas.valores.at(static_cast<size_t>(clave));
  // The optional tells "not read yet" from "read and empty", so an empty key is also looked up
  // just once per request.
  if (!valor) valor = Lee(QString::fromLatin1(Nombre(clave)));
  return *valor;
}

int VarianteClavesSitio() {
  bool ok = false;
  const int variante = Lee(QStringLiteral("VarianteClaves")).toInt(&ok);
  // Missing or non-numeric text fails through ok; toInt alone would give 0, which is a valid
  // variant.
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
  // Variant 5 reads PatronByteVariante5 here while PatronVariante(5) reads PatronVariante0;
  // variant 3 gets PatronVariante3 from both.
  if (variante == 5 || variante == 7) return Lee(QStringLiteral("PatronByteVariante%1").arg(variante));
  return PatronVariante(variante);
}

QString SufijoClaveAlternativa() { return Lee(QStringLiteral("SufijoClaveAlternativa")); }
