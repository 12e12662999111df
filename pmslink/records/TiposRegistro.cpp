/*
 * Holds the fixed table of record types and looks rows up in it, by exact type or from a record
 * body; the pointers returned lead into that table and stay valid for the whole run.
 */
#include "pmslink/records/TiposRegistro.h"

#include <QString>

namespace {

using C = ClaseRegistro;

constexpr TipoRegistro kTipos[] = {
    {"LS", C::Control},
    {"LA", C::Control},
    {"LE", C::Control},
    {"KD", C::Enlace},
    {"EE", C::Enlace, "EE|R11|R20|TE2850|TI1|TT2|CT123456|DT1234|GEOK|"},
    {"ET", C::Enlace, "ET|TE2678|HU4698|BT34|"},
    {"ER", C::Enlace, "ER|BT56|"},
    {"CE", C::Enlace, "CE|CU1|ER0|"},
    {"KR", C::OperacionTarjeta},
    {"ZRHU", C::OperacionTarjeta},
    {"ZRLH", C::OperacionTarjeta},
    {"ZRLT", C::OperacionTarjeta},
};

}  // namespace

std::span<const TipoRegistro> TiposRegistro() { return kTipos; }

const TipoRegistro* TipoRegistroDe(QStringView tipo) {
  for (const TipoRegistro& t : kTipos)
    if (tipo == QLatin1String(t.tipo)) return &t;
  return nullptr;
}

const TipoRegistro* TipoDeCuerpo(QStringView cuerpo) {
  // Past the end mid gives an empty view, so a bare "KR" counts as four letters and the size check
  // below refuses it.
  const bool cuatroLetras = cuerpo.mid(2, 1) != u"|";
  const qsizetype largo = cuatroLetras ? 4 : 2;
  if (cuerpo.size() < largo) return nullptr;
  if (!cuatroLetras) return TipoRegistroDe(cuerpo.left(2));
  const QString tipo = cuerpo.left(4).toString().toUpper();
  return TipoRegistroDe(tipo);
}
