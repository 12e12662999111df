// The encoder service end to end on the demo site: a guest request builds the task, the
// stand-in service receives and answers it, and the request reports what the service said.

#include "encoders/ClavesTarjeta.h"
#include "encoders/ImagenTarjeta.h"
#include "encoderservice/EmpresaQuilta.h"
#include "encoderservice/TareaEncoderServicio.h"
#include "encoderservice/TareaQuilta.h"
#include "issuing/CamposTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/Idiomas.h"
#include "shared/CadenaHex.h"
#include "shared/EstadoPrograma.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "tests/support/ClientePMS.h"
#include "tests/encoderservice/SitioServicio.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Regla = ServicioQuiltaPrueba::Regla;

QString Cfg(SitioEmision& s, const char* columna) {
  return s.Valor(QStringLiteral("SELECT %1 FROM cfg_quilta WHERE codigo = 1").arg(QLatin1String(columna))).toString();
}

using CanalServicioTest = SitioServicio;

// A fresh site of the newest generation: the first request pushes the company into the
// service's key table and runs the integrity task, and its own guest task still goes out
// whole afterwards (the set-up no longer takes over the request's fields and document).
TEST_P(CanalServicioTest, FirstRequestOnAFreshSiteSetsUpTheCompanyAndIsIssued) {
  FijaVersion(2);
  Regla integridad;
  integridad.contiene = QStringLiteral("action=\"integrity\"");
  integridad.accion.respuesta = QStringLiteral("<quilta><task error=\"FC:000\" nrecords=\"1\" key=\"INTEG42\"/></quilta>");
  Servicio().AnadeRegla(integridad);

  PeticionHuesped p;
  EXPECT_EQ(p.Emite(), 0) << p.resultado.texto.toStdString();
  const QStringList tareas = Servicio().Tareas();
  ASSERT_EQ(tareas.size(), 2) << tareas.join(u'\n').toStdString();
  EXPECT_TRUE(tareas[0].contains(QLatin1String("action=\"integrity\"")));
  const QString opcionesEnviadas = ObtenerAtributoXML(tareas[0], QStringLiteral("key"));
  EXPECT_EQ(opcionesEnviadas.size(), 64);
  EXPECT_TRUE(tareas[1].contains(QLatin1String("function=\"access\" action=\"use\""))) << tareas[1].toStdString();
  EXPECT_TRUE(tareas[1].contains(QLatin1String("<uso coddsp=\"1\""))) << tareas[1].toStdString();

  SitioEmision& s = Sitio();
  EXPECT_EQ(Cfg(s, "actualizado_core"), u"1");
  EXPECT_EQ(Cfg(s, "codemp2"), u"1234");
  EXPECT_EQ(Cfg(s, "sectormifare"), u"FFFDFFFFFF");
  for (const char* clave : {"mifarea", "mifareaw", "mifareb", "mifarebw", "nfcb"})
    EXPECT_EQ(Cfg(s, clave).size(), 12) << clave;
  EXPECT_EQ(Cfg(s, "passwdc").size(), 40);
  EXPECT_EQ(s.Valor(QStringLiteral("SELECT opciones FROM qtv2_tblempresas WHERE empresa = 'EMP001'")).toString(),
            u"INTEG42");
  EXPECT_EQ(s.Valor(QStringLiteral("SELECT mifare1 FROM qtv2_tblempresas WHERE empresa = 'EMP001'")).toString(),
            Cfg(s, "mifarea"));
  EXPECT_EQ(Empresa().CodEmpresa1, 255);
  EXPECT_EQ(Empresa().CodEmpresa2, 1234);

  // The next request finds the company set up and sends its task only.
  PeticionHuesped otra;
  EXPECT_EQ(otra.Emite(), 0);
  EXPECT_EQ(Servicio().Tareas().size(), 3);
}

