/*
 * Pins the tasks built for the encoder service against golden trees. Genera clears and fills the
 * shared card fields and returns the task text, ArbolXml turns that into an indented tree, and
 * Esperado completes the golden one with values of the site. Versions 0 and 1 give Spanish tags
 * and version 2 English ones, apart from the company keys, which stay Spanish. The BusquedasQuilta
 * tests at the end check text lookups and need no site.
 */
#include "encoders/EstadoGrabador.h"
#include "encoderservice/TareaQuilta.h"
#include "issuing/CamposTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "shared/RtError.h"
#include "tests/encoderservice/ArbolXml.h"
#include "tests/encoderservice/PruebaTarea.h"
#include "tests/support/SitioEmision.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class TareaQuiltaTest : public PruebaTarea {
 protected:
  // The golden tree with the site's own encoder name and the room's device-sequence row.
  QString Esperado(QString arbol) {
    // Call this after Genera: a new card advances secuenciaquilta and the task carries the
    // advanced number, so a row read earlier would be one behind.
    const Recordset fila = Sitio().Consulta(
        QStringLiteral("SELECT codigo, secuenciaquilta FROM secuenciasdisp WHERE tipotabla = 'H' AND codigotabla = '0101'"));
    if (!fila.Vacio()) {
      arbol.replace(QStringLiteral("%C"), fila.Campo(0).toString());
      arbol.replace(QStringLiteral("%S"), fila.Campo(1).toString());
    }
    // The encoder name is filled in even when the room has no row; in that case %C and %S would
    // stay in the tree as they are.
    return arbol.replace(QStringLiteral("%G"), Ajustes().CoreGrabNom);
  }
};

// A new card for room 0101. Slots 2 and 4 give the start, 10/05/2024 14:00, which the task writes
// as 2405101400; slots 5 and 7 give the end, 2405121200. Slot 21 lists the extra areas 101 and
// 103, and slot 23 comes out as keycode in the English task.
const Slots kHuesped = {{1, QStringLiteral("0101")},        {2, QStringLiteral("10/05/2024")},
                        {4, QStringLiteral("14:00")},       {5, QStringLiteral("12/05/2024")},
                        {7, QStringLiteral("12:00")},       {8, QStringLiteral("01")},
                        {10, QStringLiteral("1")},          {19, QStringLiteral("0101")},
                        {20, QStringLiteral("N")},          {21, QStringLiteral(" 101 103 ")},
                        {23, QStringLiteral("K1")}};

// Returns the base fields with some slots replaced or added. The base is taken by value, so
// kHuesped stays the same for the other tests. A change to an empty text blanks the slot but keeps
// its entry.
Slots Con(Slots base, const Slots& cambios) {
  for (const auto& [i, v] : cambios) {
    // The capture is written i = i because a structured binding cannot be captured by plain name
    // before C++20.
    auto it = std::find_if(base.begin(), base.end(), [i = i](const auto& p) { return p.first == i; });
    if (it != base.end())
      it->second = v;
    else
      base.emplace_back(i, v);
  }
  return base;
}

TEST_P(TareaQuiltaTest, GuestTaskSpanishTags) {
  const QString tarea = Genera(0, kHuesped);
  // Device 1 comes first in the detail, followed by one uso line for each number in slot 21. The
  // start in reguso is the header's fchval with FF in front, while the end has no prefix.
  EXPECT_EQ(ArbolXml(tarea).toStdString(),
            Esperado(QStringLiteral(
                         "<!--Huesped: 0101-->\n"
                         "quilta\n"
                         " tarea funcion=tarjeta accion=uso orden=1211\n"
                         " cabecera refid=%G reint=00 tarpos=00 codemp1=255 codemp2=1234 codtar=%C sec=%S codequi=65011 "
                         "grp=1 tusr=02 fchval=2405101400 fchcad=2405121200 temotor=0 temotorren=0 seg=01 shortadd=0111\n"
                         " detalle\n"
                         "  reguso fcnon=0005 fchini=FF2405101400 fchfin=2405121200\n"
                         "   uso coddsp=1 codarea= regconfig=0002\n"
                         "   uso coddsp=101 codarea= regconfig=0000\n"
                         "   uso coddsp=103 codarea= regconfig=0000\n"))
                .toStdString());
  // A guest card leaves the encoder ready for any card type, unlike the initialiser cards tested
  // further down.
  EXPECT_EQ(Grabador().TipoTarjetaEsperada, EstadoGrabador::CualquierTarjeta);
}

