#pragma once

#include "tests/cloudclient/ServidorHttpsPrueba.h"
#include "tests/support/SitioPrueba.h"

#include <QString>

#include <gtest/gtest.h>

// A site whose cloud settings point at the test HTTPS server: the platform at its root,
// the vendor cloud under /vendedor on the same server, the credentials below stored
// scrambled in cfg and cfg.xml as an installation keeps them, and the server's
// certificate trusted through the test-only CA setting.
class PruebaNube : public ::testing::Test {
 protected:
  static inline const QString kClientId = QStringLiteral("id de prueba/1");
  static inline const QString kClientSecret = QStringLiteral("s3cr&t=\u00f1");
  static inline const QString kClientIdVendedor = QStringLiteral("vendedor.7");
  // The same, form-encoded as the platform receives them.
  static inline const QByteArray kUsuario = "clientId=id+de+prueba%2F1&clientSecret=s3cr%26t%3D%F1";
  static inline const QByteArray kCliente = "clientId=id+de+prueba%2F1";
  static inline const QByteArray kVendedor = "clientId=vendedor%2E7";

  void SetUp() override;
  void TearDown() override;
  // Points the settings at another root (a closed port, say).
  void FijaRaiz(const QString& raiz);

  SitioPrueba sitio;
  ServidorHttpsPrueba servidor;
};
