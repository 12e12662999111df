#include "lockdb/AjustesSitio.h"
#include "pmslink/PeticionesPMS.h"
#include "pmslink/records/RegistrosLink.h"
#include "shared/EstadoPrograma.h"
#include "shared/Log.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"
#include "tests/pmslink/ApiGuionizada.h"
#include "tests/support/ImprimeQt.h"
#include "tests/support/SitioPrueba.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

QString Cuerpo(const QString& enmarcado) {
  EXPECT_TRUE(enmarcado.startsWith(QChar(STX)) && enmarcado.endsWith(QChar(ETX))) << enmarcado.toStdString();
  return enmarcado.mid(1, enmarcado.size() - 2);
}

// Argument positions of the guest-card call.
enum { RoomNo, DateIn, TimeIn, DateOut, TimeOut, RoomNo2, RoomNo3, SafeBox, CommonDoors, CardQty, ReaderNo,
       Track2, SeqMode, ShowMessage, UserHost, UIDCard, StringToWrite };

class Peticion : public ::testing::Test {
 protected:
  void SetUp() override { FijaRelojEn(QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9))); }
  const QStringList& Argumentos() {
    EXPECT_EQ(api.guion.llamadas.size(), 1u);
    return api.guion.llamadas.back().argumentos;
  }
  SitioPrueba sitio;
  ApiGuionizada api;
};

TEST_F(Peticion, KRCompletoDaLosParametrosYElKA) {
  api.guion.durante = [](QStringList& a) { a[UIDCard] = QStringLiteral("04A1B2C3"); };
  const QString ka = RespuestaPeticion(
      QStringLiteral("KR|RN101|KC1|K#1|GA240315|GD240318|TI140000|DT11:00|G#75|WSPC1|"));
  const QStringList& a = Argumentos();
  EXPECT_EQ(a[RoomNo], QStringLiteral("101"));
  EXPECT_EQ(a[DateIn], QStringLiteral("20240315"));
  EXPECT_EQ(a[TimeIn], QStringLiteral("1400"));
  EXPECT_EQ(a[DateOut], QStringLiteral("20240318"));
  EXPECT_EQ(a[TimeOut], QStringLiteral("1100"));
  EXPECT_EQ(a[RoomNo2], QStringLiteral("0"));
  EXPECT_EQ(a[RoomNo3], QStringLiteral("0"));
  EXPECT_EQ(a[SafeBox], QStringLiteral("0"));
  EXPECT_EQ(a[CardQty], QStringLiteral("1"));
  EXPECT_EQ(a[ReaderNo], QStringLiteral("1"));
  EXPECT_EQ(a[SeqMode], QStringLiteral("D"));
  EXPECT_EQ(a[ShowMessage], QStringLiteral("1"));
  EXPECT_EQ(a[UserHost], QStringLiteral("PC1"));
  EXPECT_EQ(a[UIDCard], QStringLiteral(""));
  EXPECT_EQ(a[StringToWrite], QStringLiteral(""));
  const QString texto1003 = Cuerpo(ka).section(u'|', 2, 2).mid(7);
  EXPECT_EQ(Cuerpo(ka), QStringLiteral("KA|ASOK|CT0000 ") + texto1003 +
                            QStringLiteral("|KC1|WSPC1|G#75|$204A1B2C3|DA240315|TI140509|"));
  EXPECT_FALSE(texto1003.isEmpty());
}

TEST_F(Peticion, VariasTarjetasNoLlevanIdentificador) {
  api.guion.durante = [](QStringList& a) { a[UIDCard] = QStringLiteral("04A1B2C3"); };
  const QString ka = Cuerpo(RespuestaPeticion(QStringLiteral("KR|RN101|K#2|")));
  EXPECT_FALSE(ka.contains(QStringLiteral("$2"))) << ka.toStdString();
  EXPECT_EQ(Argumentos()[CardQty], QStringLiteral("2"));
}

TEST_F(Peticion, NomsgApagaLosMensajes) {
  sitio.PonMarca(QStringLiteral("nomsg.txt"));
  RespuestaPeticion(QStringLiteral("KR|RN101|"));
  EXPECT_EQ(Argumentos()[ShowMessage], QStringLiteral("0"));
}

