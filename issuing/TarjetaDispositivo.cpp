/*
 * Maps a device code to the one settings block its lock model understands. Every card starts with
 * class byte 30; the code is then compared group by group, and a match in the first three groups
 * returns at once. The site's settings decide whether the matching block is built, so a code whose
 * model is absent leaves the class byte alone and raises no error.
 */
#include "issuing/TarjetaDispositivo.h"

#include "issuing/CadenaCilindro.h"
#include "issuing/CadenaTarjeta.h"
#include "issuing/CadenasDispositivos.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/ContadorRF.h"
#include "issuing/PiezasImagen.h"
#include "lockdb/AjustesSitio.h"

namespace {

struct Taquilla {
  const char* codigo;
  const char* tipo;
  int tercero;  // slot of the third argument, -1 empty
  int cuarto;   // slot of the fourth argument, -1 empty
};

// A row gives the card code, the block type and the slots to pass on. "PU" sends type 04 with slot
// 1 and an empty fourth argument; "PC" sends type 06 with an empty third argument and slot 2.
constexpr Taquilla kTaquillas[] = {
    {"PO", "01", -1, -1}, {"PB", "02", -1, -1}, {"PU", "04", 1, -1}, {"PC", "06", -1, 2},
    {"PF", "07", 1, -1},  {"PI", "08", 1, -1},  {"PR", "FE", -1, -1},
};

// A negative slot stands for an empty argument and must not reach the array as an index.
QString Campo(int slot) { return slot < 0 ? QString() : CamposTarjeta[slot]; }

}  // namespace

void GeneraTarjetaDispositivo() {
  BuffersTarjeta& b = Buffers();
  const AjustesSitio& a = Ajustes();
  const QString codigo = CamposTarjeta[8];
  b.CadenaTarjeta = QStringLiteral("30 ");

  if (codigo == u"L2") {
    const ModeloBrisk modelo = ModeloBriskSitio();
    if (modelo == ModeloBrisk::DosRelesV0)
      b.CadenaBrisk2Reles = QStringLiteral("00 00 00 00 03 00 00 00 00 00 01 00 ");
    else if (modelo == ModeloBrisk::Online)
      b.CadenaBriskOnline = Genera_CadenaBrisk(QStringLiteral("02"), CamposTarjeta[0], QString(), true, true, 0);
    return;
  }
  if (codigo == u"LCEO" || codigo == u"LD") {
    // These two codes depend on the BriskOnline switch itself and not on ModeloBriskSitio, as "L2"
    // does.
    if (InterruptorCfg(QStringLiteral("BriskOnline")))
      b.CadenaBriskOnline = Genera_CadenaBrisk(codigo == u"LD" ? QStringLiteral("0D") : QStringLiteral("0C"),
                                               QStringLiteral("0"), QString(), true, true, 0);
    return;
  }
  for (const Taquilla& t : kTaquillas) {
    if (codigo != QLatin1String(t.codigo)) continue;
    if (a.VersionStowmax)
      b.CadenaTaquilla =
          Genera_CadenaTaquilla(QLatin1String(t.tipo), CamposTarjeta[0], Campo(t.tercero), Campo(t.cuarto));
    // Returns even when no locker block was built, because a code in the table belongs to no later
    // group.
    return;
  }
  if (codigo == u"C3B" || codigo == u"C3D" || codigo == u"C3S") {
    if (IndicadoresActivos() && a.VersionCIL == 2) b.CadenaCilindro = Genera_CadenaCilindro(codigo);
  }
  // "AETBT": the class byte alone.
}
