#pragma once

#include "encoderservice/TareaQuilta.h"
#include "issuing/CamposTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "tests/support/SitioEmision.h"

#include <QString>

#include <utility>
#include <vector>

// Card fields by slot number.
using Slots = std::vector<std::pair<int, QString>>;

// The demo site with the encoder service's company already known (so its set-up does not
// run); Genera builds the task of the card fields given and returns its text.
class PruebaTarea : public PruebaEmision {
 protected:
  void SetUp() override {
    PruebaEmision::SetUp();
    if (IsSkipped()) return;
    Empresa() = {255, 1234};
  }
  void TearDown() override {
    Empresa() = {};
    LimpiaParametros();
    PruebaEmision::TearDown();
  }
  QString Genera(int version, const Slots& campos) {
    Ajustes().VersionQTL = static_cast<qint16>(version);
    LimpiaParametros();
    for (const auto& [i, v] : campos) CamposTarjeta[i] = v;
    GeneraTareaQuilta_();
    return TextoTareaQuilta();
  }
};
