#pragma once

#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/Idiomas.h"
#include "lockdb/Recordset.h"
#include "lockdb/SitioDemo.h"
#include "lockdb/ZR_DB.h"
#include "tests/support/SitioPrueba.h"

#include <gtest/gtest.h>

// The demo site in a temporary program folder, its lock database (SQLite) open and its
// settings row taken into the site settings, as the start-up leaves them.
class SitioDemoAbierto {
 public:
  SitioDemoAbierto() {
    ReiniciaAjustes();
    CreaSitioDemo(sitio_.Carpeta());
    Ajustes().CarpetaBD = sitio_.Carpeta() + u'/';
    Ajustes().FicheroBD = Ajustes().CarpetaBD + QStringLiteral("hotel.mdb");
    FijaModoMySQL(false);
    if (!Abre_BD_Hotel_Mdb_MYSQL()) throw std::runtime_error("demo database did not open");
    RecargaCfg();
    AbreBDIdiomas();
    AbreTablasIdiomas();
  }
  ~SitioDemoAbierto() {
    CierraTablasIdiomas();
    CierraBDIdiomas();
    CierraBD();
    ReiniciaAjustes();
  }
  SitioDemoAbierto(const SitioDemoAbierto&) = delete;
  SitioDemoAbierto& operator=(const SitioDemoAbierto&) = delete;

  // Takes the settings row into the site settings again (after a test changed it).
  static void RecargaCfg() {
    auto cfg = BaseDatosActual().OpenRecordset(QStringLiteral("SELECT * FROM cfg"));
    AjustaIdioma(*cfg);
    AjustaTipoGrabador(*cfg, -1);
    AjustaRestoCfg(*cfg);
    AjustaClaveLector();
  }

  static void Ejecuta(const QString& sql, const QVariantList& parametros = {}) {
    BaseDatosActual().Execute(sql, parametros);
  }

  SitioPrueba& Sitio() { return sitio_; }

 private:
  SitioPrueba sitio_;
};
