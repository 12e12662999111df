/*
 * Brings the company row of cfg_quilta to completion and hands it to the encoder service.
 * Configura_Empresa_Quilta fills the shared Empresa() codes, completes and stores the keys, then
 * takes one of three roads by VersionQTL: two write a service table and finish through Integridad,
 * the third sends the values as a task. Tasks pass through the shared CamposTarjeta slots and
 * answer in RespuestaQuilta. The row is marked done last, so a failed push is tried again on the
 * next call with the keys already stored.
 */
#include "encoderservice/EmpresaQuilta.h"

#include "encoderservice/TareaQuilta.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/ContadorRF.h"
#include "issuing/GrabaTarjeta.h"
#include "issuing/PreparaDatosTarjeta.h"
#include "issuing/ServicioEncoder.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgTablas.h"
#include "lockdb/ConsultaBD.h"
#include "lockdb/PisosAscensores.h"
#include "lockdb/ZR_DB.h"
#include "shared/Ansi.h"
#include "shared/Apartamento.h"
#include "shared/Conversiones.h"
#include "shared/Generales.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "shared/Secretos.h"
#include "shared/Utilidades.h"

#include <array>

namespace {

// Matched as exact text, case included, so an entry has to be 12 upper-case hex digits to exclude
// a draw.
const char* const kDenegadas[] = {"7F3A9D04B25C", "C14E6B0927DF", "29A5F0C81B7D",
                                  "E3B7057C4A91", "FFFFFFFFFFFF", "000000000000"};

// The values of the cfg_quilta row; an empty member means "not stored yet" and is filled before
// the row is written back.
struct ClavesEmpresa {
  QString sectormifare, mifarea, mifareaw, mifareb, mifarebw, nfcb, passwda, passwdb, passwdc;
};

// Builds the sector map as 10 hex digits, one bit per sector, with the lowest sector of each group
// of eight in the lowest bit. With only sector 9 cleared, the second group "10111111" is reversed
// to "11111101", which is FD, and the map is FFFDFFFFFF. Clearing sectors 3 and 4 as well turns
// the first byte into E7.
QString MapaSectores() {
  QString mapa(40, u'1');
  mapa[9] = u'0';
  if (IndicadoresActivos()) {
    if (Ajustes().VersionCIL == 2) {
      mapa[3] = u'0';
      mapa[4] = u'0';
    } else {
      mapa[10] = u'0';
    }
  }
  // This case also changes settings: the elevator sector becomes 2 both in memory and in the
  // stored configuration, to agree with the sectors cleared here.
  if (Usa_Quilta_Ascensor() && (Ajustes().VersionASC == 2 || Ajustes().VersionASC == 3)) {
    Ajustes().SectorAscensor = 2;
    Guarda_CFG(QStringLiteral("sectorascensor"), 2);
    mapa[1] = u'0';
    mapa[2] = u'0';
  }
  if (Usa_Brisk2Reles()) mapa[8] = u'0';
  QString hex;
  for (int i = 0; i < 40; i += 8) {
    QString grupo = mapa.mid(i, 8);
    std::reverse(grupo.begin(), grupo.end());
    // Padding to two digits keeps each byte in its place when its high half is zero.
    hex += RellenaCerosIzq(BinarioAHex(grupo), 2);
  }
  return hex;
}

// The static key as the company tables keep it: the hex form of the installation's
// 20-character static key, the one the link uses for the oldest generation too.
QString ClaveEstaticaHex() { return TextoAHex(Secreto(QStringLiteral("ClaveEstaticaServicio"))); }

// One task through the card-issuing road (build, send); true when the service accepted it.
bool Tarea(const std::function<void()>& llena) {
  // The slots are shared by all tasks, so they are emptied before `llena` sets its own; a value
  // left from the previous task would otherwise go out with this one.
  LimpiaParametros();
  llena();
  PreparaDatosTarjeta();
  return GrabaTarjeta(1);
}

// Sends the options text to the service and overwrites the opciones column with the value found in
// the answer's `atributo`. The company row must already exist, since this is an UPDATE. Table and
// key column go into the SQL as text and must stay program literals; the value itself is bound.
// False when the task is refused or the UPDATE reports an error.
bool Integridad(const QString& opciones, const char* atributo, const char* tabla, const char* clave) {
  const bool ok = Tarea([&] {
    CamposTarjeta[8] = QStringLiteral("INTEGRIDAD_CORE");
    CamposTarjeta[1] = opciones;
  });
  if (!ok) return false;
  const QString valor = ObtenerAtributoXML(RespuestaQuilta(), QLatin1String(atributo));
  BaseDatosActual().Execute(QStringLiteral("UPDATE %1 SET opciones = ? WHERE %2 = 'EMP001'")
                                .arg(QLatin1String(tabla), QLatin1String(clave)),
                            {valor});
  return BaseDatosActual().UltimoErrorNumber() == 0;
}

// A type of its own, because DeApartamento finds the stored state by type.
struct PreparacionTablasCore {
  std::function<void()> prepara;
};

std::function<void()>& PreparaTablasCore() { return DeApartamento<PreparacionTablasCore>().prepara; }

}  // namespace