// The mailed key of a room without limit: "file:" in place of the encoder, and the result
// file's name.
TEST_P(TareaQuiltaTest, MailedGuestTaskSpanishTagsWithoutLimit) {
  // The 9999 in slot 2 removes both limits: the task runs from 0001010000 to 9912312359 although
  // slot 5 still holds 12/05/2024. With slot 21 blank, the one uso line left is that of device 1.
  const QString tarea = Genera(1, Con(kHuesped, {{8, QStringLiteral("01_EMAIL")}, {2, QStringLiteral("9999")},
                                                 {21, QString()}}));
  EXPECT_EQ(ArbolXml(tarea).toStdString(),
            Esperado(QStringLiteral(
                         "<!--Huesped: 0101-->\n"
                         "quilta\n"
                         " tarea funcion=tarjeta accion=uso orden=1211\n"
                         " cabecera refid=file: keyseg= nomfch=G0101.quilta texto=Habitacion/Room: 0101 reint=00 "
                         "tarpos=00 codemp1=255 codemp2=1234 codtar=%C sec=%S codequi=65011 grp=1 tusr=02 "
                         "fchval=0001010000 fchcad=9912312359 temotor=0 temotorren=0 seg=01 shortadd=0111\n"
                         " detalle\n"
                         "  reguso fcnon=0005 fchini=FF0001010000 fchfin=9912312359\n"
                         "   uso coddsp=1 codarea= regconfig=0002\n"))
                .toStdString());
}

// Area 101 has no schedule, area 103 the weekday one (Monday to Friday, 08:00-20:00).
TEST_P(TareaQuiltaTest, MailedGuestTaskEnglishTagsWithAScheduledArea) {
  // Area 101 stays under reguso, while area 103 moves to regusa with its hours in the first pair,
  // 0800 to 2000, and 0000 in the two unused pairs. Its start has 1F in front, five bits set for
  // the five weekdays, in place of FF.
  const QString tarea = Genera(2, Con(kHuesped, {{8, QStringLiteral("01_EMAIL")}}));
  EXPECT_EQ(ArbolXml(tarea).toStdString(),
            Esperado(QStringLiteral(
                         "<!--Huesped: 0101-->\n"
                         "quilta\n"
                         " task company=EMP001 encoder=file: mode=p channel=04 function=access action=use order=1232\n"
                         " store keycode=K1 title=Room key/Llave de habitación desc=Room/Habitacion: 0101 sts=1 "
                         "extra=|| nomfch=G0101.ruk2 path= tmcom=10\n"
                         " head codtar=%C codequi=65011 sec=%S fchval=2405101400 fchcad=2405121200 seg=01 af=1 grp=1 "
                         "tusr=02 fcn=5 regcfg0=06 regcfg1=02 temotor=0 temotorren=0\n"
                         " body\n"
                         "  reguso fcn=5 fchini=FF2405101400 fchfin=2405121200\n"
                         "   uso coddsp=1 codarea= regcfg0=06 regcfg1=02\n"
                         "   uso coddsp=101 codarea= regcfg0=00 regcfg1=00\n"
                         "  regusa\n"
                         "   usa coddsp=103 codarea= fcn=5 fchini=1F2405101400 fchfin=2405121200 hi1=0800 hf1=2000 "
                         "hi2=0000 hf2=0000 hi3=0000 hf3=0000 regcfg0=00 regcfg1=00\n"))
                .toStdString());
  // The literal title goes to the service as a byte of the ANSI code page.
  EXPECT_TRUE(tarea.contains(QStringLiteral("habitación")));
}

