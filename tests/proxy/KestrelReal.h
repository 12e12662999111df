#pragma once

// The fixture of the end-to-end tests: the real Kestrel offscreen in a temporary folder, a
// PMS test client, and scripted workstations on 127.0.0.2 and 127.0.0.3 sharing the
// workstation port.

#include "platform/Espera.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/ProgramaKestrel.h"
#include "tests/support/PuestoKestrel.h"

#include <gtest/gtest.h>

#include <memory>

inline const QHostAddress kA(QStringLiteral("127.0.0.2"));
inline const QHostAddress kB(QStringLiteral("127.0.0.3"));

class KestrelReal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kestrel.Prepara()) GTEST_SKIP() << kestrel.Error().toStdString();
    puertoGrb = PuertoLibreEn({kA, kB});
    puertoPMS = PuertoLibre();
    ASSERT_NE(puertoGrb, 0);
  }
  QString Config(const QString& extra) const {
    return QStringLiteral("<PrtSrv server=\"\" port=\"%1\"/><PrtGrb port=\"%2\"/><NivDbg Scr=\"9\" Fch=\"9\"/>"
                          "<DbgPath path=\"log\"/><Autostart value=\"S\"/>")
               .arg(puertoPMS)
               .arg(puertoGrb) +
           extra;
  }
  void Arranca(const QString& extra = {}) {
    kestrel.EscribeConfig(Config(extra));
    ASSERT_TRUE(kestrel.Arranca());
    ASSERT_TRUE(kestrel.EsperaEnLog(QStringLiteral("Server: Server listening at"))) << kestrel.Salida().toStdString();
  }
  std::unique_ptr<ClientePMS> Conecta() {
    auto c = std::make_unique<ClientePMS>();
    EXPECT_TRUE(c->Conecta(puertoPMS));
    EXPECT_TRUE(kestrel.EsperaEnLog(QStringLiteral("Server: Connection in use")));
    return c;
  }
  // Nothing more arrives within the time.
  static bool NadaMas(ClientePMS& c, int ms = 600) {
    const auto antes = c.Recibidos().size();
    EsperaConEventos(ms);
    return c.Recibidos().size() == antes;
  }

  ProgramaKestrel kestrel;
  quint16 puertoGrb = 0;
  quint16 puertoPMS = 0;
};