TEST_F(Peticion, CamposDeUnKR) {
  struct Caso {
    const char* cuerpo;
    int argumento;
    const char* valor;
  } casos[] = {
      {"KR|RN7|", SeqMode, "D"},          {"KR|KTN|", SeqMode, "N"},
      {"KR|KTD|", SeqMode, "C"},          {"KR|ktN|", SeqMode, "N"},  // ids in any case
      {"KR|KTn|", SeqMode, "C"},          {"KR|KO1011|", CommonDoors, "10110000000000000000000000000000"},
      {"KR|KO|", CommonDoors, "00000000000000000000000000000000"},
      {"KR|KO10|KO01|", CommonDoors, "11000000000000000000000000000000"},
      {"KR|KO111111111111111111111111111111111111|", CommonDoors, "11111111111111111111111111111111"},
      {"KR|GA991231|", DateIn, "19991231"}, {"KR|GA291231|", DateIn, "20291231"},
      {"KR|GA300101|", DateIn, "20300101"}, {"KR|GA241301|", DateIn, "20250101"},  // month 13 rolls over
      // Today is 2024: a year up to 20 years ahead is a coming stay, the next one the past.
      {"KR|GD440101|", DateOut, "20440101"}, {"KR|GD450101|", DateOut, "19450101"},
      {"KR|GD240230|", DateOut, "20240301"},                                       // 30 February is 1 March
      {"KR|GA240300|", DateIn, "20240229"},                                        // day 0: the month before's last
      {"KR|TI2530|", TimeIn, "0130"},       {"KR|TI9|", TimeIn, "0000"},
      {"KR|DT9:05|", TimeOut, "0905"},      {"KR|DT1100|", TimeOut, "1100"},
      {"KR|DT25:00|", TimeOut, "0000"},     {"KR|DTnoon|", TimeOut, "0000"},
      {"KR|K#x|", CardQty, "1"},            {"KR|K#2.5|", CardQty, "2"},  // halves to even
      {"KR|KCabc|", ReaderNo, "1"},
      {"KR|KC3|KC4|", ReaderNo, "4"},  // the last one wins
      {"KR|RN101|RN102", RoomNo, "101"},  // text after the last "|" is ignored
      {"KR|$2;123=45?|", Track2, ";123=45?"},
  };
  for (const Caso& c : casos) {
    api.guion.llamadas.clear();
    RespuestaPeticion(QString::fromLatin1(c.cuerpo));
    ASSERT_EQ(api.guion.llamadas.size(), 1u) << c.cuerpo;
    EXPECT_EQ(api.guion.llamadas[0].argumentos[c.argumento], QString::fromLatin1(c.valor)) << c.cuerpo;
  }
}

// A card count that no front desk asks for, or that a card cannot number, is refused at
// once: no card operation starts, the KA says why and the error log keeps it.
TEST_F(Peticion, CuentaDeTarjetasFueraDeLimiteSeRechaza) {
  struct Caso {
    const char* kr;
    qint16 limiteSitio;
    const char* motivo;  // nullptr: the request goes on to the card operation
  } casos[] = {
      {"KR|RN101|K#20|", 20, nullptr},
      {"KR|RN101|K#21|", 20, "K#21 out of range 1-20"},
      {"KR|RN101|K#0|", 20, "K#0 out of range 1-20"},
      {"KR|RN101|K#-3|", 20, "K#-3 out of range 1-20"},
      {"KR|RN101|K#32767|", 20, "K#32767 out of range 1-20"},
      {"KR|RN101|K#99999|", 20, "K#99999 out of range 1-20"},  // beyond 16 bits too
      {"KR|RN101|K#9999|", 32767, nullptr},                    // the card-number field's last
      {"KR|RN101|K#10000|", 32767, "K#10000 out of range 1-9999"},
      {"KR|RN101|K#x|", 20, nullptr},  // not a number: one card, as before
  };
  sitio.PonMarca(QStringLiteral("debug.txt"));
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.kr);
    Ajustes().MaxTarjetasKR = c.limiteSitio;
    api.guion.llamadas.clear();
    const QString ka = Cuerpo(RespuestaPeticion(QString::fromLatin1(c.kr) + QStringLiteral("KC1|G#7|")));
    if (c.motivo == nullptr) {
      EXPECT_EQ(api.guion.llamadas.size(), 1u);
      EXPECT_TRUE(ka.startsWith(u"KA|ASOK|CT0000 ")) << ka.toStdString();
      continue;
    }
    EXPECT_TRUE(api.guion.llamadas.empty());
    EXPECT_TRUE(ka.startsWith(u"KA|ASRY|CT0003 ")) << ka.toStdString();
    EXPECT_TRUE(ka.contains(QStringLiteral(": ") + QString::fromLatin1(c.motivo) + QStringLiteral("|KC1|WS|G#7|DA")))
        << ka.toStdString();
    EXPECT_TRUE(QString::fromLatin1(sitio.Lee(QFileInfo(FicheroLog()).fileName()))
                    .contains(QStringLiteral("Card count refused: ") + QString::fromLatin1(c.motivo)));
  }
  ReiniciaAjustes();
}

