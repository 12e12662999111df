/*
 * Checks the shared helpers for paths, text padding, Null defaults and message boxes, mostly
 * through tables of input and expected result. The message tests go through state shared by the
 * whole program: the pending error, the switch that turns messages off and the application title.
 * CajasGuionizadas stands in for the person at the screen, handing out prepared answers and
 * recording each box, so it must exist before Mensaje is called.
 */
#include "shared/CajaMensaje.h"
#include "shared/CarpetaPrograma.h"
#include "shared/EstadoPrograma.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"
#include "tests/support/SitioPrueba.h"

#include <QDir>
#include <QFile>

#include <optional>

#include <gtest/gtest.h>

namespace {

TEST(Utilidades, ExisteFicheroWithWildcardsAndTrailingSlash) {
  SitioPrueba sitio;
  sitio.Escribe("cfg.ini", "x");
  sitio.Escribe(".oculto", "x");
  QDir(sitio.Carpeta()).mkdir("Data");
  // The target is never created. A check that follows links would call this missing, while the
  // table expects the link itself to count as existing.
  QFile::link(sitio.Ruta("nada"), sitio.Ruta("enlace-roto"));
  const QString c = sitio.Carpeta();
  const struct {
    QString ruta;
    bool existe;
  } casos[] = {
      {c + "/cfg.ini", true},     {c + "/CFG.INI", false},  // the file system's case rules
      {c + "/*.ini", true},       {c + "/*.txt", false},      {c + "/cf?.ini", true},
      {c + "/c*g.i*", true},      {c + "/cfg.ini?", false},   {c + "/.ocu*", true},
      {c + "/Data", true},        {c + "/Data/", true},       {c + "/D*/", true},
      {c + "/Data/x", false},     {c + "/enlace-roto", true}, {"/", true},
      {"", false},                {c + "/*/cfg.ini", false},  // wildcards only in the last piece
  };
  for (const auto& caso : casos) EXPECT_EQ(ExisteFichero(caso.ruta), caso.existe) << caso.ruta.toStdString();
}

TEST(Utilidades, CarpetaPadreAndRutaFicheroApp) {
  const struct {
    const char* ruta;
    const char* padre;
  } casos[] = {{"/A/B", "/A"}, {"/A/B/", "/A/B"}, {"/A", ""}, {"/", ""}, {"", ""}, {"a/b", "a"}};
  // The cut is made at the last slash, so "/A/B/" gives "/A/B" and not "/A", and "/A" leaves an
  // empty text. Text with no slash raises, except the empty one.
  for (const auto& c : casos) EXPECT_EQ(CarpetaPadre(c.ruta), c.padre) << c.ruta;
  try {
    CarpetaPadre("LANG.GLF");
    FAIL() << "a bare name has no parent";
  } catch (const RtError& e) {
    EXPECT_EQ(e.Numero, 9);
  }

  SitioPrueba sitio;
  QDir(sitio.Carpeta()).mkdir("Bin");
  // With the program folder set to Bin, a file found in neither place resolves to the folder above
  // Bin. Once Bin holds a copy, that one is returned.
  FijaCarpetaPrograma(sitio.Ruta("Bin"));
  EXPECT_EQ(RutaFicheroApp("LANG.GLF"), sitio.Carpeta() + "/LANG.GLF");  // neither exists
  sitio.Escribe("Bin/LANG.GLF", "x");
  EXPECT_EQ(RutaFicheroApp("LANG.GLF"), sitio.Ruta("Bin/LANG.GLF"));
}

TEST(Utilidades, CrearRutaMakesEveryFolderAndNeverRaises) {
  SitioPrueba sitio;
  EXPECT_TRUE(CrearRuta(sitio.Ruta("A/B/C")));
  EXPECT_TRUE(QFileInfo(sitio.Ruta("A/B/C")).isDir());
  EXPECT_TRUE(CrearRuta(sitio.Ruta("A/B/C/")));  // an existing tree is fine
  EXPECT_FALSE(CrearRuta(""));
  // A plain file in the middle of the path cannot become a folder, and the failure comes back as
  // false instead of an exception.
  sitio.Escribe("fichero", "x");
  EXPECT_FALSE(CrearRuta(sitio.Ruta("fichero/D")));
}

TEST(Utilidades, MensajeHonoursMostrarMensajesAndPendingError) {
  SitioPrueba sitio;
  CajasGuionizadas cajas;
  FijaTituloAplicacion("Habitalis");
  Estado().ErrorPendiente = "No encoder";

  Estado().MostrarMensajes = "0";
  // With messages off, even a Yes/No question is answered RespOK, a value that is neither of its
  // buttons, so callers must allow for it.
  EXPECT_EQ(Mensaje("Hola", Caja::YesNo), Caja::RespOK);
  EXPECT_TRUE(cajas.mostradas.empty());
  EXPECT_EQ(Estado().ErrorPendiente, "No encoder");  // kept for the next shown box

  Estado().MostrarMensajes = "1";
  // The answers are used in order, one for each box. The first box shown carries the pending error
  // and clears it, which is why the second shows its text alone.
  cajas.respuestas = {Caja::RespNo, Caja::RespYes};
  EXPECT_EQ(Mensaje("Hola", Caja::YesNo | Caja::Question), Caja::RespNo);
  EXPECT_EQ(Mensaje("Otra", Caja::YesNo, "Mi titulo"), Caja::RespYes);
  ASSERT_EQ(cajas.mostradas.size(), 2u);
  EXPECT_EQ(cajas.mostradas[0].texto, "Hola\r\n\r\nError: No encoder");
  EXPECT_EQ(cajas.mostradas[0].estilo, Caja::YesNo | Caja::Question);
  EXPECT_EQ(cajas.mostradas[0].titulo, "Habitalis");
  EXPECT_EQ(cajas.mostradas[1].texto, "Otra");
  EXPECT_EQ(cajas.mostradas[1].titulo, "Mi titulo");
  EXPECT_TRUE(Estado().ErrorPendiente.isEmpty());
  // The title outlives the test, so it is emptied here for those that run afterwards.
  FijaTituloAplicacion(QString());
}

TEST(Utilidades, ZeroPadding) {
  const struct {
    const char* texto;
    int ancho;
    const char* izq;
    const char* der;
  } casos[] = {{"7", 3, "007", "700"}, {"12345", 3, "345", "123"}, {"7", 0, "", ""}, {"", 2, "00", "00"}};
  // The width is exact, so longer text is cut. Padding on the left keeps the end, "12345" at 3
  // giving "345", and padding on the right keeps the start, "123".
  for (const auto& c : casos) {
    EXPECT_EQ(RellenaCerosIzq(c.texto, c.ancho), c.izq) << c.texto;
    EXPECT_EQ(RellenaCerosDer(c.texto, c.ancho), c.der) << c.texto;
  }
  EXPECT_THROW(RellenaCerosIzq("1", -1), RtError);
  EXPECT_THROW(RellenaCerosDer("1", -1), RtError);
}

TEST(Utilidades, NormalizaCerosResultAndCallerText) {
  const struct {
    const char* texto;
    int ancho;
    const char* resultado;
    const char* queda;
  } casos[] = {
      {"000A1", 6, "0000A1", "0000A1"}, {"0000", 4, "0000", "0000"}, {"00123", 2, "123", "123"},
      {"", 3, "000", "000"},            {"0", 0, "", ""},           {"0012", 2, "12", "12"},
      {"0012", -1, "12", "12"},
  };
  for (const auto& c : casos) {
    // NormalizaCeros also rewrites its argument, hence a fresh copy for each case. Leading zeros
    // go first and are then added up to the width: "000A1" at 6 becomes "A1" and then "0000A1".
    // Significant characters are not cut, so "00123" at 2 stays "123", and a negative width adds
    // nothing instead of raising as the RellenaCeros pair does.
    QString texto = c.texto;
    EXPECT_EQ(NormalizaCeros(texto, c.ancho), c.resultado) << c.texto << " " << c.ancho;
    EXPECT_EQ(texto, c.queda) << c.texto << " " << c.ancho;
  }
}

TEST(Utilidades, CountingAndCleaning) {
  const struct {
    const char* texto;
    const char* patron;
    int cuenta;
  } casos[] = {{"a|b|c", "|", 2}, {"ABC", "b", 0}, {"aaa", "aa", 2}, {"", "a", 0}, {"abc", "", 0}};
  // Matches may overlap, so "aa" is found twice in "aaa". Case matters, and an empty pattern
  // counts as 0.
  for (const auto& c : casos) EXPECT_EQ(CuentaOcurrencias(c.texto, c.patron), c.cuenta) << c.texto;

  // Only blanks are removed here; the tab stays.
  EXPECT_EQ(QuitaEspacios(" a b\tc "), "ab\tc");
  // The zero character is appended as a QChar because inside the literal it would end the text.
  // Codes below 0x20 are dropped, while the blank and 0x7F are kept.
  EXPECT_EQ(QuitaControl(QString("a\r\nb\tc") + QChar(0) + QChar(0x1F) + " €ñ" + QChar(0x7F)),
            QString(" €ñ").prepend("abc") + QChar(0x7F));
}

TEST(Utilidades, NullDefaults) {
  // A QVariant can carry a type and still be null. Read as a number it would give 0, so it has to
  // be told apart from a real zero.
  const QVariant nulo(QMetaType::fromType<int>());  // a database NULL
  ASSERT_TRUE(nulo.isNull());
  const struct {
    const char* nombre;
    QVariant valor;
    QVariant texto, numero, espacio;
  } casos[] = {
      {"null", QVariant(), QString(""), qint16(0), QString(" ")},
      {"typed null", nulo, QString(""), qint16(0), QString(" ")},
      {"empty text", QString(""), QString(""), qint16(0), QString(" ")},
      {"number", 5, 5, 5, 5},
      {"zero", 0, 0, 0, 0},
      {"blank", QString(" "), QString(" "), QString(" "), QString(" ")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(NzTexto(c.valor), c.texto);
    // In Qt a null QString equals an empty one, so the comparison above cannot tell them apart.
    EXPECT_FALSE(NzTexto(c.valor).isNull());
    EXPECT_EQ(NzNumero(c.valor), c.numero);
    EXPECT_EQ(NzEspacio(c.valor), c.espacio);
    EXPECT_EQ(TextoNz(c.valor), c.texto.toString()) << "a Null number must not read \"0\"";
  }
}

// A box shown just before the program ends reaches standard error whenever nobody can see
// it, so that a service manager's journal says why the program stopped: with messages off
// (no box at all) and without a display (the headless sink writes it there).
TEST(Utilidades, MensajeFinalReachesStandardErrorWhenNoBoxIsSeen) {
  const struct {
    const char* nombre;
    const char* mostrarMensajes;
    bool conPantalla;  // a box a person sees, else the headless sink
    const char* salidaError;
  } casos[] = {
      {"messages off", "0", true, "[Error] Database not found: /srv/hotel.mdb\n"},
      {"a person sees the box", "1", true, ""},
      {"no display", "1", false, "[Error] Database not found: /srv/hotel.mdb -> answer 1\n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    SitioPrueba sitio;
    // The scripted boxes are installed only in the cases where a person is watching, and go away
    // at the end of each pass.
    std::optional<CajasGuionizadas> cajas;
    if (c.conPantalla) cajas.emplace();
    Estado().MostrarMensajes = c.mostrarMensajes;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MensajeFinal("Database not found: /srv/hotel.mdb", Caja::Critical, "Error"), Caja::RespOK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.salidaError);
    // A box must have been shown exactly when standard error stayed empty, so the message comes
    // out one way and not both.
    if (cajas) {
      EXPECT_EQ(cajas->mostradas.size(), c.salidaError[0] == 0 ? 1u : 0u);
    }
  }
}

}  // namespace
