#pragma once

#include <QtGlobal>
#include <QString>
#include <QVariant>

#include <optional>

#include <gtest/gtest.h>

// The MariaDB server that scripts/test starts for the tests (environment HAB_MYSQL_HOST,
// _PORT, _USER, _PASSWORD, _SOCKET), and a database of its own for each test.
struct ServidorMariaDB {
  QString host;
  QString puerto;
  QString usuario;
  QString password;
  QString socket;
};

// The configured server, or nothing when HAB_MYSQL_HOST is unset.
std::optional<ServidorMariaDB> ServidorMariaDBPrueba();
// Whether the run requires the server (HAB_REQUIRE_MARIADB set): tests then fail instead
// of skipping when it is missing.
bool MariaDBObligatoria();

// In a test body or SetUp: skips the test when no server is configured, or fails it when
// the run requires one.
#define SALTA_SIN_MARIADB()                                                              \
  do {                                                                                   \
    if (!ServidorMariaDBPrueba()) {                                                      \
      if (MariaDBObligatoria()) FAIL() << "HAB_REQUIRE_MARIADB is set but HAB_MYSQL_HOST is not"; \
      GTEST_SKIP() << "no MariaDB server (HAB_MYSQL_HOST unset)";                        \
    }                                                                                    \
  } while (0)

// A uniquely named database on the test server, dropped when the object ends. Nothing is
// created until Crea (the demo generator creates it itself).
class BaseMariaDBPrueba {
 public:
  BaseMariaDBPrueba();
  ~BaseMariaDBPrueba();
  Q_DISABLE_COPY_MOVE(BaseMariaDBPrueba)

  QString Nombre() const { return nombre_; }
  const ServidorMariaDB& Servidor() const { return servidor_; }

  // Creates the (empty) database.
  void Crea();
  // Runs a statement on the database as the test account; false on failure.
  bool Ejecuta(const QString& sql);
  // The first column of the first row a query gives (tables named with their database),
  // read as the test account; invalid when the query fails or gives no row.
  QVariant Valor(const QString& sql);
  // Ends every other connection to the database (the server "goes away" for them).
  void CortaConexiones();

 private:
  QString Conexion();

  ServidorMariaDB servidor_;
  QString nombre_;
  QString conexion_;
};