TEST_F(Peticion, UnCampoIlegibleQuedaEnElRegistroDeErrores) {
  sitio.PonMarca(QStringLiteral("debug.txt"));
  RespuestaPeticion(QStringLiteral("KR|RN1|TIxx|"));
  EXPECT_TRUE(sitio.Lee(QFileInfo(FicheroLog()).fileName()).contains("Fidelio_TarjetaUsuario"));
}

// A date field that is no date is refused before any card, naming the field and its value
// once, in the KA and in one line of the error log.
TEST_F(Peticion, UnaFechaQueNoEsFechaSeRechazaNombrandoElCampo) {
  const char* casos[] = {"GDxyz", "GD-1", "GD32767", "GA24031", "GAabcdef"};
  sitio.PonMarca(QStringLiteral("debug.txt"));
  for (const char* campo : casos) {
    SCOPED_TRACE(campo);
    api.guion.llamadas.clear();
    QFile::remove(sitio.Ruta(QFileInfo(FicheroLog()).fileName()));
    const QString ka = Cuerpo(RespuestaPeticion(QStringLiteral("KR|RN101|KC1|GA240315|GD240318|%1|G#7|")
                                                    .arg(QString::fromLatin1(campo))));
    EXPECT_TRUE(api.guion.llamadas.empty());
    EXPECT_TRUE(ka.startsWith(QStringLiteral("KA|ASRY|CT0003 ")) &&
                ka.contains(QStringLiteral(": %1 is no date (yymmdd)|KC1|WS|G#7|DA").arg(QString::fromLatin1(campo))))
        << ka.toStdString();
    const QStringList lineas = QString::fromLatin1(sitio.Lee(QFileInfo(FicheroLog()).fileName()))
                                   .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lineas.size(), 1) << lineas.join(u'\n').toStdString();
    EXPECT_TRUE(lineas[0].contains(QString::fromLatin1(campo) + QStringLiteral(" is no date"))) << lineas[0].toStdString();
  }
}

