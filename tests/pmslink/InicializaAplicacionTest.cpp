#include "pmslink/api/InicializaAplicacion.h"

#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/Idiomas.h"
#include "lockdb/SitioDemo.h"
#include "lockdb/ZR_DB.h"
#include "shared/CLocaleInfo.h"
#include "shared/CfgXml.h"
#include "shared/EstadoPrograma.h"
#include "shared/FechaHora.h"
#include "shared/RtError.h"
#include "shared/Secretos.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/ImprimeQt.h"
#include "tests/support/SitioBD.h"
#include "tests/support/SitioPrueba.h"

#include <QDir>
#include <QFile>

#include <memory>

#include <gtest/gtest.h>

namespace {

// The demo site in a temporary program folder, on the engine of the test's parameter; the
// tests run the initialisation themselves.
class Inicializacion : public ::testing::TestWithParam<MotorBD> {
 protected:
  void SetUp() override {
    if (GetParam() == MotorBD::MariaDB) SALTA_SIN_MARIADB();
    demo_ = std::make_unique<SitioBD>(GetParam());
  }
  void TearDown() override { demo_.reset(); }

  // Runs the initialisation and hands back its status.
  qint16 Inicializa() {
    InicializaAplicacion();
    return Ajustes().EstadoInicio;
  }
  // A statement on the site's database, through the database object the last run opened.
  void Ejecuta(const QString& sql, const QVariantList& parametros = {}) {
    ASSERT_NE(BaseDatos(), nullptr);
    demo_->Ejecuta(sql, parametros);
  }
  void EscribeCfgXml(const QString& clave, const QString& valor) {
    DocumentoXml doc;
    ASSERT_TRUE(CfgXml_Cargar(doc, Sitio().Ruta(QStringLiteral("cfg.xml"))));
    CfgXml_Escribir(doc, clave, valor);
    CfgXml_Guardar(doc, Sitio().Ruta(QStringLiteral("cfg.xml")));
  }
  SitioPrueba& Sitio() { return demo_->sitio; }

