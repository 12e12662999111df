/*
 * Builds a demo site on the chosen engine, loads its settings into the program's global state and
 * undoes that state afterwards. PruebaBD makes one such site for each test, so tests share no rows
 * or settings. Carga depends on its order: the settings file comes before the database, and the
 * cfg row before the adjustments that take it.
 */
#include "tests/lockdb/SitioBD.h"

#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgFichero.h"
#include "lockdb/Idiomas.h"
#include "lockdb/PisosAscensores.h"
#include "lockdb/SitioDemo.h"
#include "lockdb/ZR_DB.h"
#include "shared/FechaHora.h"
#include "shared/RtError.h"

SitioBD::SitioBD(MotorBD m) : motor(m) {
  ReiniciaAjustes();
  ReiniciaAjustesFecha();
  BaseDemoMySQL mysql;
  if (motor == MotorBD::MariaDB) {
    mariadb = std::make_unique<BaseMariaDBPrueba>();
    const ServidorMariaDB& s = mariadb->Servidor();
    mysql = BaseDemoMySQL{s.host, s.puerto, s.usuario, s.password, mariadb->Nombre()};
  }
  CreaSitioDemo(sitio.Carpeta(), mysql);
}

// This body runs before the members are destroyed, so the database is closed while the site folder
// and the MariaDB database still exist.
SitioBD::~SitioBD() {
  CierraBD();
  CierraTablasIdiomas();
  CierraBDIdiomas();
  FijaAccionConexionPerdida({});
  FijaSalidaInmediata({});
  FijaModoLibreria(false);
  ReiniciaAjustes();
  ReiniciaAjustesFecha();
}

void SitioBD::Carga() {
  qint16 encoder = -1;
  qint16 puerto = -1;
  Lee_CFG_XML(encoder, puerto);
  // A failed assertion leaves only Carga; as it is fatal and raised within SetUp, the test body is
  // then not run.
  ASSERT_TRUE(Abre_BD_Hotel_Mdb_MYSQL(false)) << BaseDatos()->UltimoErrorDescription().toStdString();
  Recordset cfg = BaseDatosActual().OpenRecordset_Error(QStringLiteral("SELECT * FROM cfg"));
  AjustaIdioma(cfg);
  AbreBDIdiomas();
  AbreTablasIdiomas();
  AjustaTipoGrabador(cfg, encoder);
  AjustaPuertoComunica(cfg, puerto);
  AjustaRestoCfg(cfg);
  AjustaClaveLector();
  AjustaBloqueCerradura();
  Ajustes().NumAreasComunesC = Cuenta_Areas_C();
  Ajustes().NumAreasComunesL = Cuenta_Areas_L();
}

void SitioBD::Ejecuta(const QString& sql, const QVariantList& parametros) {
  try {
    BaseDatosActual().Execute_Error(sql, parametros);
  } catch (const RtError& e) {
    // A failing statement is reported with its text and the test goes on, so callers see no
    // exception.
    ADD_FAILURE() << sql.toStdString() << ": " << e.Numero << ' ' << e.Descripcion.toStdString();
  }
}

void PruebaBD::SetUp() {
  // The skip comes first because building the site already needs the server.
  if (GetParam() == MotorBD::MariaDB) SALTA_SIN_MARIADB();
  sitio_ = std::make_unique<SitioBD>(GetParam());
  sitio_->Carga();
}

void PruebaBD::TearDown() { sitio_.reset(); }

std::string NombreMotor(const ::testing::TestParamInfo<MotorBD>& info) {
  return info.param == MotorBD::SQLite ? "SQLite" : "MariaDB";
}