TEST_P(TareaQuiltaTest, ResidentModeAndSequenceAdvance) {
  // The marker file has to be there before Genera runs, as the mode shows in the fcn values of the
  // task being built.
  Sitio().bd.sitio.PonMarca(QStringLiteral("modoresid.txt"));
  Genera(2, kHuesped);
  // The sequence is read between two builds, so the difference checked below is the work of the
  // second one alone.
  const QString primera = Sitio().Valor(QStringLiteral("SELECT secuenciaquilta FROM secuenciasdisp WHERE "
                                                       "tipotabla = 'H' AND codigotabla = '0101'")).toString();
  const QString tarea = Genera(2, kHuesped);
  // The three places are the head, reguso and the usa line of scheduled area 103, the same three
  // that read fcn=5 in the English tree above.
  EXPECT_EQ(tarea.count(QLatin1String("fcn=\"1\"")), 3) << tarea.toStdString();
  EXPECT_EQ(tarea.count(QLatin1String("fcn=\"5\"")), 0);
  // A new card ("N") advances the room's service sequence in the database.
  const QString segunda = Sitio().Valor(QStringLiteral("SELECT secuenciaquilta FROM secuenciasdisp WHERE "
                                                       "tipotabla = 'H' AND codigotabla = '0101'")).toString();
  EXPECT_EQ(segunda.toInt(), primera.toInt() + 1);
  Sitio().bd.sitio.QuitaMarca(QStringLiteral("modoresid.txt"));
}

TEST_P(TareaQuiltaTest, BadDateEndsTheBuilderWithItsError) {
  // A try block is used instead of EXPECT_THROW so that the error number can be checked too.
  // 31/02/2024 is well formed but is no real day, and the builder must raise a type mismatch
  // rather than move it into March.
  try {
    Genera(2, Con(kHuesped, {{5, QStringLiteral("31/02/2024")}}));
    ADD_FAILURE() << "no error";
  } catch (const RtError& e) {
    EXPECT_EQ(e.Numero, Errores::TiposNoCoinciden);
  }
}

EN_AMBOS_MOTORES(TareaQuiltaTest);

// Tasks that need no database rows: one table of slot 8, dialect, card fields and tree.
class TareasSinFilas : public TareaQuiltaTest {};

