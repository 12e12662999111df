/*
 * Feeds the key and sector-layout rules with values from the settings and the lock database. The
 * functions read the settings, hand them to rules that work on plain arguments, and write back
 * what has to be stored, such as the normalised sector list or the next counter value.
 * SectorConAreas asks the areas table instead.
 */
#include "issuing/ClavesSitio.h"

#include "encoders/ClavesFijas.h"
#include "encoders/ClavesTarjeta.h"
#include "issuing/ContadorRF.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgTablas.h"
#include "lockdb/Recordset.h"
#include "lockdb/ZR_DB.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

void CalculaClavesHotel() {
  CalculaClavesHotelCon(VarianteClavesSitio(), Lee_CFG(QStringLiteral("modclav")).toString(),
                        Lee_CFG(QStringLiteral("CodigoH")).toString());
}

void ClavesSegunVersion() {
  const QVariant version = Lee_CFG(QStringLiteral("StowmaxVersion"));
  // Only a stored 0 selects the first pair; Null compares as nothing, as it always did.
  ClavesSegunVersionCon(!TextoNz(version).isEmpty() && version.toDouble() == 0);
}

void CargaConfigSectores() {
  const AjustesSitio& a = Ajustes();
  ReglasSectores reglas;
  reglas.sectorCerradura = a.SectorCerradura;
  reglas.sectorAscensor = a.SectorAscensor;
  reglas.quiltaAscensor = InterruptorCfg(QStringLiteral("quiltaascensor"));
  reglas.stowmax = InterruptorCfg(QStringLiteral("Stowmax"));
  reglas.brisk = InterruptorCfg(QStringLiteral("BriskOnline")) || InterruptorCfg(QStringLiteral("Brisk2Reles"));
  reglas.cilindros = IndicadoresActivos();
  reglas.taquillaCh = InterruptorCfg(QStringLiteral("TaquillaCh"));
  reglas.prohibidos = Lee_CFG(QStringLiteral("SectoresAreasProhibidos")).toString();
  const QString guardada = Lee_CFG(QStringLiteral("SectoresAreas")).toString();
  const QString lista = NormalizaSectoresAreas(guardada, reglas);
  // Stored when normalising changed it, which spares a needless write; the normalised list is put
  // in force either way.
  if (lista != guardada) Guarda_CFG(QStringLiteral("SectoresAreas"), lista);
  FijaSectoresAreas(lista);
}

bool SectorConAreas(int sector) {
  ZR_DB& bd = BaseDatosActual();
  // Asked for every sector of every card: the sectors are read once for the operation.
  const Recordset* filas =
      bd.LecturaConservada(QStringLiteral("SELECT sector FROM areas WHERE tipodispkey <> 'L' GROUP BY sector"));
  if (!filas) throw RtError(bd.UltimoErrorNumber(), bd.UltimoErrorDescription(), QStringLiteral("SectorConAreas"));
  // The kept rows serve later calls, so the loop moves the cursor of a copy.
  Recordset sectores = *filas;
  for (; !sectores.Eof(); sectores.MoveNext()) {
    // A Null sector would convert to 0 and be taken for areas in sector 0.
    const QVariant v = sectores.Campo(0);
    if (!v.isNull() && v.toLongLong() == sector) return true;
  }
  return false;
}

bool IndicadoresActivos() { return Ajustes().Cilindros; }

bool CilindroFormatoR4() { return Ajustes().VersionCIL == 3 && !ModoLibreria(); }

bool InterruptorCfg(const QString& columna) {
  const QVariant v = Lee_CFG(columna);
  return !TextoNz(v).isEmpty() && ConversionCfg::Verdad(v);
}

// The next value is worked out inside Modifica_CFG from the value it hands over, so no earlier
// reading of the counter enters into it.
QString IncrementaContadorRF() {
  return Modifica_CFG(QStringLiteral("ContadorRF"), [](const QVariant& actual) {
           return QVariant(SiguienteContadorRF(actual.toString()));
         }).toString();
}