// The oldest generation gets the company as a task, then the request's task carries the
// company codes that the set-up loaded.
TEST_P(CanalServicioTest, OldestGenerationSendsTheCompanyAsATask) {
  FijaVersion(0);
  PeticionHuesped p;
  EXPECT_EQ(p.Emite(), 0) << p.resultado.texto.toStdString();
  const QStringList tareas = Servicio().Tareas();
  ASSERT_EQ(tareas.size(), 2);
  EXPECT_TRUE(tareas[0].contains(QLatin1String("funcion=\"empresa\" accion=\"set\" orden=\"1112\"")));
  EXPECT_EQ(ObtenerAtributoXML(tareas[0], QStringLiteral("mifarea")), Cfg(Sitio(), "mifarea"));
  EXPECT_TRUE(tareas[1].contains(QLatin1String("codemp1=\"255\" codemp2=\"1234\""))) << tareas[1].toStdString();
  EXPECT_EQ(Cfg(Sitio(), "actualizado_core"), u"1");
}

// A failed push leaves the row to be pushed again, with the keys it drew.
TEST_P(CanalServicioTest, FailedPushIsRetriedWithTheSameKeys) {
  FijaVersion(0);
  Regla falla;
  falla.contiene = QStringLiteral("accion=\"set\"");
  falla.accion.respuesta = QStringLiteral("<quilta><tarea error=\"FC:044\" registros=\"0\"/></quilta>");
  falla.veces = 1;
  Servicio().AnadeRegla(falla);
  PeticionHuesped p;
  p.Emite();
  EXPECT_EQ(Cfg(Sitio(), "actualizado_core"), u"0");
  const QString clave = Cfg(Sitio(), "mifarea");
  Empresa() = {};
  PeticionHuesped otra;
  EXPECT_EQ(otra.Emite(), 0);
  EXPECT_EQ(Cfg(Sitio(), "actualizado_core"), u"1");
  EXPECT_EQ(Cfg(Sitio(), "mifarea"), clave);
}

// The service's error becomes the request's result text, after the card it stopped.
TEST_P(CanalServicioTest, ServiceErrorIsTheResultText) {
  EmpresaConfigurada();
  FijaVersion(0);
  Regla r;
  r.accion.respuesta = QStringLiteral("<quilta><tarea error=\"FC:074\" registros=\"0\"/></quilta>");
  Servicio().AnadeRegla(r);
  PeticionHuesped p;
  EXPECT_EQ(p.Emite(), 1);
  EXPECT_EQ(Estado().TextoResultadoOperacion, u"Card 1 not written: FC:074 FC_ER_NOCARD");
  EXPECT_EQ(RespuestaQuilta(), r.accion.respuesta);
  // The operation log records only tasks the service accepted.
  EXPECT_EQ(Servicio().Tareas().size(), 1);
}

