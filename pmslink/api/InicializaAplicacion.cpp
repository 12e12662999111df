#include "pmslink/api/InicializaAplicacion.h"

#include "encoders/ClavesTarjeta.h"
#include "encoders/MSR100.h"
#include "issuing/CierraDispositivos.h"
#include "issuing/ClavesSitio.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgFichero.h"
#include "lockdb/Idiomas.h"
#include "lockdb/MotivoBD.h"
#include "lockdb/PisosAscensores.h"
#include "lockdb/Recordset.h"
#include "lockdb/ZR_DB.h"
#include "shared/CLocaleInfo.h"
#include "shared/CarpetaPrograma.h"
#include "shared/EstadoPrograma.h"
#include "shared/FechaHora.h"
#include "shared/Log.h"
#include "shared/RtError.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

void TomaDatosLocale() {
  const CLocaleInfo locale;
  Ajustes().FormatoFecha = locale.ShortDateFormat();
  AjustesFechas().SeparadorFecha = locale.LocaleInfo(CLocaleInfo::SDATE);
  AjustesFechas().SeparadorHora = locale.LocaleInfo(CLocaleInfo::STIME);
}

std::unique_ptr<Recordset> AbreCfg() {
  ZR_DB& bd = BaseDatosActual();
  std::unique_ptr<Recordset> cfg;
  try {
    // The same read serves the settings columns the operation reads later.
    cfg = std::make_unique<Recordset>(bd.FilasAjustes(QStringLiteral("cfg")));
  } catch (const RtError& e) {
    // The file held by another program: the read said so in words that name it.
    if (EsBloqueoBD(e.Numero)) throw;
    QString motivo = MotivoErrorBD(ModoMySQL(), e.Numero, e.Descripcion);
    if (e.Numero == ErroresBD::TablaNoEncontrada) {
      // SQLite reads an empty file as a database without tables.
      const bool vacio = !ModoMySQL() && QFileInfo(Ajustes().FicheroBD).size() == 0;
      motivo = vacio ? QStringLiteral("empty file, no table cfg in it") : QStringLiteral("no table cfg");
    }
    RtError conLugar(e.Numero, LugarBD() + QStringLiteral(": ") + motivo, QStringLiteral("InicializaAplicacion"));
    conLugar.Dicho = e.Dicho;
    throw conLugar;
  }
  // The settings row is the first one; an empty table has none to read.
  if (cfg->Eof())
    throw RtError(ErroresBD::SinRegistroActual, LugarBD() + QStringLiteral(": no settings row, the table cfg is empty"),
                  QStringLiteral("InicializaAplicacion"));
  return cfg;
}

// Why the start-up failed, in words that name the place: a read of the lock database that
// failed names the database and the engine's reason; other failures name their file
// themselves.
QString MotivoInicioDe(const RtError& e) {
  const ZR_DB* bd = BaseDatos();
  if (e.Origen == QLatin1String("BaseDatos") && bd != nullptr && bd->UltimoErrorNumber() != 0)
    return LugarBD() + QStringLiteral(": ") +
           MotivoErrorBD(ModoMySQL(), bd->UltimoErrorNumber(), bd->UltimoErrorDescription());
  return e.Descripcion;
}

}  // namespace

void InicializaAplicacion() {
  AjustesSitio& a = Ajustes();
  a.EstadoInicio = 0;
  a.MotivoInicio.clear();
  a.FalloFicheroAjustes = false;
  a.FalloAperturaBD = false;
  a.FalloSinRemedio = false;
  a.BloqueoInicio = false;
  bool leyendoAjustes = false;
  bool leyendoIdiomas = false;
  try {
    QDir::setCurrent(CarpetaPrograma());
    EstadoPrograma& estado = Estado();
    estado.UsuarioActual = QStringLiteral("IFC");
    estado.TiempoAgotado = false;
    estado.Cancelado = false;
    TomaDatosLocale();

    qint16 encoder = -1;
    qint16 puertoEncoder = -1;
    leyendoAjustes = true;
    Lee_CFG_XML(encoder, puertoEncoder);
    leyendoAjustes = false;
    // A missing database file ends the program inside the call, after its message.
    if (!Abre_BD_Hotel_Mdb_MYSQL(false)) {
      a.EstadoInicio = 27;
      a.MotivoInicio = MotivoFalloBD();
      a.FalloAperturaBD = true;
      a.FalloSinRemedio = FalloBDSinRemedio();
      // The database was looked for where a new settings file's defaults put it.
      if (CfgXmlPorDefecto())
        a.MotivoInicio = QStringLiteral("cfg.xml not found in ") + CarpetaPrograma() +
                         QStringLiteral("; its defaults name ") + a.MotivoInicio;
      return;
    }

    std::unique_ptr<Recordset> cfg = AbreCfg();
    AjustaIdioma(*cfg);
    leyendoIdiomas = true;
    AbreBDIdiomas();
    AbreTablasIdiomas();
    leyendoIdiomas = false;
    AjustaTipoGrabador(*cfg, encoder);
    // Checked before the port of this run is taken: a serial encoder is tried on the port
    // of the previous run.
    CierraDispositivos();
    AjustaPuertoComunica(*cfg, puertoEncoder);
    // The serial encoder's port, into the serial-port control that holds it (the library's
    // hidden host window); the line is not opened here.
    AnotaPuertoMSR100(a.PuertoComunica);
    AjustaRestoCfg(*cfg);
    cfg->Close();

    AjustaClaveLector();
    CalculaClavesHotel();
    AjustaBloqueCerradura();
    ClavesTarjetaNueva();
    ClavesSegunVersion();
    CargaConfigSectores();
    a.NumAreasComunesC = Cuenta_Areas_C();
    a.NumAreasComunesL = Cuenta_Areas_L();
  } catch (...) {
    // The database engines here hold no idle read locks to release after a failure.
    const RtError e = CapturaError();
    GrabaError(QStringLiteral("TarjetaUsuario"), e, QString());
    a.EstadoInicio = 27;
    a.BloqueoInicio = !leyendoAjustes && EsBloqueoBD(e.Numero);
    a.MotivoInicio = a.BloqueoInicio ? e.Descripcion : MotivoInicioDe(e);
    // The settings files (cfg.xml and the secrets.xml it reads, or secrets.xml read later).
    a.FalloFicheroAjustes = leyendoAjustes || e.Origen == QLatin1String("Secreto");
    // LANG.GLF missing or unusable stays so until a person puts a good one back.
    a.FalloSinRemedio = a.FalloFicheroAjustes || leyendoIdiomas;
  }
}