TEST_P(TareasSinFilas, KeyEncoderAndQueryTasks) {
  struct Caso {
    const char* nombre;
    int version;
    Slots campos;
    // The golden tree with its placeholders; an empty text means that no task is built for this
    // slot 8 and dialect.
    const char* arbol;
  };
  // Slots 1 to 7 and 9 to 12 fill the attributes of cabecera in order, from codemp1 to passwdc.
  // Slot 8 is passed over because it names the task.
  const Slots empresa = {{8, QStringLiteral("GRABA_EMPRESA")}, {1, QStringLiteral("255")}, {2, QStringLiteral("1234")},
                         {3, QStringLiteral("FFFDFFFFFF")},    {4, QStringLiteral("A1")},  {5, QStringLiteral("A2")},
                         {6, QStringLiteral("B1")},            {7, QStringLiteral("B2")},  {9, QStringLiteral("N1")},
                         {10, QStringLiteral("P1")},           {11, QStringLiteral("P2")}, {12, QStringLiteral("P3")}};
  // Slot 8 chooses the builder, and extra letters around the name do not prevent it: xNUEVO_GRAB_X
  // still builds the new encoder task, but with an empty modo where NUEVO_GRAB_P gives 2. Rows
  // cannot affect one another through the card fields, since Genera clears them each time.
  const Caso casos[] = {
      {"company keys keep Spanish tags in the English dialect", 2, empresa,
       "quilta\n tarea funcion=empresa accion=set orden=1112\n cabecera codemp1=255 codemp2=1234 sectormifare=FFFDFFFFFF "
       "mifarea=A1 mifareaw=A2 mifareb=B1 mifarebw=B2 nfcb=N1 passwda=P1 passwdb=P2 passwdc=P3\n"},
      {"integrity, Spanish", 1, {{8, QStringLiteral("INTEGRIDAD_CORE")}, {1, QStringLiteral("OPC")}},
       "quilta\n tarea funcion=mifare accion=integridad orden=1211\n cabecera refid=OPC\n"},
      {"integrity, English", 2, {{8, QStringLiteral("INTEGRIDAD_CORE")}, {1, QStringLiteral("OPC")}},
       "quilta\n task company=EMP001 function=mifare mode=f action=integrity order=1211\n head key=OPC\n"},
      {"read card, Spanish", 0, {{8, QStringLiteral("LEE_TARJETA")}},
       "<!--Lee tarjeta-->\nquilta\n tarea funcion=tarjeta accion=leer orden=1211\n cabecera refid=%G\n"},
      {"read card, English, mode i, no head", 2, {{8, QStringLiteral("LEE_TARJETA")}, {9, QStringLiteral("i")}},
       "<!--Lee tarjeta-->\nquilta\n task company=EMP001 encoder=%G mode=i channel=01 function=quilta action=read "
       "order=1215\n"},
      {"change encoder, English", 2,
       {{8, QStringLiteral("MODIF_GRAB")}, {1, QStringLiteral("10.0.0.5")}, {2, QStringLiteral("TX")}, {3, QStringLiteral("5080")}},
       "<!--MODIF_GRAB-->\nquilta\n task function=grabador action=set order=1232\n head refid=TX ip=10.0.0.5 "
       "puerto=5080\n"},
      {"new encoder of an unknown kind has an empty modo", 0,
       {{8, QStringLiteral("xNUEVO_GRAB_X")}, {1, QStringLiteral("10.0.0.5")}, {2, QStringLiteral("TX")}, {3, QStringLiteral("5080")}},
       "<!--xNUEVO_GRAB_X-->\nquilta\n tarea funcion=grabador accion=put orden=1211\n cabecera refid=TX modelo=1 modo= "
       "tipo=1 sts=1 ip=10.0.0.5 puerto=5080 usb=0 mac=7b7f8b6d0b4e clave=7293846150627384915072638495016273849501\n"},
      {"new P2P encoder, English", 2, {{8, QStringLiteral("NUEVO_GRAB_P")}},
       "<!--NUEVO_GRAB_P-->\nquilta\n task function=grabador action=put order=1232\n head refid= modelo=1 modo=2 "
       "tipo=1 sts=1 ip= puerto= usb=0 mac=7b7f8b6d0b4e clave=7293846150627384915072638495016273849501\n"},
      {"validation file, Spanish", 0, {{8, QStringLiteral("CREAFICH_VALIDACION")}, {1, QStringLiteral("v.bin")}},
       "<!--Tarjeta validacion-->\nquilta\n tarea funcion=tarjeta accion=validacion orden=1211\n cabecera refid=file: "
       "keyseg= nomfch=v.bin texto=Tarjeta validacion\n"},
      {"validation file, English, defaults from slot 14 and 65535", 2,
       {{8, QStringLiteral("CREAFICH_VALIDACION")}, {14, QStringLiteral("ana")}},
       "<!--Comando basico-->\nquilta\n task company=EMP001 encoder=db: channel=02 mode=p function=command action= "
       "order=1232\n store usr=ana tsk=ana subtsk= keytype=0 opc=3 keycode= title=Basic command desc=Basic command "
       "sts=1 tmcom=10\n head mskdsp=65535 fchval=0001010000 fchcad=9912312359\n"},
      {"service version, English", 2, {{8, QStringLiteral("QUILTA_VERSION")}, {14, QStringLiteral("u")}, {19, QStringLiteral("s")}},
       "quilta\n task company=EMP001 encoder=db: mode=p channel=02 function=config action=query order=1232\n store "
       "usr=u tsk=u subtsk=s keytype=3 opc=3 title=%T desc=%T sts=1 keycode= tmcom=10\n head codtar=65018 sec=1 "
       "fchval=0001010000 fchcad=9912312359 seg=01 af=1\n body\n  cabqry uiddsp=65535 reg=har\n"},
      {"0 alone reaches no builder", 2, {{8, QStringLiteral("0")}}, ""},
      {"time query has no English task", 2, {{8, QStringLiteral("CONSULTAR_HORA")}}, ""},
      {"battery query has no Spanish task", 1, {{8, QStringLiteral("CONSULTAR_BATERIAS")}}, ""},
      {"service version has no Spanish task", 0, {{8, QStringLiteral("QUILTA_VERSION")}}, ""},
  };
  for (const Caso& c : casos) {
    const QString tarea = Genera(c.version, c.campos);
    QString esperado = Esperado(QLatin1String(c.arbol));
    // The title is copied from the task itself, so the QUILTA_VERSION row checks that title and
    // desc agree and not what they say. In rows without %T the replacement does nothing.
    esperado.replace(QStringLiteral("%T"), ObtenerAtributoXML(tarea, QStringLiteral("title")));
    // An empty task is compared as an empty string and is not passed to ArbolXml.
    EXPECT_EQ(tarea.isEmpty() ? std::string() : ArbolXml(tarea).toStdString(), esperado.toStdString()) << c.nombre;
  }
}