// Whatever makes the service fail a card (its own error code, silence, a reset, another
// static key, nothing listening), the request answers "not made" as before, and the error
// log gets one line naming the task and what failed.
TEST_P(CanalServicioTest, ServiceFailuresLeaveOneLineWithTheirReason) {
  struct Caso {
    const char* nombre;
    std::function<void(Regla&)> prepara;
    const char* motivo;
  };
  const Caso casos[] = {
      {"service error code",
       [](Regla& r) {
         r.accion.respuesta = QStringLiteral("<quilta><tarea error=\"FC:074\" registros=\"0\"/></quilta>");
       },
       "failed: the service answered FC:074 FC_ER_NOCARD"},
      {"no reply in time", [](Regla& r) { r.accion.silencio = true; }, "failed: no whole reply within 2 s"},
      {"connection reset after the task",
       [](Regla& r) {
         r.contiene = QStringLiteral("<quilta");
         r.accion.cierraAntes = true;
       },
       "failed: the service closed the connection before its reply was whole"},
      {"another static key",
       [this](Regla&) {
         Sitio().Ejecuta(QStringLiteral("UPDATE qtv2_tblempresas SET claveestatica = '0102030405060708090A'"));
         Sitio().Recarga();
       },
       "failed: the reply cannot be read: the service derived another connection key"},
      {"nothing listens",
       [this](Regla&) {
         Sitio().Ejecuta(QStringLiteral("UPDATE cfg SET quiltapuerto = ?"), {PuertoLibre()});
         Sitio().Recarga();
       },
       "failed: no connection to 127.0.0.1:"},
  };
  Sitio().bd.sitio.PonMarca(QStringLiteral("debug.txt"));
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    EmpresaConfigurada();
    FijaVersion(2);
    Sitio().Ejecuta(QStringLiteral("UPDATE cfg SET quiltapuerto = ?"), {Servicio().Puerto()});
    Sitio().Recarga();
    Regla r;
    c.prepara(r);
    Servicio().QuitaReglas();
    Servicio().AnadeRegla(r);
    QFile::remove(FicheroLog());
    PeticionHuesped p;
    EXPECT_EQ(p.Emite(), 1);
    QFile log(FicheroLog());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QStringList lineas;
    for (const QString& l : QString::fromLatin1(log.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
      if (l.contains(QLatin1String("Encoder service task"))) lineas << l;
    ASSERT_EQ(lineas.size(), 1) << lineas.join(u'\n').toStdString();
    EXPECT_TRUE(lineas[0].contains(QLatin1String(" QuiltaConexion 0  Encoder service task HUESPED to 127.0.0.1:")))
        << lineas[0].toStdString();
    EXPECT_TRUE(lineas[0].contains(QLatin1String(c.motivo))) << lineas[0].toStdString();
  }
}

// "file:": the key goes to a file instead of a card; the service leaves its result file
// in CoreOutPath and the request hands it back un-XOR-ed, and the file is gone.
TEST_P(CanalServicioTest, FileChannelReadsAndDeletesTheResultFile) {
  QTemporaryDir salida;
  FijaCfgXml(QStringLiteral("CoreOutPath"), salida.path());
  EmpresaConfigurada();
  FijaVersion(0);
  const QByteArray contenido("\x01\x02\xF0", 3);
  const QString fichero = salida.filePath(QStringLiteral("G0101.quilta"));
  QObject::connect(&Servicio(), &ServicioQuiltaPrueba::TareaRecibida, [&] {
    QFile f(fichero);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contenido);
  });
  PeticionHuesped p;
  p.StringToWrite = QStringLiteral("file:");
  EXPECT_EQ(p.Emite(), 0) << p.resultado.texto.toStdString();
  const QStringList tareas = Servicio().Tareas();
  ASSERT_EQ(tareas.size(), 1);
  EXPECT_TRUE(tareas[0].contains(QLatin1String("refid=\"file:\" keyseg=\"\" nomfch=\"G0101.quilta\"")));
  // No card was asked for.
  EXPECT_TRUE(Sitio().dialogos.tarjetasPedidas.empty());
  EXPECT_EQ(p.StringToWrite, XorCadenaHex(QStringLiteral("0102F0"), Claves().VarianteClave));
  EXPECT_FALSE(QFile::exists(fichero));
}

EN_AMBOS_MOTORES(CanalServicioTest);

// Task naming, the refused unknown code, and the advice on an overfull master card.
using TareaServicioTest = SitioServicio;

TEST_P(TareaServicioTest, TaskNamesAndVisibility) {
  struct Caso {
    std::vector<std::pair<int, const char*>> campos;
    const char* nombre;
    bool visible;
    bool espera;
  } casos[] = {
      {{{8, "01_EMAIL"}}, "HUESPED", true, true},
      {{{8, "4"}, {27, "False"}}, "MAESTRA", false, true},
      {{{8, "I"}, {1, "1"}, {7, "0"}}, "RESET", false, true},
      {{{8, "I"}, {1, "2"}, {7, "1"}}, "RESET_VIEJA", true, true},
      {{{8, "24"}}, "INICIALIZADORA", true, true},
      {{{8, "8"}, {22, "False"}}, "HORARIA", false, true},
      {{{8, "CREAFICH_VALIDACION"}}, "CREAFICH_VALIDACION", false, false},
      {{{8, "xNUEVO_GRAB_T"}}, "xNUEVO_GRAB_T", true, false},
      {{{8, "7"}}, "AUDITORIA", true, false},
      {{{8, "LEE_TARJETA"}}, "LEE_TARJETA", true, false},
      {{{8, "what"}}, "", true, false},
  };
  for (const Caso& c : casos) {
    LimpiaParametros();
    for (const auto& [i, v] : c.campos) CamposTarjeta[i] = QLatin1String(v);
    const TareaServicio t = NombraTareaServicio();
    EXPECT_EQ(t.nombre, QLatin1String(c.nombre)) << c.campos[0].second;
    EXPECT_EQ(t.visible, c.visible) << c.nombre;
    EXPECT_EQ(t.esperaTarjeta, c.espera) << c.nombre;
  }
  LimpiaParametros();
  CamposTarjeta[8] = QStringLiteral("24");
  NombraTareaServicio();
  EXPECT_EQ(CamposTarjeta[3], u"True");
  CamposTarjeta[8] = QStringLiteral("4");
  CamposTarjeta[27] = QStringLiteral("maybe");
  EXPECT_THROW(NombraTareaServicio(), RtError);
}