void FijaPreparaTablasCore(std::function<void()> prepara) { PreparaTablasCore() = std::move(prepara); }

// Draws again until the key is off the list, so it has no failure result.
QString Genera_ClaveAleatoria() {
  for (;;) {
    const QString clave = CadenaHexAleatoria(12);
    bool denegada = false;
    for (const char* d : kDenegadas) denegada = denegada || clave == QLatin1String(d);
    if (!denegada) return clave;
  }
}

void Configura_Empresa_Quilta() {
  if (PreparaTablasCore()) PreparaTablasCore()();
  CodigosEmpresa& e = Empresa();
  // The shared codes are reset first, so nothing from an earlier call survives when no row is
  // found.
  e = CodigosEmpresa();
  ClavesEmpresa k;
  {
    // The inner block ends the recordset's life before the statements below write to the same
    // table.
    const Recordset rs = ConsultaBD::Lee(
        QStringLiteral("SELECT codemp1, codemp2, actualizado_core, sectormifare, mifarea, mifareaw, mifareb, "
                       "mifarebw, nfcb, passwda, passwdb, passwdc FROM cfg_quilta WHERE codigo = 1"));
    // A row with a null codemp1 counts as no row: its stored keys are not loaded either.
    if (!rs.Eof() && !rs.Campo(0).isNull()) {
      e.CodEmpresa1 = rs.Campo(0).toInt();
      e.CodEmpresa2 = rs.Campo(1).toInt();
      // A company already pushed stops here, after its two codes were loaded, which later users of
      // Empresa() need.
      if (rs.Campo(2).toInt() != 0) return;
      const QString origen = QStringLiteral("Configura_Empresa_Quilta");
      k.sectormifare = ConsultaBD::Texto(rs.Campo(3), origen);
      k.mifarea = ConsultaBD::Texto(rs.Campo(4), origen);
      k.mifareaw = ConsultaBD::Texto(rs.Campo(5), origen);
      k.mifareb = ConsultaBD::Texto(rs.Campo(6), origen);
      k.mifarebw = ConsultaBD::Texto(rs.Campo(7), origen);
      k.nfcb = ConsultaBD::Texto(rs.Campo(8), origen);
      k.passwda = ConsultaBD::Texto(rs.Campo(9), origen);
      k.passwdb = ConsultaBD::Texto(rs.Campo(10), origen);
      k.passwdc = ConsultaBD::Texto(rs.Campo(11), origen);
    }
  }
  // Company code 1 comes from the installation; without it there is no company to set up.
  if (e.CodEmpresa1 == 0) {
    GrabaError(QStringLiteral("Configura_Empresa_Quilta"),
               QStringLiteral("No company code 1 in cfg_quilta: the encoder service's company is not set up"));
    return;
  }
  const QString cod1 = QString::number(e.CodEmpresa1);
  const QVariant hotel = Lee_CFG(QStringLiteral("codigoh"));
  // Raised before anything is written, so the stored row stays as it was.
  if (hotel.isNull())
    throw RtError(Errores::UsoNoValidoDeNull, QStringLiteral("Invalid use of Null"),
                  QStringLiteral("Configura_Empresa_Quilta"));
  // The hotel code replaces the codemp2 just read from the row. The cast drops any fraction:
  // "12.7" gives 12.
  e.CodEmpresa2 = static_cast<qint32>(hotel.toString().trimmed().toDouble());
  const QString cod2 = QString::number(e.CodEmpresa2);

  // Only empty values are filled. Keys already stored are kept, so a repeated set-up sends the
  // same ones.
  if (k.sectormifare.isEmpty()) k.sectormifare = MapaSectores();
  if (k.mifarea.isEmpty()) k.mifarea = Genera_ClaveAleatoria();
  if (k.mifareaw.isEmpty()) k.mifareaw = Genera_ClaveAleatoria();
  if (k.mifareb.isEmpty()) k.mifareb = CadenaHexAleatoria(12);
  if (k.mifarebw.isEmpty()) k.mifarebw = CadenaHexAleatoria(12);
  if (k.nfcb.isEmpty()) k.nfcb = CadenaHexAleatoria(12);
  if (k.passwda.isEmpty()) k.passwda = CadenaHexAleatoria(40);
  if (k.passwdb.isEmpty()) k.passwdb = CadenaHexAleatoria(40);
  if (k.passwdc.isEmpty()) k.passwdc = CadenaHexAleatoria(40);

  ZR_DB& bd = BaseDatosActual();
  // Stored before the push, so that a failure further down does not lose the new keys. REPLACE
  // writes a whole new row, and actualizado_core, not being listed, falls back to its column
  // default.
  bd.Execute(QStringLiteral("REPLACE INTO cfg_quilta (codigo, codemp1, codemp2, sectormifare, mifarea, mifareaw, "
                            "mifareb, mifarebw, nfcb, passwda, passwdb, passwdc) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                            "?, ?)"),
             {cod1, cod2, k.sectormifare, k.mifarea, k.mifareaw, k.mifareb, k.mifarebw, k.nfcb, k.passwda, k.passwdb,
              k.passwdc});

  bool hecho = false;
  const qint16 version = Ajustes().VersionQTL;
  if (version == 2) {
    const QString opciones = CadenaHexAleatoria(64);
    // Makes sure the row exists without touching one already there; the UPDATE that follows then
    // changes just the columns it names. The ignoring form of INSERT is spelled differently in
    // MySQL and SQLite.
    bd.Execute(QStringLiteral("%1 INTO qtv2_tblempresas (empresa) VALUES ('EMP001')")
                   .arg(ModoMySQL() ? QStringLiteral("INSERT IGNORE") : QStringLiteral("INSERT OR IGNORE")));
    bd.Execute(QStringLiteral("UPDATE qtv2_tblempresas SET codemp1 = ?, codemp2 = ?, estado = 1, sectormifare = ?, "
                              "mifare1 = ?, mifare1w = ?, mifare2 = ?, mifare2w = ?, nfcb = ?, passwd1 = ?, "
                              "passwd2 = ?, passwd3 = ?, maxkey1 = 10, maxkey2 = 10, maxkey3 = 10, maxkey4 = 10, "
                              "maxkey5 = 10, maxkey6 = 10, maxkey7 = 10, maxkey8 = 10, claveestatica = ?, "
                              "modoclaves = 0, mifaref = 'FFFFFFFFFFFF', mifarefw = 'FFFFFFFFFFFF', opciones = ? "
                              "WHERE empresa = 'EMP001'"),
               {cod1, cod2, k.sectormifare, k.mifarea, k.mifareaw, k.mifareb, k.mifarebw, k.nfcb, k.passwda,
                k.passwdb, k.passwdc, ClaveEstaticaHex(), opciones});
    // The random options stored above are provisional: Integridad sends them and puts the
    // service's answer in their place.
    if (bd.UltimoErrorNumber() == 0) hecho = Integridad(opciones, "key", "qtv2_tblempresas", "empresa");
  } else if (version == 1) {
    const QString opciones = CadenaHexAleatoria(64);
    // Here the row is replaced as a whole, so no separate insert is needed, but columns not listed
    // return to their defaults.
    bd.Execute(QStringLiteral("REPLACE INTO qt2tblempresas (refid, codemp1, codemp2, sectormifare, mifarea, mifareaw, "
                              "mifareb, mifarebw, nfcb, passwda, passwdb, passwdc, claveestatica, modoclaves, mifaref, "
                              "mifarefw, opciones) VALUES ('EMP001', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, "
                              "'FFFFFFFFFFFF', 'FFFFFFFFFFFF', ?)"),
               {cod1, cod2, k.sectormifare, k.mifarea, k.mifareaw, k.mifareb, k.mifarebw, k.nfcb, k.passwda,
                k.passwdb, k.passwdc, ClaveEstaticaHex(), opciones});
    if (bd.UltimoErrorNumber() == 0) hecho = Integridad(opciones, "integridad", "qt2tblempresas", "refid");
  } else {
    // No table is written on this road; the values travel in the slots. Slot 8 holds the task's
    // name, which is why the keys jump from slot 7 to slot 9.
    hecho = Tarea([&] {
      CamposTarjeta[8] = QStringLiteral("GRABA_EMPRESA");
      CamposTarjeta[1] = cod1;
      CamposTarjeta[2] = cod2;
      CamposTarjeta[3] = k.sectormifare;
      CamposTarjeta[4] = k.mifarea;
      CamposTarjeta[5] = k.mifareaw;
      CamposTarjeta[6] = k.mifareb;
      CamposTarjeta[7] = k.mifarebw;
      CamposTarjeta[9] = k.nfcb;
      CamposTarjeta[10] = k.passwda;
      CamposTarjeta[11] = k.passwdb;
      CamposTarjeta[12] = k.passwdc;
    });
  }
  // Reached with `hecho` true only if every checked step of the chosen road succeeded; otherwise
  // the mark stays unset and the next call starts over.
  if (hecho) bd.Execute(QStringLiteral("UPDATE cfg_quilta SET actualizado_core = 1 WHERE codigo = 1"));
}