// Initialiser cards expect a Mifare 4K card in the newer generations.
TEST_P(TareasSinFilas, InitialiserExpectsA4KCard) {
  // The expected card type lives in the shared encoder state, not in the task text. Version 0 runs
  // first and must leave any card accepted; versions 1 and 2 must then ask for Mifare 4K.
  for (int version : {0, 1, 2}) {
    Genera(version, {{8, QStringLiteral("24")}, {1, QStringLiteral("0101")}, {20, QStringLiteral("5")},
                     {21, QStringLiteral("0")}, {22, QStringLiteral("TARJETA")}});
    EXPECT_EQ(Grabador().TipoTarjetaEsperada,
              version == 0 ? EstadoGrabador::CualquierTarjeta : EstadoGrabador::Mifare4K);
  }
}

// Under debug.txt every task is copied to tmp/, keys and passwords masked, readable by the
// owner only; the slot 8 text cannot lead the copy out of tmp/.
TEST_P(TareasSinFilas, DebugCopyMasksKeyMaterial) {
  SitioPrueba& s = Sitio().bd.sitio;
  s.PonMarca(QStringLiteral("debug.txt"));
  // By the company row above, slot 4 is mifarea and slot 10 is passwda, so one key and one
  // password are looked for in the copy. Slot 1 is the company code, which must stay readable.
  Genera(0, {{8, QStringLiteral("GRABA_EMPRESA")}, {1, QStringLiteral("255")}, {4, QStringLiteral("A1B2C3D4E5F6")},
             {10, QStringLiteral("0011223344")}});
  const QString ruta = s.Ruta(QStringLiteral("tmp/salidaGRABA_EMPRESA.xml"));
  const QString copia = QString::fromUtf8(s.Lee(QStringLiteral("tmp/salidaGRABA_EMPRESA.xml")));
  EXPECT_TRUE(copia.contains(QLatin1String("codemp1=\"255\""))) << copia.toStdString();
  EXPECT_FALSE(copia.contains(QLatin1String("A1B2C3D4E5F6")));
  EXPECT_FALSE(copia.contains(QLatin1String("0011223344")));
  // The mask 0x0777 keeps Qt's user, group and other bits and drops the separate owner bits at
  // 0x7000. What remains has to be 0x0600, read and write for the user with nothing for group or
  // others.
  EXPECT_EQ(QFileInfo(ruta).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
  // The task itself still carries the keys.
  EXPECT_TRUE(TextoTareaQuilta().contains(QLatin1String("A1B2C3D4E5F6")));

  // The dots and slashes are dropped and the letters kept, so ../../x/LEE_TARJETA becomes
  // xLEE_TARJETA in the file name.
  Genera(0, {{8, QStringLiteral("../../x/LEE_TARJETA")}});
  EXPECT_TRUE(QFileInfo::exists(s.Ruta(QStringLiteral("tmp/salidaxLEE_TARJETA.xml"))));
  s.QuitaMarca(QStringLiteral("debug.txt"));
}

TEST_P(TareasSinFilas, DeviceMask) {
  // Sets 16 as the highest device number, which is why 17 in the last row adds nothing to the
  // mask.
  Sitio().Ejecuta(QStringLiteral("UPDATE cfg SET uiddsp_ultimo = 16"));
  struct Caso {
    const char* habitaciones;
    const char* dispositivos;
    const char* mascara;
  } casos[] = {{"", "1", "01"}, {"", "9", "0001"}, {"", "16", "0080"}, {"", "", ""},
               {"0102", " 9 ", "0201"}, {"", "0 17 x", ""}};
  // Device n sets bit (n-1)%8 of byte (n-1)/8, two hex digits a byte, and the mask ends at the
  // last byte used. Device 9 is therefore 0001 and device 16 is 0080. In the mixed row, room 0102
  // supplies the 02 and device 9 the 01. Zero, numbers past the limit and words are ignored, which
  // can leave the mask empty.
  for (const Caso& c : casos)
    EXPECT_EQ(MascaraDispositivos(QLatin1String(c.habitaciones), QLatin1String(c.dispositivos)),
              QLatin1String(c.mascara))
        << c.habitaciones << "|" << c.dispositivos;
}

// The suite derives from TareaQuiltaTest but needs this line of its own, since GoogleTest
// instantiates parameterised suites by name. One engine is enough for tasks that take no rows.
INSTANTIATE_TEST_SUITE_P(SoloSQLite, TareasSinFilas, ::testing::Values(MotorBD::SQLite), NombreMotor);

// The answer is the code, a space and its name. A well-formed code without a name reads UNKNOWN
// ERROR, while FC:000 and the two-digit FC:75 give an empty text. An empty code still gets the
// space and UNKNOWN ERROR.
TEST(BusquedasQuilta, ServiceErrorNames) {
  struct Caso {
    const char* valor;
    const char* texto;
  } casos[] = {{"FC:000", ""},
               {"FC:075", "FC:075 FC_ER_RECORDING"},
               {"FC:062", "FC:062 UNKNOWN ERROR"},
               {"FC:75", ""},
               {"", " UNKNOWN ERROR"},
               {"CM:016", "CM:016 CM_MUCHOS_DATOS"},
               {"FC:255", "FC:255 FC_ER_NOPROCESS"},
               {"FC:256", "FC:256 UNKNOWN ERROR"},
               {"FC:076", "FC:076 FC_ER_BINARY, FILE TOO BIG"}};
  for (const Caso& c : casos) EXPECT_EQ(TextoErrorQuilta(QLatin1String(c.valor)), QLatin1String(c.texto)) << c.valor;
}

// The value is repeated as it came, prefix included, so R:154 keeps its R: in front of the text.
// Numbers without a text, such as 13 and 155, read UNKNOWN ERROR, whereas 0 has a text of its own.
TEST(BusquedasQuilta, LockResultTexts) {
  struct Caso {
    const char* valor;
    const char* texto;
  } casos[] = {{"1", "1 Correct"}, {"0", "0 No result"}, {"155", "155 UNKNOWN ERROR"},
               {"R:154", "R:154 There is no record regmta"}, {"13", "13 UNKNOWN ERROR"}, {"", " UNKNOWN ERROR"}};
  for (const Caso& c : casos)
    EXPECT_EQ(TextoResultadoQuilta(QLatin1String(c.valor)), QLatin1String(c.texto)) << c.valor;
}

// Names match in either case and the value keeps its own. The first match in the text wins, even
// at the end of a longer name, as with mykey. A missing attribute, an empty one and one without
// its closing quote all give an empty text, so a caller cannot tell them apart.
TEST(BusquedasQuilta, AttributeReader) {
  struct Caso {
    const char* xml;
    const char* nombre;
    const char* valor;
  } casos[] = {{"<a ERROR=\"FC:Abc\"/>", "error", "FC:Abc"},
               {"<a mykey=\"1\" key=\"2\"/>", "key", "1"},
               {"<a b=\"\"/>", "b", ""},
               {"<a b=\"x/>", "b", ""},
               {"<a/>", "b", ""}};
  for (const Caso& c : casos)
    EXPECT_EQ(ObtenerAtributoXML(QLatin1String(c.xml), QLatin1String(c.nombre)), QLatin1String(c.valor)) << c.xml;
}

}  // namespace