 private:
  std::unique_ptr<SitioBD> demo_;
};

TEST_P(Inicializacion, ElSitioDemoQuedaListo) {
  EstadoPrograma& e = Estado();
  e.UsuarioActual = QStringLiteral("IFC_PC1");
  e.TiempoAgotado = true;
  e.Cancelado = true;
  QDir::setCurrent(QDir::tempPath());

  ASSERT_EQ(Inicializa(), 0) << e.ErrorUltimoProcedimiento.toStdString() << ' ' << e.ErrorUltimoTexto.toStdString();
  const AjustesSitio& a = Ajustes();
  EXPECT_EQ(QDir::current().canonicalPath(), QDir(Sitio().Carpeta()).canonicalPath());
  EXPECT_EQ(e.UsuarioActual, QStringLiteral("IFC"));
  EXPECT_FALSE(e.TiempoAgotado);
  EXPECT_FALSE(e.Cancelado);
  const CLocaleInfo locale;
  EXPECT_EQ(a.FormatoFecha, locale.ShortDateFormat());
  EXPECT_EQ(AjustesFechas().SeparadorFecha, locale.LocaleInfo(CLocaleInfo::SDATE));
  EXPECT_EQ(AjustesFechas().SeparadorHora, locale.LocaleInfo(CLocaleInfo::STIME));
  EXPECT_EQ(ModoMySQL(), GetParam() == MotorBD::MariaDB);

  EXPECT_EQ(a.Idioma, QStringLiteral("ingles"));
  EXPECT_NE(TextoIdioma(1003), QStringLiteral("NO TEXT!!"));
  EXPECT_EQ(a.TipoGrabador, 16);  // Encoder1 of the demo's cfg.xml
  EXPECT_EQ(a.PuertoComunica, 0);
  EXPECT_EQ(a.PuertoSocket, 5071);
  EXPECT_EQ(a.HabitacionLong, 4);
  EXPECT_EQ(a.MascaraHabitacion, QStringLiteral("0000"));
  EXPECT_EQ(a.CodigoHotel, QStringLiteral("1234"));
  EXPECT_EQ(a.AppNombre, QStringLiteral("HABITALIS"));
  EXPECT_EQ(a.OldPIN, QStringLiteral(" "));
  EXPECT_EQ(a.SectorCerradura, 1);
  EXPECT_EQ(a.BloqueCerradura, 0);
  EXPECT_EQ(a.ClaveLector, Secreto(QStringLiteral("ClaveLector2")));
  EXPECT_EQ(a.NumAreasComunesC, 3);  // the staff office is private
  EXPECT_EQ(a.NumAreasComunesL, 2);

  // A second run with the configuration unchanged leaves the same settings.
  const AjustesSitio antes = a;
  ASSERT_EQ(Inicializa(), 0);
  EXPECT_EQ(a.PuertoSocket, antes.PuertoSocket);
  EXPECT_EQ(a.ClaveLector, antes.ClaveLector);
  EXPECT_EQ(a.NumAreasComunesC, antes.NumAreasComunesC);
  EXPECT_EQ(a.FicheroBD, antes.FicheroBD);
}

// Every run reads the settings file and the row afresh: the settings file's encoder type
// and port win over the row's columns; -1 there leaves them to the row.
TEST_P(Inicializacion, CadaVezLeeLaConfiguracionComoEsta) {
  struct Caso {
    const char* nombre;
    const char* encoder1;
    const char* puerto1;
    const char* cambioFila;
    qint32 tipoGrabador;
    qint16 puertoComunica;
    const char* claveLector;
    quint8 bloqueCerradura;
  } casos[] = {
      {"EncoderDelFicheroGana", "17", "-1", "UPDATE cfg SET reader = 10", 17, 0, "ClaveLector2", 0},
      {"SinEncoderEnFicheroCuentaLaFila", "-1", "-1", "UPDATE cfg SET reader = 10", 10, 0, "ClaveLector2", 0},
      {"ReaderNuloEsCero", "-1", "-1", "UPDATE cfg SET reader = NULL", 0, 0, "ClaveLector2", 0},
      {"ComunicaNuloEsCero", "-1", "-1", "UPDATE cfg SET comunica = NULL", 16, 0, "ClaveLector2", 0},
      {"PuertoDeLaFila", "-1", "-1", "UPDATE cfg SET comunica = 3", 16, 3, "ClaveLector2", 0},
      {"PuertoDelFicheroGana", "-1", "5", "UPDATE cfg SET comunica = 3", 16, 5, "ClaveLector2", 0},
      {"Dispositivo5TomaLaPrimeraClave", "-1", "-1", "UPDATE cfg SET dispositivo = 5", 16, 0, "ClaveLector1", 0},
      {"SectorCeroDaBloqueUno", "-1", "-1", "UPDATE cfg SET sectorcerradura = 0", 16, 0, "ClaveLector2", 1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    ASSERT_EQ(Inicializa(), 0);
    Ejecuta(QStringLiteral("UPDATE cfg SET reader = 16, comunica = 0, dispositivo = 0, sectorcerradura = 1"));
    Ejecuta(QString::fromLatin1(c.cambioFila));
    EscribeCfgXml(QStringLiteral("Encoder1"), QString::fromLatin1(c.encoder1));
    EscribeCfgXml(QStringLiteral("EncoderPort1"), QString::fromLatin1(c.puerto1));
    ASSERT_EQ(Inicializa(), 0) << Estado().ErrorUltimoTexto.toStdString();
    EXPECT_EQ(Ajustes().TipoGrabador, c.tipoGrabador);
    EXPECT_EQ(Ajustes().PuertoComunica, c.puertoComunica);
    EXPECT_EQ(Ajustes().ClaveLector, Secreto(QString::fromLatin1(c.claveLector)));
    EXPECT_EQ(Ajustes().BloqueCerradura, c.bloqueCerradura);
  }
}

// A failing run stops at its step with status 27, logged under "TarjetaUsuario": the
// settings it took before the step keep their new values, the later ones their old values.
TEST_P(Inicializacion, UnFalloParaEnSuPaso) {
  ASSERT_EQ(Inicializa(), 0);
  Ejecuta(QStringLiteral("UPDATE cfg SET puerto_socket = NULL, codigoh = '9876'"));
  AjustesSitio& a = Ajustes();
  a.SectorAscensor = 77;
  a.QuiltaGrupos = false;
  ASSERT_EQ(Inicializa(), 27);
  EXPECT_EQ(Estado().ErrorUltimoProcedimiento, QStringLiteral("TarjetaUsuario"));
  EXPECT_EQ(a.CodigoHotel, QStringLiteral("9876"));  // before puerto_socket
  EXPECT_EQ(a.SectorAscensor, 77);                   // after it
  EXPECT_FALSE(a.QuiltaGrupos);

  Ejecuta(QStringLiteral("DELETE FROM cfg"));
  a.Idioma = QStringLiteral("previo");
  ASSERT_EQ(Inicializa(), 27);
  EXPECT_EQ(a.Idioma, QStringLiteral("previo"));  // no column of the row was read
}

// A whole-number column of the settings row that holds a fraction stops the run as a text
// does, naming the column and the value, whatever type the engine keeps it in (SQLite
// stores a REAL; a MariaDB column may be DOUBLE, DECIMAL or text); no fraction is rounded
// away. A DECIMAL with nothing after its point holds a whole number and is taken.
TEST_P(Inicializacion, UnaColumnaEnteraConFraccionParaElInicio) {
  const struct {
    const char* nombre;
    const char* columna;
    const char* tipoMariaDB;  // what the column is made on MariaDB; SQLite keeps what it is given
    const char* valor;        // as the statement writes it
    const char* citado;       // as the refusal quotes it; null when it is taken
    const char* demo;         // the demo's value, put back after the row
  } casos[] = {
      {"PuertoConMedio", "puerto_socket", "DOUBLE", "24401.5", "24401.5", "5071"},
      {"PuertoDecimal", "puerto_socket", "DECIMAL(9,1)", "24401.5", "24401.5", "5071"},
      {"PuertoDeTexto", "puerto_socket", "VARCHAR(20)", "'24401.5'", "24401.5", "5071"},
      {"LongitudDeHabitacion", "habitacionlong", "DOUBLE", "4.5", "4.5", "4"},
      {"SectorCerradura", "sectorcerradura", "DOUBLE", "1.25", "1.25", "1"},
      {"SectorAscensor", "sectorascensor", "DOUBLE", "3.75", "3.75", "3"},
      {"DecimalSinFraccion", "puerto_socket", "DECIMAL(9,1)", "24401.0", nullptr, "5071"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    ASSERT_EQ(Inicializa(), 0) << Ajustes().MotivoInicio.toStdString();
    const QString columna = QLatin1String(c.columna);
    if (GetParam() == MotorBD::MariaDB)
      Ejecuta(QStringLiteral("ALTER TABLE cfg MODIFY %1 %2").arg(columna, QLatin1String(c.tipoMariaDB)));
    Ejecuta(QStringLiteral("UPDATE cfg SET %1 = %2").arg(columna, QLatin1String(c.valor)));
    if (c.citado == nullptr) {
      EXPECT_EQ(Inicializa(), 0) << Ajustes().MotivoInicio.toStdString();
      EXPECT_EQ(Ajustes().PuertoSocket, 24401);
    } else {
      EXPECT_EQ(Inicializa(), 27);
      EXPECT_EQ(Ajustes().MotivoInicio,
                QStringLiteral("%1: column %2 of the settings row holds '%3', not a whole number (Type mismatch)")
                    .arg(LugarBD(), columna, QLatin1String(c.citado)));
    }
    Ejecuta(QStringLiteral("UPDATE cfg SET %1 = %2").arg(columna, QLatin1String(c.demo)));
  }
}

INSTANTIATE_TEST_SUITE_P(Motores, Inicializacion, ::testing::Values(MotorBD::SQLite, MotorBD::MariaDB), NombreMotor);

// A database that does not open leaves status 27 and every setting of the row as it was.
class InicializacionSinBase : public Inicializacion {};

TEST_P(InicializacionSinBase, ServidorInalcanzable) {
  EscribeCfgXml(QStringLiteral("DBmode"), QStringLiteral("1"));
  EscribeCfgXml(QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
  EscribeCfgXml(QStringLiteral("Port"), QString::number(PuertoLibre()));
  Ajustes().PuertoSocket = 4242;
  ASSERT_EQ(Inicializa(), 27);
  EXPECT_EQ(Ajustes().PuertoSocket, 4242);
  EXPECT_TRUE(ModoMySQL());  // the settings file was read
}

TEST_P(InicializacionSinBase, FicheroQueFaltaLoDiceYTermina) {
  QStringList mensajes;
  FijaSalidaInmediata([&](const QString& mensaje) { mensajes << mensaje; });
  ASSERT_TRUE(QFile::remove(Sitio().Ruta(QStringLiteral("hotel.mdb"))));
  ASSERT_EQ(Inicializa(), 27);
  EXPECT_EQ(mensajes, QStringList{QStringLiteral("Database not found: ") + Sitio().Ruta(QStringLiteral("hotel.mdb"))});
}

INSTANTIATE_TEST_SUITE_P(Fichero, InicializacionSinBase, ::testing::Values(MotorBD::SQLite), NombreMotor);

}  // namespace
