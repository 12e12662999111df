#pragma once

#include "lockdb/EsquemaBD.h"
#include "tests/support/MariaDBPrueba.h"
#include "tests/support/SitioPrueba.h"

#include <QString>
#include <QVariant>

#include <memory>

#include <gtest/gtest.h>

// The demo site in a temporary program folder, on either engine, loaded by the
// application initialisation as every card operation loads it.
class SitioBD {
 public:
  explicit SitioBD(MotorBD motor);
  ~SitioBD();

  // The application initialisation: settings file, database, cfg row, languages, encoder
  // step, keys and card layout; a failure fails the test.
  void Carga();
  // A statement on the site's database, through BaseDatos; fails the test on error.
  void Ejecuta(const QString& sql, const QVariantList& parametros = {});
  // From now on the engine itself refuses every new row of the table (a trigger): a
  // write that fails in the middle of a transaction, on either engine.
  void RechazaFilasNuevas(const QString& tabla);

  MotorBD motor;
  SitioPrueba sitio;
  std::unique_ptr<BaseMariaDBPrueba> mariadb;

 private:
  QString carpetaActual_;
};

// Puts back what an application initialisation leaves behind: the lock and translation
// databases closed, the site and date settings, the keys and the database hooks as at
// the start of a process.
void CierraSitio();

// A test run once on each engine; MariaDB cases skip when no server is configured.
class PruebaBD : public ::testing::TestWithParam<MotorBD> {
 protected:
  void SetUp() override;
  void TearDown() override;
  SitioBD& Sitio() { return *sitio_; }
  void Ejecuta(const QString& sql, const QVariantList& parametros = {}) { sitio_->Ejecuta(sql, parametros); }

 private:
  std::unique_ptr<SitioBD> sitio_;
};

std::string NombreMotor(const ::testing::TestParamInfo<MotorBD>& info);
// An engine by its name in gtest's messages.
void PrintTo(MotorBD motor, std::ostream* os);

#define EN_AMBOS_MOTORES(Suite) \
  INSTANTIATE_TEST_SUITE_P(Motores, Suite, ::testing::Values(MotorBD::SQLite, MotorBD::MariaDB), NombreMotor)
