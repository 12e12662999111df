#pragma once

#include "tests/support/SitioEmision.h"
#include "tools/servicioquilta/ServicioQuiltaPrueba.h"

#include <memory>

// The demo site switched to the encoder service (sistemaquilta on, the service at a
// stand-in on loopback with a 2-second time-out), with the service channel installed.
class SitioServicio : public PruebaEmision {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Switches the service generation (the settings row's versionqtl) and reloads.
  void FijaVersion(int version);
  // The company as an earlier run left it: codes 255/1234, pushed to the service.
  void EmpresaConfigurada();
  // Sets a key of cfg.xml and reloads.
  void FijaCfgXml(const QString& clave, const QString& valor);
  ServicioQuiltaPrueba& Servicio() { return *servicio_; }

 private:
  std::unique_ptr<ServicioQuiltaPrueba> servicio_;
};