// A request named in a log line (an answer that never reached its peer) is masked as its
// arrival is in the traffic log: the track and the card image a four-letter record carries
// in its own fields never show, whatever their shape; the room is still named.
TEST(DescripcionPeticion, LosCamposSecretosDeUnRegistroNoSeVen) {
  struct Caso {
    const char* nombre;
    const char* cuerpo;
    QStringList secretos;
    const char* habitacion;
  } casos[] = {
      {"ZRHU track and card image", "ZRHU|101|20240315|1400|20240318|1100|0|0|0|11|1|1|;99=1?|N|0|PC1||;1,0,7D3A3A|",
       {"99=1", "7D3A3A"}, "(room 101)"},
      {"ZRLT track and card text", "ZRLT|1|0|0|101|1|00000001|20240315|1400|20240318|1100|;77=2?|PC1|;5,1,C0FFEE|",
       {"77=2", "C0FFEE"}, nullptr},
      {"KR track", "KR|RN0203|$2;4168765432109876=2512?|KC1|K#2|", {"8765432109876"}, "(room 0203, KC 1)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const QString linea = DescribePeticion(QLatin1String(c.cuerpo));
    for (const QString& secreto : c.secretos) EXPECT_FALSE(linea.contains(secreto)) << linea.toStdString();
    if (c.habitacion != nullptr) {
      EXPECT_TRUE(linea.contains(QLatin1String(c.habitacion))) << linea.toStdString();
    }
  }
}

TEST_F(Peticion, EstadosYTextosDelKA) {
  struct Caso {
    qint16 estado;
    const char* prefijo;  // the CT field up to its text, or the whole field when the text is fixed
  } casos[] = {
      {0, "ASOK|CT0000 "},  {1, "ASRY|CT0001 "},  {2, "ASOK|CT0002 "},  {3, "ASRY|CT0003 "},
      {4, "ASUR|CT0004 "},  {5, "ASUR|CT0005 "},  {20, "ASUR|CT0020 "}, {22, "ASUR|CT0022 "},
      {26, "ASUR|CT0026 Time Out: No key pressed|"}, {27, "ASUR|CT0027 Lost connection to database|"},
      {28, "ASUR|CT0028 User has pressed Cancel|"},  {6, "ASUR|CT0006 |"},
      {-1, "ASUR|CT00-1 |"},  {12345, "ASUR|CT2345 |"},
  };
  for (const Caso& c : casos) {
    api.guion.estado = c.estado;
    // With KO the room's areas are not looked up: nothing is logged during the request.
    const QString ka = Cuerpo(RespuestaPeticion(QStringLiteral("KR|RN101|KC01|KO|")));
    EXPECT_TRUE(ka.startsWith(QStringLiteral("KA|") + QString::fromLatin1(c.prefijo))) << ka.toStdString();
    EXPECT_TRUE(ka.contains(QStringLiteral("|KC01|WS|G#|DA"))) << ka.toStdString();
  }
}

TEST_F(Peticion, EstadoDesconocidoLlevaElUltimoError) {
  api.guion.estado = 6;
  api.guion.durante = [](QStringList&) {
    GrabaError(QStringLiteral("UnProcedimientoDeNombreLargo"), RtError(3146, QStringLiteral("ODBC call failed")));
  };
  const QString ka = Cuerpo(RespuestaPeticion(QStringLiteral("KR|RN101|")));
  // procedure cut to 20, number, description: 40 characters at most
  EXPECT_TRUE(ka.startsWith(QStringLiteral("KA|ASUR|CT0006 UnProcedimientoDeNom3146ODBC call failed|"))) << ka.toStdString();
}

TEST_F(Peticion, ElKASeHaceConElErrorDelResultadoNoConElUltimoDelPrograma) {
  // An error logged after the request ended (another connection's, during a wait) must not
  // become this request's answer.
  ResultadoPeticion r;
  r.estado = 6;
  r.error = {QStringLiteral("TarjetaUsuario"), QStringLiteral("13"), QStringLiteral("Type mismatch")};
  GrabaError(QStringLiteral("OtraConexion"), RtError(3146, QStringLiteral("ODBC call failed")));
  const QString ka = Cuerpo(RegistroKA(r, PeticionKR{}));
  EXPECT_TRUE(ka.startsWith(QStringLiteral("KA|ASUR|CT0006 TarjetaUsuario13Type mismatch|"))) << ka.toStdString();
}

// A request that says in words what became of its cards: the words alone, no procedure
// name glued to an error number before them.
TEST_F(Peticion, LasPalabrasDelResultadoSustituyenAlCodigoDelError) {
  ResultadoPeticion r;
  r.estado = 99;
  r.error = {QStringLiteral("TarjetaUsuario"), QStringLiteral("13"), QStringLiteral("database or disk is full")};
  r.palabras = QStringLiteral("No card made: database or disk is full");
  const QString ka = Cuerpo(RegistroKA(r, PeticionKR{}));
  EXPECT_TRUE(ka.startsWith(QStringLiteral("KA|ASUR|CT0099 No card made: database or disk is full|"))) << ka.toStdString();
}

// Whatever the text quotes (a folder whose name holds a newline, an engine's message), the
// CT field is one field of one record: control characters and separators become blanks.
TEST_F(Peticion, ElTextoCTNoLlevaCaracteresDeControl) {
  struct Caso {
    const char* nombre;
    qint16 estado;
    QString palabras;
    QString errorTexto;
    QString ct;
  } casos[] = {
      {"words after a fixed text", 27, QStringLiteral("the lock database /srv/si\nte/hotel.mdb\tis not open\r"), {},
       QStringLiteral("CT0027 Lost connection to database: the lock database /srv/si te/hotel.mdb is not open |")},
      {"the words alone", 99, QStringLiteral("No card made: \x02" "a|b\x03\x1B"), {},
       QStringLiteral("CT0099 No card made:  a b  |")},
      {"the last error of an unknown status", 6, {}, QStringLiteral("Unknown database 'x\ny'"),
       QStringLiteral("CT0006 TarjetaUsuario1049Unknown database 'x y'|")},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    ResultadoPeticion r;
    r.estado = c.estado;
    r.palabras = c.palabras;
    r.error = {QStringLiteral("TarjetaUsuario"), QStringLiteral("1049"), c.errorTexto};
    const QString ka = Cuerpo(RegistroKA(r, PeticionKR{}));
    EXPECT_TRUE(ka.contains(c.ct)) << ka.toStdString();
  }
}

TEST_F(Peticion, UnaLlamadaQueFallaNoEsUnExito) {
  api.guion.durante = [](QStringList&) { throw RtError(91, QStringLiteral("Object not set")); };
  const QString ka = Cuerpo(RespuestaPeticion(QStringLiteral("KR|RN101|")));
  EXPECT_TRUE(ka.startsWith(QStringLiteral("KA|ASUR|CT0099 No card made: the lock database is not open|"))) << ka.toStdString();
}

TEST_F(Peticion, KDSeConfirmaSinLlamarANadie) {
  struct Caso {
    const char* kd;
    const char* ka;
  } casos[] = {
      {"KD|KC2|G#75|", "KA|ASOK|CTSuccess|KC2|G#75|DA240315|TI140509|"},
      {"KD|KC01|WSPC1|G#75|", "KA|ASOK|CTSuccess|KC01|WSPC1|G#75|DA240315|TI140509|"},
      {"KD|RN101|", "KA|ASOK|CTSuccess|DA240315|TI140509|"},
      {"KD|KC2|G#75", "KA|ASOK|CTSuccess|KC2|DA240315|TI140509|"},  // G# without its "|" is left out
  };
  for (const Caso& c : casos) EXPECT_EQ(Cuerpo(RespuestaPeticion(QString::fromLatin1(c.kd))), c.ka) << c.kd;
  EXPECT_TRUE(api.guion.llamadas.empty());
}

TEST_F(Peticion, RespuestasFijasEcoYSilencio) {
  struct Caso {
    const char* peticion;
    QString respuesta;
  } casos[] = {
      {"EE|X|", Enmarca(QStringLiteral("EE|R11|R20|TE2850|TI1|TT2|CT123456|DT1234|GEOK|"))},
      {"ET|", Enmarca(QStringLiteral("ET|TE2678|HU4698|BT34|"))},
      {"ER|", Enmarca(QStringLiteral("ER|BT56|"))},
      {"CE|", Enmarca(QStringLiteral("CE|CU1|ER0|"))},
      {"kr|RN101|", QStringLiteral("kr|RN101|")},  // sent back unframed, as it came
      {"ee|", QStringLiteral("ee|")},
      {"ZRXX|1|", QString()},
      {"", QString()},
  };
  for (const Caso& c : casos) EXPECT_EQ(RespuestaPeticion(QString::fromLatin1(c.peticion)), c.respuesta) << c.peticion;
  EXPECT_TRUE(api.guion.llamadas.empty());
}

}  // namespace
