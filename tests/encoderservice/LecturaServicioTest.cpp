// Card reads through the encoder service on the demo site, in both dialects.

#include "encoderservice/LecturaServicio.h"
#include "issuing/ServicioEncoder.h"
#include "issuing/TiposTarjeta.h"
#include "lockdb/Idiomas.h"
#include "lockdb/SecuenciasDisp.h"
#include "tests/encoderservice/SitioServicio.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using Regla = ServicioQuiltaPrueba::Regla;

class LecturaServicioTest : public SitioServicio {
 protected:
  void SetUp() override {
    SitioServicio::SetUp();
    if (IsSkipped()) return;
    EmpresaConfigurada();
    codtar_ = QString::number(
        Lee_Secuencias_Disp(QStringLiteral("H"), QStringLiteral("0101"), QStringLiteral("D"), QStringLiteral("QTL"))
            .codigo);
  }
  // The service's answer for a guest card of room 0101.
  QString Respuesta(const char* etiqueta, const char* registros, const QString& fchfin, const QString& extra = {}) {
    return QStringLiteral("<quilta><%1 error=\"FC:000\" %2=\"1\"/><card codtar=\"%3\" cardid=\"04AABBCC\" "
                          "fchini=\"FF2405101400\" fchfin=\"%4\" sec=\"1\" codempresa1=\"255\" %5/></quilta>")
        .arg(QLatin1String(etiqueta), QLatin1String(registros), codtar_, fchfin, extra);
  }
  void Responde(const QString& texto, const QString& contiene = {}, int veces = -1) {
    Regla r;
    r.contiene = contiene;
    r.accion.respuesta = texto;
    r.veces = veces;
    Servicio().AnadeRegla(r);
  }
  QString codtar_;
};

TEST_P(LecturaServicioTest, GuestCardSpanishTags) {
  FijaVersion(0);
  Responde(Respuesta("tarea", "registros", QStringLiteral("2405121200"), QStringLiteral("logError=\"0\"")));
  clsGrabacion::LecturaServicio l;
  LeeTarjetaServicio(l);
  ASSERT_EQ(Servicio().Tareas().size(), 1);
  EXPECT_TRUE(Servicio().Tareas()[0].contains(QLatin1String("<tarea funcion=\"tarjeta\" accion=\"leer\"")));
  EXPECT_EQ(l.Clase, u"G");
  EXPECT_EQ(l.Habitacion, u"0101");
  EXPECT_EQ(l.UID, u"04AABBCC");
  EXPECT_EQ(l.FechaInicio, u"20240510");
  EXPECT_EQ(l.HoraInicio, u"1400");
  EXPECT_EQ(l.FechaFin, u"20240512");
  EXPECT_EQ(l.HoraFin, u"1200");
  EXPECT_EQ(l.Secuencia, u"1");
  EXPECT_EQ(l.Valida, u"1");
  EXPECT_EQ(l.Titular, TextoIdioma(299) + QStringLiteral(" -- 0101"));
  EXPECT_TRUE(l.Descripcion.contains(TextoIdioma(1034))) << l.Descripcion.toStdString();
}

// English tags: a card the first read does not recognise is read again in mode "i"; an
// expired guest card is not valid, and the lock's error is named.
TEST_P(LecturaServicioTest, UnrecognisedCardIsReadAgainEnglishTags) {
  FijaVersion(2);
  Responde(QStringLiteral("<quilta><task error=\"FC:000\" nrecords=\"1\" codtar=\"0\"/></quilta>"),
           QStringLiteral("mode=\"p\""));
  Responde(Respuesta("task", "nrecords", QStringLiteral("2405091200"), QStringLiteral("logError=\"121\"")),
           QStringLiteral("mode=\"i\""));
  clsGrabacion::LecturaServicio l;
  LeeTarjetaServicio(l);
  const QStringList tareas = Servicio().Tareas();
  ASSERT_EQ(tareas.size(), 2);
  EXPECT_TRUE(tareas[0].contains(QLatin1String("mode=\"p\" channel=\"01\" function=\"quilta\" action=\"read\"")));
  EXPECT_TRUE(tareas[1].contains(QLatin1String("mode=\"i\"")));
  EXPECT_EQ(l.Clase, u"G");
  EXPECT_EQ(l.Valida, u"0");
  EXPECT_TRUE(l.Titular.startsWith(TextoIdioma(300)));
  EXPECT_TRUE(l.Descripcion.endsWith(QStringLiteral("121 Frame date has expired"))) << l.Descripcion.toStdString();
}

// An answer without FC:000 is not read; with debug.txt an answer that is read is kept in
// tmp/leer_tarjeta.xml.
TEST_P(LecturaServicioTest, FailedReadLeavesTheMembersAndDebugCopy) {
  FijaVersion(0);
  Responde(QStringLiteral("<quilta><tarea error=\"FC:074\" registros=\"0\"/></quilta>"), {}, 1);
  clsGrabacion::LecturaServicio l;
  l.Descripcion = QStringLiteral("before");
  LeeTarjetaServicio(l);
  EXPECT_EQ(l.Descripcion, u"before");

  SitioPrueba& s = Sitio().bd.sitio;
  s.PonMarca(QStringLiteral("debug.txt"));
  Responde(Respuesta("tarea", "registros", QStringLiteral("2405121200")));
  LeeTarjetaServicio(l);
  EXPECT_EQ(l.Clase, u"G");
  EXPECT_TRUE(QFileInfo::exists(s.Ruta(QStringLiteral("tmp/leer_tarjeta.xml"))));
  s.QuitaMarca(QStringLiteral("debug.txt"));
}

// The service answers with two-digit years: they go through the site's window (the clock
// stands in 2024, so 31 is a coming year), and the open limits read as a card's own do.
TEST_P(LecturaServicioTest, TwoDigitYearsOfTheAnswer) {
  FijaVersion(0);
  struct Caso {
    const char* que;
    const char* fchini;
    const char* fchfin;
    const char* entrada;
    const char* salida;
    const char* valida;
  } casos[] = {
      {"a stay ending in 2031 is in force", "FF2405101400", "3105121200", "20240510", "20310512", "1"},
      {"a stay of 1947 has ended", "FF4705101400", "4705121200", "19470510", "19470512", "0"},
      {"open limits", "FF0001010000", "9912312359", "19500101", "29991231", "1"},
  };
  for (const Caso& c : casos) {
    Regla r;
    r.accion.respuesta = Respuesta("tarea", "registros", QLatin1String(c.fchfin))
                             .replace(QStringLiteral("FF2405101400"), QLatin1String(c.fchini));
    r.veces = 1;
    Servicio().AnadeRegla(r);
    clsGrabacion::LecturaServicio l;
    LeeTarjetaServicio(l);
    EXPECT_EQ(l.FechaInicio, QLatin1String(c.entrada)) << c.que;
    EXPECT_EQ(l.FechaFin, QLatin1String(c.salida)) << c.que;
    EXPECT_EQ(l.Valida, QLatin1String(c.valida)) << c.que;
  }
}

EN_AMBOS_MOTORES(LecturaServicioTest);

}  // namespace
