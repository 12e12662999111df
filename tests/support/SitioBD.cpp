/*
 * Builds the demo site in a temporary folder, with a MariaDB database of its own when that engine
 * is asked for, and works on it through the application's process-wide settings and connections.
 * Carga must come before Ejecuta and RechazaFilasNuevas, which use the database it opens. As that
 * state is shared, sites must follow one another, not overlap.
 */
#include "tests/support/SitioBD.h"

#include "issuing/OperacionTarjeta.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/Idiomas.h"
#include "lockdb/SitioDemo.h"
#include "lockdb/ZR_DB.h"
#include "pmslink/api/InicializaAplicacion.h"
#include "shared/EstadoPrograma.h"
#include "shared/FechaHora.h"
#include "shared/RtError.h"

#include <QDir>

SitioBD::SitioBD(MotorBD m) : motor(m), carpetaActual_(QDir::currentPath()) {
  ReiniciaOperacionTarjeta();
  ReiniciaAjustes();
  ReiniciaAjustesFecha();
  // Stays at its defaults for SQLite.
  BaseDemoMySQL mysql;
  if (motor == MotorBD::MariaDB) {
    mariadb = std::make_unique<BaseMariaDBPrueba>();
    const ServidorMariaDB& s = mariadb->Servidor();
    mysql = BaseDemoMySQL{s.host, s.puerto, s.usuario, s.password, mariadb->Nombre()};
  }
  CreaSitioDemo(sitio.Carpeta(), mysql);
}

SitioBD::~SitioBD() {
  // Runs before the members are destroyed, so the connections are closed while the folder and the
  // MariaDB object still exist.
  CierraSitio();
  // The initialisation works in the site's folder, which goes away with it.
  QDir::setCurrent(carpetaActual_);
}

void CierraSitio() {
  CierraBD();
  CierraTablasIdiomas();
  CierraBDIdiomas();
  // Empty functions take out the hooks, which could otherwise refer to objects of a finished test.
  FijaAccionConexionPerdida({});
  FijaSalidaInmediata({});
  FijaModoLibreria(false);
  ReiniciaAjustes();
  ReiniciaAjustesFecha();
  ReiniciaOperacionTarjeta();
}

void SitioBD::Carga() {
  InicializaAplicacion();
  const EstadoPrograma& e = Estado();
  // A fatal failure returns from Carga alone; the caller goes on.
  ASSERT_EQ(Ajustes().EstadoInicio, 0) << e.ErrorUltimoProcedimiento.toStdString() << ": " << e.ErrorUltimoNumero.toStdString()
                                       << ' ' << e.ErrorUltimoTexto.toStdString();
}

void SitioBD::Ejecuta(const QString& sql, const QVariantList& parametros) {
  try {
    BaseDatosActual().Execute_Error(sql, parametros);
  } catch (const RtError& e) {
    ADD_FAILURE() << sql.toStdString() << ": " << e.Numero << ' ' << e.Descripcion.toStdString();
  }
}

void SitioBD::RechazaFilasNuevas(const QString& tabla) {
  // One trigger name per table, so a second call for the same table fails the test. Updates of
  // existing rows still pass.
  const QString nombre = QStringLiteral("rechaza_") + tabla;
  Ejecuta(motor == MotorBD::SQLite
              ? QStringLiteral("create trigger %1 before insert on %2 begin select raise(abort, 'refused by the test'); end")
                    .arg(nombre, tabla)
              : QStringLiteral("create trigger %1 before insert on %2 for each row "
                               "signal sqlstate '45000' set message_text = 'refused by the test'")
                    .arg(nombre, tabla));
}

void PruebaBD::SetUp() {
  // Comes before the site is built, because the constructor asks for the server's details.
  if (GetParam() == MotorBD::MariaDB) SALTA_SIN_MARIADB();
  sitio_ = std::make_unique<SitioBD>(GetParam());
  sitio_->Carga();
}

void PruebaBD::TearDown() { sitio_.reset(); }

// gtest builds test names from this, so the names must be distinct and free of spaces and
// punctuation.
std::string NombreMotor(const ::testing::TestParamInfo<MotorBD>& info) {
  return info.param == MotorBD::SQLite ? "SQLite" : "MariaDB";
}

void PrintTo(MotorBD motor, std::ostream* os) { *os << (motor == MotorBD::SQLite ? "SQLite" : "MariaDB"); }