TEST_P(TareaServicioTest, UnknownCodeIsRefusedWithoutSending) {
  RespuestaQuilta() = QStringLiteral("<quilta><tarea funcion=\"x\"/></quilta>");
  LimpiaParametros();
  CamposTarjeta[8] = QStringLiteral("ZZ");
  EXPECT_FALSE(TareaEncoderServicio_(1));
  EXPECT_EQ(Servicio().Conexiones(), 0);
  EXPECT_TRUE(Estado().TextoResultadoOperacion.contains(QLatin1String("ZZ")));
}

TEST_P(TareaServicioTest, OverfullMasterCardGetsTheAdvice) {
  EmpresaConfigurada();
  Regla r;
  r.accion.respuesta = QStringLiteral("<quilta><tarea error=\"FC:076\"/></quilta>");
  Servicio().AnadeRegla(r);
  for (int items23 : {31, 30}) {
    LimpiaParametros();
    CamposTarjeta[8] = QStringLiteral("4");
    CamposTarjeta[27] = QStringLiteral("True");
    CamposTarjeta[20] = QStringList(60, QStringLiteral("1")).join(u' ');
    CamposTarjeta[23] = QStringList(items23, QStringLiteral("1")).join(u' ');
    EXPECT_FALSE(TareaEncoderServicio_(1));
    const QString texto = Estado().TextoResultadoOperacion;
    EXPECT_TRUE(texto.startsWith(QLatin1String("FC:076 FC_ER_BINARY, FILE TOO BIG"))) << texto.toStdString();
    EXPECT_EQ(texto.contains(QLatin1String("\r\n\r\n")), items23 == 31) << items23;
  }
}

// The room of slot 19 names a file inside CoreOutPath only.
TEST_P(TareaServicioTest, ResultFileNameCannotLeaveTheFolder) {
  QTemporaryDir raiz;
  const QString dentro = raiz.filePath(QStringLiteral("salida"));
  QDir().mkpath(dentro);
  FijaCfgXml(QStringLiteral("CoreOutPath"), dentro);
  QFile fuera(raiz.filePath(QStringLiteral("G.quilta")));
  ASSERT_TRUE(fuera.open(QIODevice::WriteOnly));
  fuera.write("secret");
  fuera.close();
  for (const QString& habitacion : {QStringLiteral("/../"), QStringLiteral("../"), QStringLiteral("/etc/passwd"),
                                    QStringLiteral("0101\u0000"), QStringLiteral("..\\x"), QString()}) {
    LimpiaParametros();
    CamposTarjeta[19] = habitacion;
    EXPECT_THROW(LeeFicheroResultado_(), RtError) << habitacion.toStdString();
  }
  EXPECT_TRUE(fuera.exists());
  // A file that is missing raises too; nothing is deleted.
  CamposTarjeta[19] = QStringLiteral("0101");
  EXPECT_THROW(LeeFicheroResultado_(), RtError);
}

// The insert-card prompt cancelled: nothing goes to the service.
TEST_P(TareaServicioTest, CancelledCardWaitSendsNothing) {
  EmpresaConfigurada();
  Sitio().dialogos.respuestasAviso = {2};
  LimpiaParametros();
  CamposTarjeta[8] = QStringLiteral("01");
  Estado().MostrarMensajes = QStringLiteral("1");
  Estado().AvisoTarjetaMostrado = false;
  EXPECT_FALSE(TareaEncoderServicio_(1));
  EXPECT_EQ(Sitio().dialogos.tarjetasPedidas.size(), 1u);
  EXPECT_EQ(Servicio().Conexiones(), 0);
}

// Each card task of the service, built and sent through the stand-in service: what the
// service received is the task that was built, and the request reports success the way
// each task name is judged (the battery query and the calibration set-up never succeed).
TEST_P(TareaServicioTest, CardTasksReachTheService) {
  EmpresaConfigurada();
  struct Caso {
    const char* nombre;
    std::vector<std::pair<int, QString>> campos;
    bool exito;
  };
  const std::vector<std::pair<int, QString>> maestra = {
      {8, QStringLiteral("4")},          {2, QStringLiteral("10/05/2024")}, {4, QStringLiteral("14:00")},
      {5, QStringLiteral("12/05/2024")}, {7, QStringLiteral("12:00")},      {9, QStringLiteral("M1")},
      {15, QStringLiteral("0")},         {21, QStringLiteral("False")},     {24, QStringLiteral("False")},
      {26, QStringLiteral("5")},         {27, QStringLiteral("True")}};
  const std::vector<std::pair<int, QString>> inicializadora = {
      {8, QStringLiteral("24")}, {1, QStringLiteral("0101")}, {20, QStringLiteral("5")},
      {21, QStringLiteral("0")}, {22, QStringLiteral("TARJETA")}, {13, QStringLiteral("00")}};
  const std::vector<std::pair<int, QString>> hora = {
      {8, QStringLiteral("8")}, {2, QStringLiteral("05/03/2025")}, {4, QStringLiteral("09:07")}};
  const std::pair<int, std::vector<Caso>> porVersion[] = {
      {0,
       {{"master", maestra, true},
        {"guest security", {{8, QStringLiteral("12")}, {9, QStringLiteral("abc")}}, true},
        {"installation", {{8, QStringLiteral("22")}}, true},
        {"initialiser", inicializadora, true},
        {"owner change", {{8, QStringLiteral("I")}, {1, QStringLiteral("1")}, {7, QStringLiteral("True")}}, true},
        {"date and time", hora, true},
        {"sequence card", {{8, QStringLiteral("SECUENCIAS_CARD")}, {1, QStringLiteral("1")}}, true},
        {"audit", {{8, QStringLiteral("7")}, {9, QStringLiteral("E1")}}, true},
        {"time query", {{8, QStringLiteral("CONSULTAR_HORA")}}, true}}},
      {2,
       {{"master", maestra, true},
        {"master security", {{8, QStringLiteral("6")}}, true},
        {"initialiser", inicializadora, true},
        {"region reset", {{8, QStringLiteral("I")}, {1, QStringLiteral("0")}, {7, QStringLiteral("True")}}, true},
        {"calibration cards", {{8, QStringLiteral("TARJETAS_CALIBRAR")}, {1, QStringLiteral("1")}, {2, QStringLiteral("3,4")}}, true},
        {"battery query", {{8, QStringLiteral("CONSULTAR_BATERIAS")}}, false},
        {"calibration set-up", {{8, QStringLiteral("CALIBRAR_CONF")}}, false}}},
  };
  for (const auto& [version, casos] : porVersion) {
    FijaVersion(version);
    for (const Caso& c : casos) {
      LimpiaParametros();
      for (const auto& [i, v] : c.campos) CamposTarjeta[i] = v;
      GeneraTareaQuilta_();
      const QString tarea = TextoTareaQuilta();
      ASSERT_FALSE(tarea.isEmpty()) << c.nombre;
      EXPECT_EQ(TareaEncoderServicio_(1), c.exito) << c.nombre << " " << version;
      ASSERT_FALSE(Servicio().Tareas().isEmpty());
      EXPECT_EQ(Servicio().Tareas().last().toStdString(), tarea.toStdString()) << c.nombre;
      EXPECT_TRUE(RespuestaQuilta().contains(QLatin1String("FC:000"))) << c.nombre;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SoloSQLite, TareaServicioTest, ::testing::Values(MotorBD::SQLite), NombreMotor);

}  // namespace
