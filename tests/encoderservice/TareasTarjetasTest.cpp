/*
 * Drives the builders of encoder-card tasks with numbered slots and compares the XML they produce
 * with expected trees. A table row gives a version and its slots; Genera builds the task, ArbolXml
 * flattens it to indented text, and Esperado fills the placeholders of the golden with values read
 * from the site. Versions 0 and 1 give the Spanish dialect and version 2 the English one, while
 * slot 8 picks the kind of card and so decides what the other slot numbers mean. The tests share
 * the site database and the settings behind it, and change them with SQL between tables, so a
 * table has to run before the next change is made.
 */
#include "encoderservice/MarcoTarea.h"
#include "encoderservice/TareaQuilta.h"
#include "issuing/CamposTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/Idiomas.h"
#include "lockdb/PisosAscensores.h"
#include "shared/Conversiones.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "shared/Secretos.h"
#include "tests/encoderservice/ArbolXml.h"
#include "tests/encoderservice/PruebaTarea.h"
#include "tests/support/SitioEmision.h"

#include <QFile>

#include <gtest/gtest.h>

#include <tuple>

namespace {

// Works on its own copy of the base, so kMaestra and the other shared lists stay as they were. A
// slot already present is overwritten in place and a new one is appended; with {26, "77"} on
// kMaestra, which has no slot 26, the list grows by one pair. Passing an empty string keeps the
// slot but blanks it.
Slots Con(Slots base, const Slots& cambios) {
  for (const auto& [i, v] : cambios) {
    // The init-capture i = i makes a plain copy, because C++17 does not let a lambda capture a
    // structured binding directly.
    auto it = std::find_if(base.begin(), base.end(), [i = i](const auto& p) { return p.first == i; });
    if (it != base.end())
      it->second = v;
    else
      base.emplace_back(i, v);
  }
  return base;
}

// One table row. The tree text indents one blank per level and writes attributes as name=value
// without quotes. The struct holds bare pointers for its texts, so a golden put together at run
// time needs a std::string that outlives the row.
struct Caso {
  const char* nombre;
  int version;
  Slots campos;
  const char* arbol;  // "" when the builder must stop with an error and leave no task
};

// The demo site with the company known, a weekday schedule (7: Monday to Friday,
// 08:00-20:00), master card M1 in zones 3 and 1, floors 1 and 2, area device 9 of type C
// and 10 of another type, room 0101 at device 2, and 16 devices.
class TareasTarjetasTest : public PruebaTarea {
 protected:
  // Runs before each test, so the SQL changes one test makes to these rows are put back for the
  // next. Each DELETE comes before its INSERT so that rows already in the site neither collide
  // with the new ones nor add records to the goldens.
  void SetUp() override {
    PruebaTarea::SetUp();
    // A skip raised in the base SetUp only returns from that function, so this one has to stop by
    // itself before it touches the site.
    if (IsSkipped()) return;
    // The last device number sets the width of the bitmap: 16 devices make two bytes, four hex
    // digits. Mode 0 for master access is the starting point that some tests override, and
    // check-out 12:00 is what comes out as hora=1200 in the master security tasks.
    Sitio().Ejecuta(QStringLiteral("UPDATE cfg SET uiddsp_ultimo = 16, accesomaestras = 0, checkout = '12:00'"));
    Sitio().Ejecuta(QStringLiteral("DELETE FROM horarios WHERE codigo = 7"));
    // Only the first band has real hours. The 2999 rows stand for bands not in use and come out as
    // 0000 to 0000 in hi2, hf2, hi3 and hf3. The five weekday letters become the byte 1F, five
    // bits set, in front of the start date.
    Sitio().Ejecuta(QStringLiteral(
        "INSERT INTO horarios (codigo, diassemana, horaini1, horafin1, horaini2, horafin2, horaini3, horafin3) VALUES "
        "(7, 'LMXJV', '2000-01-01 08:00:00', '2000-01-01 20:00:00', '2999-01-01 00:00:00', '2999-01-01 00:00:00', "
        "'2999-01-01 00:00:00', '2999-01-01 00:00:00')"));
    Sitio().Ejecuta(QStringLiteral("DELETE FROM tarjquiltazonas"));
    // Zone 3 goes in before zone 1 so that the ascending order in the golden can't come from the
    // order of insertion.
    Sitio().Ejecuta(QStringLiteral("INSERT INTO tarjquiltazonas (codtar, tarjactcod) VALUES ('M1', 3), ('M1', 1)"));
    Sitio().Ejecuta(QStringLiteral("DELETE FROM piso"));
    // Floors 1 and 2 differ from zones 1 and 3 on purpose of the check: a codarea of 2 can only
    // have come from the floor table and a codarea of 3 only from the card's zones.
    Sitio().Ejecuta(QStringLiteral("INSERT INTO piso (piso) VALUES (1), (2)"));
    Sitio().Ejecuta(QStringLiteral("DELETE FROM areas WHERE uiddsp IN (9, 10)"));
    // Both rows share tipodispkey C and differ in tipodispositivo, C against H, so a golden that
    // keeps device 9 and drops device 10 shows that the second column is the one tested.
    Sitio().Ejecuta(QStringLiteral("INSERT INTO areas (tipodispkey, codigo, tipodispositivo, uiddsp) VALUES "
                                   "('C', 9001, 'C', 9), ('C', 9002, 'H', 10)"));
    // Device 2 is the second bit of the first bitmap byte, hence the 02 that opens secmdv=0203.
    Sitio().Ejecuta(QStringLiteral("UPDATE habitacion SET uiddsp = 2 WHERE numhab = '0101'"));
  }
  // The golden with the site's encoder name, the master card's sequence row (%C %S), the
  // language texts (%24 %25 ...) and the installation values (%K %N %U).
  QString Esperado(QString arbol) {
    // Code 4 cards use the sequence row of type S (%C %S), code 3 cards that of type E (%X %Y).
    for (const auto& [tipo, c, sec] : {std::tuple{"S", "%C", "%S"}, std::tuple{"E", "%X", "%Y"}}) {
      const Recordset fila = Sitio().Consulta(QStringLiteral("SELECT codigo, secuenciaquilta FROM secuenciasdisp WHERE "
                                                             "tipotabla = ? AND codigotabla = 'M1'"),
                                              {QLatin1String(tipo)});
      // Without a sequence row the placeholders stay in the text, so a golden that uses them fails
      // the comparison instead of passing with a blank code.
      if (!fila.Vacio()) {
        arbol.replace(QLatin1String(c), fila.Campo(0).toString());
        arbol.replace(QLatin1String(sec), fila.Campo(1).toString());
      }
    }
    // The numbers run from high to low because the replacement is plain text: %24 is also the
    // start of %244, and if 24 went first, %244 would turn into text 24 followed by a stray 4. A
    // new number must go in before any other that is a prefix of it.
    for (int n : {2320, 2318, 2238, 2230, 2226, 2225, 1055, 412, 244, 27, 25, 24, 15}) {
      const QString t = TextoIdioma(n);
      // These five texts are expected after conversion by TextoAUTF8 and the others as TextoIdioma
      // returns them. An empty text skips the conversion. A text used in a new golden has to be
      // placed on the side that matches what its builder writes.
      const bool utf8 = n == 244 || n == 2320 || n == 2318 || n == 2230 || n == 27;
      arbol.replace(u'%' + QString::number(n), utf8 && !t.isEmpty() ? TextoAUTF8(t) : t);
    }
    // The goldens carry only placeholders for the installation values, so the expected text
    // follows whatever Secreto returns at run time.
    arbol.replace(QStringLiteral("%K"), Secreto(QStringLiteral("ClaveRedInicializadora")));
    arbol.replace(QStringLiteral("%N"), Secreto(QStringLiteral("ClaveRedPropietario")));
    arbol.replace(QStringLiteral("%E"), Secreto(QStringLiteral("ContactoSitio")));
    const QString uuid = Secreto(QStringLiteral("RaizUuidBle"));
    // Each of the three identifiers is the common root with two characters put in after its first
    // 24: %Ud0 becomes the first 24 characters, then d0, then the remainder. The uuid, txuuid and
    // rxuuid attributes use d0, d1 and d2 in that order.
    for (const char* d : {"d0", "d1", "d2"})
      arbol.replace(QStringLiteral("%U") + QLatin1String(d), uuid.left(24) + QLatin1String(d) + uuid.mid(24));
    return arbol.replace(QStringLiteral("%G"), Ajustes().CoreGrabNom);
  }
  // Runs one row in one of two ways: an empty golden demands an RtError, any other text demands an
  // equal tree. The scoped trace adds the row's name to a failure, which is needed because many
  // rows share these few assertions.
  void Comprueba(const Caso& c) {
    SCOPED_TRACE(c.nombre);
    // Looks at the first character, not at the pointer, so arbol must not be null here; a row with
    // a null golden has to be given its text before it is passed in.
    if (!*c.arbol) {
      EXPECT_THROW(Genera(c.version, c.campos), RtError);
      // Checked after the exception, since a builder may have written a header before it met the
      // bad slot; the task text must be empty again by then.
      EXPECT_EQ(TextoTareaQuilta().toStdString(), "") << "a stopped builder left a partial task";
      return;
    }
    // The task is built before Esperado reads the sequence row, so the expected number is the one
    // in the table once the builder has run.
    const QString tarea = Genera(c.version, c.campos);
    EXPECT_EQ(ArbolXml(tarea).toStdString(), Esperado(QLatin1String(c.arbol)).toStdString());
  }
};

// Base slots of the master cards; the tests change single ones with Con. Slots 2 and 4 give the
// start, 10/05/2024 14:00 written as 2405101400, and slots 5 and 7 the end, 2405121200. Slot 3 is
// the name in the leading comment, 9 the card, 15 the schedule, 20 the room and 23 the area
// devices split by a blank. Slot 10 with 9999 means every floor in mode 2, and slot 13 gives
// function 1 when it is 1 and function 5 when it is 0.
const Slots kMaestra = {{2, QStringLiteral("10/05/2024")}, {4, QStringLiteral("14:00")}, {5, QStringLiteral("12/05/2024")},
                        {7, QStringLiteral("12:00")},      {3, QStringLiteral("Ana")},   {8, QStringLiteral("4")},
                        {9, QStringLiteral("M1")},         {10, QStringLiteral("9999")}, {13, QStringLiteral("1")},
                        {15, QStringLiteral("7")},         {20, QStringLiteral("0101")}, {21, QStringLiteral("False")},
                        {23, QStringLiteral("9 10")},      {24, QStringLiteral("True")}};

// The shared pieces of the goldens are macros because only adjacent string literals can be joined
// into one literal; a const char pointer could not be. This one is the whole Spanish header on the
// encoder route and ends after detalle, so what follows starts at two blanks of indent.
#define CAB_M                                                                                                      \
  "<!--%24: M1 Ana-->\nquilta\n tarea funcion=tarjeta accion=uso orden=1211\n cabecera refid=%G reint=00 tarpos=00 " \
  "codemp1=255 codemp2=1234 codtar=%C sec=%S codequi=M1 grp=1 tusr=04 fchval=2405101400 fchcad=2405121200 "         \
  "temotor=0 temotorren=0 seg=01 shortadd=0111\n detalle\n"
// Validity and schedule of kMaestra, the same text in both dialects. The start carries the weekday
// byte 1F before 2405101400, and the end has no such byte.
#define T_M "fchini=1F2405101400 fchfin=2405121200 hi1=0800 hf1=2000 hi2=0000 hf2=0000 hi3=0000 hf3=0000"
// The English header up to grp=1, with a trailing blank so that a row can go on with tusr, fcn and
// the configuration bytes, which vary by row. It fixes channel 01 and the encoder name, so rows on
// the file route write their own header.
#define TASK_M                                                                                                  \
  "quilta\n task company=EMP001 encoder=%G channel=01 mode=p function=access action=use order=1232\n head " \
  "codtar=%C sec=%S fchval=2405101400 fchcad=2405121200 seg=01 af=1 codequi=M1 grp=1 "

// Master cards, by master-access mode.
TEST_P(TareasTarjetasTest, MasterCardByAccessMode) {
  // Mode 0 comes from SetUp. The zones of the card become usa records with codarea and regconfig
  // 0002; the areas of slot 23 follow with coddsp and regconfig 0000. Slot 23 asks for devices 9
  // and 10, and 10 is left out because of its type.
  const Caso espanol[] = {
      {"zones in ascending order, then only the areas of type C", 0, kMaestra,
       CAB_M "  regusa\n   usa coddsp= codarea=1 fcnon=0001 " T_M " regconfig=0002\n   usa coddsp= codarea=3 fcnon=0001 " T_M
             " regconfig=0002\n   usa coddsp=9 codarea= fcnon=0001 " T_M " regconfig=0000\n"},
  };
  for (const Caso& c : espanol) Comprueba(c);
}

// Walks through the other two access modes and the missing schedule. The mode lives in the cfg
// table, so each UPDATE applies to every Genera call after it and the tables can't be reordered
// without moving the updates too.
TEST_P(TareasTarjetasTest, MasterCardVariants) {
  Sitio().Ejecuta(QStringLiteral("UPDATE cfg SET accesomaestras = 1"));
  // In the bitmap the lowest bit of a byte is its first device: device 2 gives 02 in byte one,
  // devices 9 and 10 give 01 + 02 = 03 in byte two, so secmdv is 0203. Slot 24 accepts True and 0
  // but not an empty text, which raises the error. The store list in slot 33 is read up to index
  // 6, so six positions are one too few.
  const Caso modo1[] = {
      {"Spanish bitmap: an empty regusa, one mdv of room 0101 and devices 9 and 10", 0, kMaestra,
       CAB_M "  regusa\n  regmdv\n   mdv fcnon=0001 " T_M " inimdv=1 cntmdv=2 regconfig=0002 secmdv=0203\n"},
      {"slot 26 opens one device whatever the mode; English writes regusg even in mode 1", 2,
       Con(kMaestra, {{26, QStringLiteral("77")}}),
       "<!--%24: M1 Ana-->\n" TASK_M "tusr=04 fcn=1 regcfg0=02 regcfg1=00 temotor=0 temotorren=0\n body\n  regusg " T_M
       "\n   usg coddsp=77 codarea= fcn=1 regcfg0=02 regcfg1=00\n"},
      {"code 3, function 0: configuration 04/01 with slot 24 false; English bitmap without regusg", 2,
       Con(kMaestra, {{8, QStringLiteral("3")}, {21, QStringLiteral("True")}, {24, QStringLiteral("0")}}),
       "<!--%25: M1 Ana-->\nquilta\n task company=EMP001 encoder=%G channel=01 mode=p function=access action=use "
       "order=1232\n head codtar=%X sec=%Y fchval=2405101400 fchcad=2405121200 seg=01 af=1 codequi=M1 grp=1 tusr=08 fcn=0 regcfg0=04 regcfg1=01 temotor=0 temotorren=0\n body\n  regmdv\n"
       "   mdv fcn=0 " T_M " regcfg0=04 regcfg1=01 inimdv=1 secmdv=0203\n"},
      {"a short store list stops the English file task", 2,
       Con(kMaestra, {{22, QStringLiteral("file:")}, {32, QStringLiteral("x")}, {33, QStringLiteral("a|b|c|d|e|f")}}), ""},
      {"a room without a device number stops the Spanish bitmap", 0, Con(kMaestra, {{20, QStringLiteral("nohay")}}), ""},
      {"a Boolean slot that is empty is a type mismatch", 0, Con(kMaestra, {{24, QString()}}), ""},
  };
  for (const Caso& c : modo1) Comprueba(c);

  // From here the records come from the floor table, not from the card's zones or a bitmap.
  Sitio().Ejecuta(QStringLiteral("UPDATE cfg SET accesomaestras = 2"));
  // The list t0 to t6 shows which position feeds which attribute: 0 tsk, 1 subtsk, 2 both title
  // and desc, 4 keytype, 5 sts and 6 opc, while position 3 does not reach the task. Slot 10 still
  // holds 9999 in the first row, so floors 1 and 2 both appear; with 2 in it only that floor does.
  // The blank slot 23 of the second row leaves out the area records.
  const Caso modo2[] = {
      {"every floor, then every area (English: no device-type test), file store from the list", 2,
       Con(kMaestra, {{22, QStringLiteral("file:")}, {32, QStringLiteral("x")},
                      {33, QStringLiteral("t0|t1|t2|t3|t4|t5|t6")}, {13, QStringLiteral("0")}}),
       "<!--%24: M1 Ana-->\nquilta\n task company=EMP001 encoder=db: channel=02 mode=p function=access action=use "
       "order=1232\n store usr=M1 tsk=t0 subtsk=t1 title=t2 desc=t2 keytype=t4 opc=t6 keycode= sts=t5 tmcom=10\n head "
       "codtar=%C sec=%S fchval=2405101400 fchcad=2405121200 seg=01 af=1 codequi=M1 grp=1 tusr=04 fcn=5 regcfg0=02 "
       "regcfg1=00 temotor=0 temotorren=0\n body\n  regusg " T_M "\n   usg coddsp= codarea=1 fcn=5 regcfg0=02 regcfg1=00\n"
       "   usg coddsp= codarea=2 fcn=5 regcfg0=02 regcfg1=00\n   usg coddsp=9 codarea= fcn=5 regcfg0=00 regcfg1=00\n"
       "   usg coddsp=10 codarea= fcn=5 regcfg0=00 regcfg1=00\n"},
      {"one floor, Spanish file task", 0,
       Con(kMaestra, {{10, QStringLiteral("2")}, {23, QString()}, {22, QStringLiteral("file:")}, {25, QStringLiteral("m.q")}}),
       "<!--%24: M1 Ana-->\nquilta\n tarea funcion=tarjeta accion=uso orden=1211\n cabecera refid=file: nomfch=m.q "
       "texto=%24: M1 Ana reint=00 tarpos=00 codemp1=255 codemp2=1234 codtar=%C sec=%S codequi=M1 grp=1 tusr=04 "
       "fchval=2405101400 fchcad=2405121200 temotor=0 temotorren=0 seg=01 shortadd=0111\n detalle\n  regusa\n"
       "   usa coddsp= codarea=2 fcnon=0001 " T_M " regconfig=0002\n"},
  };
  for (const Caso& c : modo2) Comprueba(c);

  // No schedule row, or no schedule code: six "0000" bands and no weekday byte.
  Sitio().Ejecuta(QStringLiteral("UPDATE cfg SET accesomaestras = 0"));
  // Code 99 stands for a schedule that has no row, and the null string for a card with no schedule
  // at all; both must end in the same text.
  for (const QString& horario : {QStringLiteral("99"), QString()}) {
    const QString sinHorario = Genera(0, Con(kMaestra, {{15, horario}, {23, QString()}}));
    // This searches the raw XML, so the attributes have their quotes. The quote right before
    // 2405101400 is what proves that no weekday byte was written; with a schedule the value would
    // start with 1F.
    EXPECT_TRUE(sinHorario.contains(QLatin1String("fchini=\"2405101400\" fchfin=\"2405121200\" hi1=\"0000\" hf1=\"0000\"")))
        << sinHorario.toStdString();
  }
}

// The English bitmap goes in 200-device pieces; inimdv counts devices.
TEST_P(TareasTarjetasTest, MasterBitmapPieces) {
  // 240 devices need 30 bytes, or 60 hex digits, which is more than one piece can hold.
  Sitio().Ejecuta(QStringLiteral("UPDATE cfg SET accesomaestras = 1, uiddsp_ultimo = 240"));
  // A piece holds 200 devices, 25 bytes or 50 hex digits. Device 240 is the eighth bit of byte 30,
  // so the second piece, which starts at device 201, has four zero bytes and then 80. The first
  // piece is written although it is all zeros. Slot 20 is blanked so that room 0101 does not set a
  // bit there.
  Comprueba({"60 hex digits give two pieces", 2, Con(kMaestra, {{20, QString()}, {23, QStringLiteral("240")}}),
             "<!--%24: M1 Ana-->\n" TASK_M "tusr=04 fcn=1 regcfg0=02 regcfg1=00 temotor=0 temotorren=0\n body\n  regmdv\n"
             "   mdv fcn=1 " T_M " regcfg0=02 regcfg1=00 inimdv=1 secmdv=00000000000000000000000000000000000000000000000000\n"
             "   mdv fcn=1 " T_M " regcfg0=02 regcfg1=00 inimdv=201 secmdv=0000000080\n"});
}

// The large-site form: zones as reguso/uso records, only zones with rooms, and the areas
// without a device-type test in the same reguso; a card without zones keeps them in regusa.
TEST_P(TareasTarjetasTest, LargeSiteMasterCard) {
  Sitio().Ejecuta(QStringLiteral("DELETE FROM quiltazonas"));
  // Ties zone 1 to floor 41, zone 42 and zone 3 to floor 43, zone 44, numbers that the rooms are
  // then matched against.
  Sitio().Ejecuta(QStringLiteral("INSERT INTO quiltazonas (piscod, zoncod, quiltazoncod) VALUES (41, 42, 1), (43, 44, 3)"));
  Sitio().Ejecuta(QStringLiteral("UPDATE habitacion SET piso = 41, zona = 42 WHERE numhab = '0101'"));
  // Moves away any room found at floor 43, zone 44. Zone 3 is then still on the card but has no
  // rooms, and must be missing from the golden, while room 0101 keeps zone 1 in it.
  Sitio().Ejecuta(QStringLiteral("UPDATE habitacion SET piso = 0, zona = 0 WHERE piso = 43 AND zona = 44"));
  struct Grande {
    const char* nombre;
    const char* arbol;
  } casos[] = {
      {"zone 3 has no rooms", CAB_M "  regusa\n  reguso fcnon=0001 fchini=1F2405101400 fchfin=2405121200\n   uso coddsp= "
                              "codarea=1 regconfig=0002\n   uso coddsp=9 codarea= regconfig=0000\n   uso coddsp=10 "
                              "codarea= regconfig=0000\n"},
      {"no zones: the areas go in regusa",
       CAB_M "  regusa\n   uso coddsp=9 codarea= regconfig=0000\n   uso coddsp=10 codarea= regconfig=0000\n"},
  };
  // The order of the two rows matters: the first needs the card's zones from SetUp, and the DELETE
  // at the end of the body removes them for the second.
  for (const Grande& c : casos) {
    SCOPED_TRACE(c.nombre);
    // This test calls the builder itself instead of going through Genera, so it has to set the
    // version, empty the slots, load them and clear the task by hand. Leaving out the clearing
    // would let slots or text of the first row run into the second.
    Ajustes().VersionQTL = 1;
    LimpiaParametros();
    for (const auto& [i, v] : kMaestra) CamposTarjeta[i] = v;
    TareaQuilta().Clear();
    // Unlike the usa records of the other form, the uso records hold only device, area and
    // configuration; function and validity are written once on the reguso above them. Device 10
    // appears here although its type is H.
    TareaMaestraGrande();
    EXPECT_EQ(ArbolXml(TextoTareaQuilta()).toStdString(), Esperado(QLatin1String(c.arbol)).toStdString());
    Sitio().Ejecuta(QStringLiteral("DELETE FROM tarjquiltazonas"));
  }
}

EN_AMBOS_MOTORES(TareasTarjetasTest);

// Inherits the site, Esperado and Comprueba but is a suite of its own, so it can be instantiated
// with different engines. The TEST_P bodies written for the base class are not run again under
// this name.
class TareasFijas : public TareasTarjetasTest {};

// Covers cards whose codes are fixed in the task, such as 65003 or 65004, instead of coming from
// the sequence rows. Their validity is open-ended: the Spanish dialect writes ten zeros to ten
// nines, the English one real dates, 0001010000 to 9912312359. The day byte is FF where the master
// cards had 1F.
TEST_P(TareasFijas, GuestSecurityInstallationResetAndMasterSecurity) {
  // Three letters and 37 zeros make the fixed length of 40 that trbck takes.
  const QString t40 = QStringLiteral("abc") + QString(37, u'0');
  // The device list " 101  102 " loses its outer blanks and is then cut at every single blank,
  // which gives 101, an empty text and 102, and so three uso records with an empty one in the
  // middle. Slot 22 holds file: in this row, yet refid remains the encoder name.
  const std::string seg = ("<!--Seguridad huesped: abc-->\nquilta\n tarea funcion=tarjeta accion=uso orden=1211\n cabecera "
                           "refid=%G reint=00 tarpos=00 codemp1=255 codemp2=1234 codtar=65003 sec=1 codequi=65003 grp=1 "
                           "tusr=01 fchval=0000000000 fchcad=9999999999 temotor=0 temotorren=0 seg=01 shortadd=0111\n detalle\n"
                           "  regeme uiddsp=5\n   eme trbck=" + t40.toStdString() +
                           " fchini=FF0000000000 fchfin=9999999999 regconfig=0002\n  reguso fcnon=0005 fchini=FF0000000000 "
                           "fchfin=9999999999\n   uso coddsp=101 codarea= regconfig=0000\n   uso coddsp= codarea= regconfig=0000\n"
                           "   uso coddsp=102 codarea= regconfig=0000\n");
  // The 45 characters stay whole in the leading comment, while trbck keeps just the first 40. With
  // no device list the reguso is still written, without children.
  const std::string segEn = ("<!--Seguridad huesped: " + QString(45, u'x').toStdString() +
                             "-->\nquilta\n task company=EMP001 encoder=%G mode=p channel=01 function=access action=use "
                             "order=1232\n head codtar=65003 codequi=65003 sec=1 fchval=0001010000 fchcad=9912312359 seg=01 "
                             "af=1 grp=1 tusr=02 fcn=5 regcfg0=02 regcfg1=02 temotor=0 temotorren=0\n body\n  regeme trbck=" +
                             QString(40, u'x').toStdString() +
                             " fchini=FF0001010000 fchfin=9912312359 regcfg0=02 regcfg1=02\n  reguso fcn=5 "
                             "fchini=FF0001010000 fchfin=9912312359\n");
  // For installation cards (22) slot 12 is the route. In English it sets the channel: 01 for the
  // encoder, 02 for file:, 04 for email:. Slot 11 is compared as text for the mode, so 1 gives i
  // and 01 gives x, but the file route also needs it as a number and stops when it is empty. For
  // resets (I) slot 1 decides as a number: 1 or 01 is an owner change, while 0 and 2 are a region
  // reset.
  const Caso casos[] = {
      {"guest security: value padded to 40, two blanks give an empty device", 0,
       {{8, QStringLiteral("12")}, {9, QStringLiteral("abc")}, {20, QStringLiteral("5")}, {21, QStringLiteral(" 101  102 ")},
        {22, QStringLiteral("file:")}},
       seg.c_str()},
      {"guest security, English: value cut to 40, no devices", 2,
       {{8, QStringLiteral("12")}, {9, QString(45, u'x')}, {20, QStringLiteral("5")}}, segEn.c_str()},
      {"installation, Spanish generation 0 file, factory codes", 0,
       {{8, QStringLiteral("22")}, {10, QStringLiteral("1")}, {11, QStringLiteral("1")}, {12, QStringLiteral("file:")},
        {14, QStringLiteral("i.q")}},
       "<!--Instalacion-->\nquilta\n tarea funcion=instala accion=acceso orden=1211\n cabecera refid=file: nomfch=i.q "
       "texto=%244 %1055 codtar=65004 codemp1=255 codemp2=65535 sec=1 temotor=4 temotorren=0 fcnon=0004 "
       "fchval=0000000000 fchcad=9999999999\n"},
      {"installation, Spanish generation 1: acceso2, no company codes", 1, {{8, QStringLiteral("22")}},
       "<!--Instalacion-->\nquilta\n tarea funcion=instala accion=acceso2 orden=1211\n cabecera refid=%G codtar=65004 "
       "sec=1 temotor=4 temotorren=0 fcnon=0001 fchval=0000000000 fchcad=9999999999\n"},
      {"installation, English e-mail: store before head", 2,
       {{8, QStringLiteral("22")}, {11, QStringLiteral("1")}, {12, QStringLiteral("email:")}},
       "<!--Instalacion-->\nquilta\n task company=EMP001 encoder=file: channel=04 mode=i function=access action=use "
       "order=1232\n store keycode= title=Room key desc=Room 0001 sts=1 extra=%E nomfch=G0001i.ruk2 path= tmcom=10\n head "
       "codtar=65004 codequi=65004 sec=1 fchval=0001010000 fchcad=9912312359 seg=01 af=1 grp=1 tusr=01 fcn=1 regcfg0=02 "
       "regcfg1=03 temotor=8 temotorren=0\n body\n  reguso fcn=1 fchini=FF0001010000 fchfin=9912312359\n   uso "
       "coddsp=65535 codarea= regcfg0=02 regcfg1=03\n"},
      {"installation, English file: store after head, 01 is numerically 1 but mode x", 2,
       {{8, QStringLiteral("22")}, {11, QStringLiteral("01")}, {12, QStringLiteral("file:")}, {14, QStringLiteral("u")}},
       "<!--Instalacion-->\nquilta\n task company=EMP001 encoder=db: channel=02 mode=x function=access action=use "
       "order=1232\n head codtar=65004 codequi=65004 sec=1 fchval=0001010000 fchcad=9912312359 seg=01 af=1 grp=1 tusr=01 "
       "fcn=1 regcfg0=02 regcfg1=03 temotor=8 temotorren=0\n store usr=u tsk=u subtsk= title=%244 %1055 desc=%244 %1055 "
       "keytype=2 opc=3 keycode= sts=1 tmcom=10\n body\n  reguso fcn=1 fchini=FF0001010000 fchfin=9912312359\n   uso "
       "coddsp=65535 codarea= regcfg0=02 regcfg1=03\n"},
      {"installation, English encoder route", 2, {{8, QStringLiteral("22")}, {12, QStringLiteral("x")}},
       "<!--Instalacion-->\nquilta\n task company=EMP001 encoder=%G channel=01 mode=x function=access action=use "
       "order=1232\n head codtar=65004 codequi=65004 sec=1 fchval=0001010000 fchcad=9912312359 seg=01 af=1 grp=1 tusr=01 "
       "fcn=1 regcfg0=02 regcfg1=03 temotor=8 temotorren=0\n body\n  reguso fcn=1 fchini=FF0001010000 fchfin=9912312359\n"
       "   uso coddsp=65535 codarea= regcfg0=02 regcfg1=03\n"},
      {"installation, English file with a non-numeric slot 11 stops", 2,
       {{8, QStringLiteral("22")}, {12, QStringLiteral("file:")}}, ""},
      {"owner change, Spanish generation 0", 0, {{8, QStringLiteral("I")}, {1, QStringLiteral("01")}},
       "<!--Reset Nueva-->\nquilta\n tarea funcion=instala accion=propietario orden=3056\n cabecera refid=%G codtar=65005 "
       "sec=1 oricodemp1=255 oricodemp2=65535 dstcodemp1=255 dstcodemp2=1234\n"},
      {"owner change, Spanish generation 1: no company codes", 1, {{8, QStringLiteral("I")}, {1, QStringLiteral("1")}},
       "<!--Reset Nueva-->\nquilta\n tarea funcion=instala accion=propietario orden=3056\n cabecera refid=%G codtar=65005 "
       "sec=1\n"},
      {"region reset, Spanish file", 0,
       {{8, QStringLiteral("I")}, {1, QStringLiteral("0")}, {4, QStringLiteral("file:")}, {5, QStringLiteral("r.q")}},
       "<!--Reset No Nueva-->\nquilta\n tarea funcion=instala accion=region orden=1211\n cabecera refid=file: nomfch=r.q "
       "texto=%412 %2238 uiddsp=0 codtar=65006 sec=1 region=instala\n"},
      {"owner change, English, listed store: mode r and af kept", 2,
       {{8, QStringLiteral("I")}, {1, QStringLiteral("1")}, {4, QStringLiteral("file:")}, {5, QStringLiteral("u")},
        {10, QStringLiteral("x")}, {11, QStringLiteral("a|b|c|d|e|f|g")}},
       "<!--Reset Nueva-->\nquilta\n task company=EMP001 encoder=db: channel=02 af=1 function=install action=owner mode=r "
       "order=1231\n store usr=u tsk=a subtsk=b title=c desc=c keytype=e opc=g keycode= sts=f tmcom=10 refsub=\n head "
       "codtar=65005 sec=1 fchval=0001010000 fchcad=9912312359 seg=01\n detail uiddsp=65535 nuiddsp=65535 ncoddsp=65535 "
       "dstcodemp1=255 dstcodemp2=1234 channelmask=A0A1 panid=3011 networkkey=%N idapro=1001 opciones=0F\n"},
      {"region reset, English encoder route", 2, {{8, QStringLiteral("I")}, {1, QStringLiteral("2")}},
       "<!--Reset No Nueva-->\nquilta\n task company=EMP001 encoder=%G channel=01 function=install action=goto mode=p "
       "order=1231\n head uiddsp=65535 codtar=65006 dstrgn=1 af=1 sec=1 fchval=0001010000 fchcad=9912312359 seg=01\n"},
      {"English reset with an empty slot 1 stops", 2, {{8, QStringLiteral("I")}}, ""},
      {"English reset with a short store list stops", 2,
       {{8, QStringLiteral("I")}, {1, QStringLiteral("1")}, {4, QStringLiteral("file:")}, {10, QStringLiteral("x")},
        {11, QStringLiteral("a|b")}},
       ""},
      {"sequence card, block 01", 0, {{8, QStringLiteral("SECUENCIAS_CARD")}, {1, QStringLiteral("01")}}, nullptr},
      {"sequence card without a block stops", 0, {{8, QStringLiteral("SECUENCIAS_CARD")}}, ""},
  };
  for (const Caso& c : casos) {
    // Tests the pointer, not the text: an empty golden is not null and goes to Comprueba as a row
    // that must stop. Only the row of the sequence card has a null golden and continues below.
    if (c.arbol) {
      Comprueba(c);
      continue;
    }
    // The QString constructor can repeat a single character but not a pair, so 200 marks are laid
    // down and each is replaced by 7E. The result is 400 hex digits, 200 bytes, in line with
    // cntmta=200.
    const QString secuencia = QString(200, u'#').replace(u'#', QStringLiteral("7E"));
    // Block 01 counts from zero: 1 * 200 + 1 gives inimta=201. The string is a local variable
    // because the row passed to Comprueba only points at its characters.
    const std::string esperado = "quilta\n tarea funcion=config accion=set orden=1555\n cabecera refid=%G reint=00 "
                                 "codemp1=255 codemp2=1234 codtar=65010 sec=1 tusr=20 fchval=0000000000 "
                                 "fchcad=9999999999 seg=01 shortadd=0111\n detalle\n  detins uiddsp= ind=01\n  mta "
                                 "codemp1=255 codemp2=1234 inimta=201 cntmta=200 fcnon=0004 secmta=" +
                                 secuencia.toStdString() + "\n";
    Comprueba({c.nombre, c.version, c.campos, esperado.c_str()});
  }

  // Master security: the check-out time in both dialects after a comment with the time.
  const QString es = Genera(0, {{8, QStringLiteral("6")}});
  // The leading comment carries the current time, so it is checked here by its fixed beginning
  // alone.
  EXPECT_TRUE(es.contains(QLatin1String("<!--Seguridad master: "))) << es.toStdString();
  // section from field 1 drops the first line, the comment, and leaves a text that is the same on
  // every run. The hour 1200 is the check-out time stored in cfg by SetUp.
  EXPECT_EQ(ArbolXml(es).section(u'\n', 1).toStdString(),
            Esperado(QStringLiteral("quilta\n tarea funcion=gestion accion=backup orden=1211\n cabecera refid=%G uiddsp=0 "
                                    "codtar=65002 sec=1 fchval=0000000000 fchcad=9999999999 opc=1 dias=1 hora=1200 "
                                    "fcnon=0004\n")).toStdString());
  const QString en = Genera(2, {{8, QStringLiteral("6")}});
  EXPECT_EQ(ArbolXml(en).section(u'\n', 1).toStdString(),
            Esperado(QStringLiteral("quilta\n task company=EMP001 encoder=%G mode=p channel=01 function=access "
                                    "action=backup order=1232\n head codtar=65002 codequi=65002 sec=1 fchval=0001010000 "
                                    "fchcad=9912312359 seg=01 af=1\n detail opc=1 uiddsp=65535 dias=1 hora=1200 fcn=4\n"))
                .toStdString());
}

TEST_P(TareasFijas, InitialiserCards) {
  // With the lock columns of the room empty the builder has to fall back on its defaults, which
  // differ by version: tamotor is 100 in generation 0, 50 in generation 1 and 250 in English. Only
  // mcer has a value, 100, to show that it counts as 0 and leaves mcer=80.
  Sitio().Ejecuta(QStringLiteral("UPDATE habitacion SET tamotor = '', tcmotor = '', motoropmx = '', motoropmn = '', "
                                 "mcer = '100', tcer = '', rssi = '', thi = '', thq = '', blesw = '', fpriv = '' "
                                 "WHERE numhab = '0101'"));
  Sitio().Ejecuta(QStringLiteral("UPDATE cfg SET accesomaestras = 1"));
  // Slots that the rows below start from: 1 is the room, 5 comes out as temotor, 20 as the device
  // number and 10 as codarea1, which only the English task has. Slot 13 is read as hex, and 22
  // with TARJETA keeps the Spanish task on the encoder route.
  const Slots base = {{8, QStringLiteral("24")}, {1, QStringLiteral("0101")}, {5, QStringLiteral("9")},
                      {10, QStringLiteral("44")}, {13, QStringLiteral("00")}, {20, QStringLiteral("2")},
                      {21, QStringLiteral("0")}, {22, QStringLiteral("TARJETA")}};
  // The option in slot 13 works inverted: 00 gives regconfig 0002, and hex 10 gives 0000. The
  // device number 40000 must stop the builder, being above 32767, the top of a signed 16-bit
  // number. The mta records begin at 001, 201, 401, 601 and 801, one for each block of 200.
  const Caso casos[] = {
      {"Spanish room lock, defaults of generation 0, option bit set", 0, base,
       "<!--Inicializadora Habitacion 0101-->\nquilta\n tarea funcion=instala accion=dispositivo orden=1211\n cabecera "
       "refid=%G codtar=65007 codemp1=255 codemp2=1234 sec=1 modelo=hab001\n detalle\n  regbas uiddsp=2 seg1=00 seg2=00 "
       "seg3=FF seg4=FF seg5=FF seg6=00 seg7=00 seg8=00 ue0=FF ue1=FF ue2=FF ue3=FF tuca=00 manon=0004 regconfig=0002\n"
       "  regcer temotor=9 temotorren=0 fpriv=5 topuab=10 pila1=3500 pila2=3400 pila3=3300 tamotor=100 tcmotor=100 "
       "motoropmx=1024 motoropmn=16 fwuzigbee=15 fwu=5 actbyte=0 insbyte=0 stsbyte=0 alabyte=0\n  regdsp coddsp=2 "
       "codmapdsp=2 codarea=%Z tusr=FF\n"},
      {"Spanish generation 1 file task, option bit clear (hex 10)", 1,
       Con(base, {{13, QStringLiteral("10")}, {22, QString()}, {23, QStringLiteral("ini.q")}}),
       "<!--Inicializadora Habitacion 0101-->\nquilta\n tarea funcion=instala accion=dispositivo orden=1211\n cabecera "
       "refid=file: nomfch=ini.q texto=%15: 0101 codtar=65007 codemp1=255 codemp2=1234 sec=1 modelo=cerv11\n detalle\n"
       "  regbas uiddsp=2 seg1=00 seg2=00 seg3=FF seg4=FF seg5=FF seg6=00 seg7=00 seg8=00 ue0=FF ue1=FF ue2=FF ue3=FF "
       "tuca=00 manon=0004 regconfig=0000\n  regcer temotor=9 temotorren=0 fpriv=5 topuab=10 pila1=3500 pila2=3400 "
       "pila3=3300 tamotor=50 tcmotor=300 motoropmx=4095 motoropmn=16 fwuzigbee=15 fwu=5 actbyte=0 insbyte=0 stsbyte=0 "
       "alabyte=0\n  regdsp coddsp=2 codmapdsp=2 codarea=%Z tusr=FF\n"},
      {"English room lock: defaults, mcer 100 counts as 0, listed store", 2,
       Con(base, {{23, QStringLiteral("u")}, {25, QStringLiteral("x")}, {26, QStringLiteral("a|b|c|d|e|f|g")}}),
       "<!--Inicializadora Habitacion 0101-->\nquilta\n task company=EMP001 encoder=db: channel=02 function=install "
       "action=create mode=x order=1232\n store usr=u tsk=a subtsk=b title=c desc=c keytype=e opc=g keycode= sts=f "
       "tmcom=10\n head codtar=65007 sec=1 fchval=0001010000 fchcad=9912312359 model=generic seg=01\n detail "
       "uiddsp=65535\n body\n  regcer tamotor=250 tcmotor=250 temotor=9 temotorren=0 fpriv=5 pila1=3400 pila2=3100 "
       "pila3=2000 mcer=80\n  regzig systemtype=01 channelmask=0203 panid=4 sleeptime=5 txpower=6 networkkey=%K "
       "nodetype=09 networkstatus=10 extaddr=1100000000000012 shortaddr=13 workingchannel=14 parentshortaddr=15 "
       "parentextaddr=1600000000000017 lqi=18 rssi=19\n  regbas uiddsp=2 seg1=01 seg2=01 seg3=00 seg4=00 seg5=00 seg6=00 "
       "seg7=00 seg8=00 ue0=FF ue1=FF ue2=FF ue3=FF tuca=00 fman=0 regcfg0=06 regcfg2=00\n  regdsp coddsp=2 codmapdsp=2 "
       "codarea1=44 codarea2=0 codarea3=0 codarea4=0 codarea5=65535 tusr=FF\n  reglog "
       "selector=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\n  regble rssi=-50 "
       "advscan=00000000000000000000000000000000 ebdaddrw=00 bdaddrw=000000000000 ebdaddrf=00 bdaddrf=000000000000 "
       "interval=32 window=32 scantimeout=600 intmin=6 intmax=6 slavelatency=0 conntimeout=300 powerlevel=7 active=00 "
       "uuidsize=0 enotification=1 uuid=%Ud0 txuuid=%Ud1 rxuuid=%Ud2\n  regmta\n   mta inimta=001 fcn=5 resmta=7E\n"
       "   mta inimta=201 fcn=5 resmta=7E\n   mta inimta=401 fcn=5 resmta=7E\n   mta inimta=601 fcn=5 resmta=7E\n"
       "   mta inimta=801 fcn=5 resmta=7E\n  regnfc reqa=3 mirror=2 pps=3 thi=0 thq=1 rfontime=5 stanbytime=300\n"},
      {"English store list of six positions stops", 2,
       Con(base, {{25, QStringLiteral("x")}, {26, QStringLiteral("a|b|c|d|e|f")}}), ""},
      {"slot 13 that is not hex stops", 2, Con(base, {{13, QStringLiteral("zz")}}), ""},
      {"a common-area device number above 16 bits stops", 2,
       Con(base, {{8, QStringLiteral("60")}, {20, QStringLiteral("40000")}}), ""},
  };
  // The Spanish zone is the room's encoder-service zone.
  const QString zona = QString::number(Zona_Quilta_Habitacion(QStringLiteral("0101")));
  for (const Caso& c : casos) {
    // Esperado does not know %Z, so it is filled in here. An empty golden has nothing to replace
    // and stays empty, which keeps the rows that must stop working as such. The string has to live
    // until Comprueba returns.
    const std::string a = QString::fromLatin1(c.arbol).replace(QStringLiteral("%Z"), zona).toStdString();
    Comprueba({c.nombre, c.version, c.campos, a.c_str()});
  }
  // modoresid.txt: fman 7 and the second mcer bit.
  Sitio().bd.sitio.PonMarca(QStringLiteral("modoresid.txt"));
  // The same slots as the base rows, built again with the marker file in place. The second bit
  // adds 40 to the usual 80, which gives C0, and fman goes from 0 to 7.
  const QString resid = Genera(2, base);
  EXPECT_TRUE(resid.contains(QLatin1String("mcer=\"C0\""))) << resid.toStdString();
  EXPECT_TRUE(resid.contains(QLatin1String("fman=\"7\"")));
  // The marker would change the English initialiser tasks built after it, so it is taken away
  // again. The checks above are EXPECT and not ASSERT, so a failed one still lets this line run.
  Sitio().bd.sitio.QuitaMarca(QStringLiteral("modoresid.txt"));
}

TEST_P(TareasFijas, DateTimeAuditBatteryAndCalibration) {
  // The date 05/03/2025 is day first and becomes 250305; 09:07 becomes 0907. Slot 10 of an audit
  // is the file name in Spanish but the audit name in English, where it gives key type 0 and no
  // title. An audit list is read up to position 8 for qty, so it needs nine entries, two more than
  // the seven of other lists. Calibration takes a pair: " 3,4 " gives thi=3 and thq=4, while the
  // comment keeps the blanks, and a single 3 stops.
  const Caso casos[] = {
      {"date and time, Spanish, coordinator", 0,
       {{8, QStringLiteral("8")}, {2, QStringLiteral("05/03/2025")}, {4, QStringLiteral("09:07")},
        {9, QStringLiteral("COORDINADOR")}},
       "quilta\n tarea funcion=config accion=set orden=1555\n cabecera refid=%O reint=00 codemp1=255 codemp2=1234 "
       "codtar=65001 sec=1 tusr=20 fchval=0000000000 fchcad=9999999999 seg=01 shortadd=0111\n detalle\n  fyhset "
       "fecha=250305 hora=0907\n"},
      {"date and time, English encoder route, mode r", 2,
       {{8, QStringLiteral("8")}, {2, QStringLiteral("05/03/2025")}, {4, QStringLiteral("21:30")}, {20, QStringLiteral("x")}},
       "quilta\n task company=EMP001 encoder=%G channel=01 function=config action=datetime mode=r order=1232\n head "
       "codtar=65001 sec=1 fchval=0001010000 fchcad=9912312359 seg=01 af=1 codequi=65001\n detail uiddsp=65535 "
       "date=250305 time=2130\n"},
      {"date and time, English database route: no date anywhere", 2,
       {{8, QStringLiteral("8")}, {12, QStringLiteral("file:")}, {14, QStringLiteral("u")}},
       "quilta\n task company=EMP001 encoder=db: channel=02 function=command action= mode=p order=1232\n store usr=u "
       "tsk=u subtsk= title=%2225 desc=%2225 keytype=6 opc=3 keycode= sts=2 tmcom=10\n head mskdsp=65535 "
       "fchval=0001010000 fchcad=9912312359\n"},
      {"date and time, English database route, short list stops", 2,
       {{8, QStringLiteral("8")}, {12, QStringLiteral("file:")}, {20, QStringLiteral("x")}, {21, QStringLiteral("a|b|c|d|e|f")}},
       ""},
      {"time query, Spanish", 0, {{8, QStringLiteral("CONSULTAR_HORA")}},
       "<!--Auditoria-->\nquilta\n tarea funcion=p2p accion=fyh orden=1211\n cabecera refid=%P region=uso\n"},
      {"audit, Spanish file", 0, {{8, QStringLiteral("7")}, {9, QStringLiteral("file:")}, {10, QStringLiteral("a.q")}},
       "<!--Auditoria-->\nquilta\n tarea funcion=audita accion=total orden=1211\n cabecera refid=file: nomfch=a.q "
       "texto=Auditoria uiddsp=0 codtar=65012 sec=1\n"},
      {"audit, English encoder route: no store", 2, {{8, QStringLiteral("7")}, {9, QStringLiteral("E1")}},
       "<!--Auditoria-->\nquilta\n task company=EMP001 encoder=%G channel=01 mode=p function=command action= "
       "order=1232\n head mskdsp=65535 fchval=0001010000 fchcad=9912312359\n"},
      {"audit, English file with an audit name: key type 0, empty title, qty 200", 2,
       {{8, QStringLiteral("7")}, {9, QStringLiteral("file:")}, {10, QStringLiteral("parcial")}, {14, QStringLiteral("u")}},
       "<!--Auditoria-->\nquilta\n task company=EMP001 encoder=db: channel=02 mode=p function=command action= "
       "order=1232\n store usr=u tsk=u subtsk=parcial keytype=0 opc=3 keycode= title= desc= sts=1 tmcom=10 qty=200\n head "
       "mskdsp=65535 fchval=0001010000 fchcad=9912312359\n"},
      {"audit, English listed store with qty", 2,
       {{8, QStringLiteral("7")}, {9, QStringLiteral("file:")}, {14, QStringLiteral("u")}, {15, QStringLiteral("x")},
        {16, QStringLiteral("a|b|c|d|e|f|g|h|i")}},
       "<!--Auditoria-->\nquilta\n task company=EMP001 encoder=db: channel=02 mode=p function=command action= "
       "order=1232\n store usr=u tsk=a subtsk=b keytype=e opc=g keycode= title=c desc=c sts=f tmcom=10 qty=i\n head "
       "mskdsp=65535 fchval=0001010000 fchcad=9912312359\n"},
      {"audit list without position 8 stops", 2,
       {{8, QStringLiteral("7")}, {9, QStringLiteral("file:")}, {15, QStringLiteral("x")}, {16, QStringLiteral("a|b|c|d|e|f|g|h")}},
       ""},
      {"battery query", 2, {{8, QStringLiteral("CONSULTAR_BATERIAS")}, {14, QStringLiteral("u")}},
       "quilta\n task company=EMP001 encoder=db: channel=02 function=command action= mode=p order=1232\n store usr=u tsk=u "
       "subtsk= title=%2230 desc=%2230 keytype=12 sts=2 opc=3 keycode= tmcom=10\n head mskdsp=65535 fchval=0001010000 "
       "fchcad=9912312359\n"},
      {"calibration cards for new locks, blanks trimmed", 2,
       {{8, QStringLiteral("TARJETAS_CALIBRAR")}, {1, QStringLiteral("1")}, {2, QStringLiteral(" 3,4 ")}},
       "<!--Calibrar Nueva  3,4 -->\nquilta\n task company=EMP001 encoder=%G mode=i channel=01 function=config "
       "action=register order=1232\n head codtar=65014 codequi=65014 sec=1 fchval=0001010000 fchcad=9912312359 seg=01 "
       "af=1\n body\n  cabset uiddsp=65535\n  regnfc reqa=3 mirror=2 pps=3 thi=3 thq=4 rfontime=5 stanbytime=300\n"},
      {"calibration cards with one value stop", 2,
       {{8, QStringLiteral("TARJETAS_CALIBRAR")}, {1, QStringLiteral("0")}, {2, QStringLiteral("3")}}, ""},
      {"calibration configuration, kind 1", 2, {{8, QStringLiteral("CALIBRAR_CONF")}, {14, QStringLiteral("u")}},
       "quilta\n task company=EMP001 encoder=db: channel=02 function=command action= mode=p order=1232\n store usr=u tsk=u "
       "subtsk= title=%2318 desc=%2318 keytype=14 sts=1 opc=3 keycode= tmcom=10 reqa=23 mirror=34 pps=12\n head "
       "mskdsp=65535 fchval=0001010000 fchcad=9912312359\n"},
      {"calibration configuration, named kind: key type 0", 2,
       {{8, QStringLiteral("CALIBRAR_CONF")}, {14, QStringLiteral("u")}, {19, QStringLiteral("k")}},
       "quilta\n task company=EMP001 encoder=db: channel=02 function=command action= mode=p order=1232\n store usr=u tsk=u "
       "subtsk=k title= desc= keytype=0 sts=1 opc=3 keycode= tmcom=10\n head mskdsp=65535 fchval=0001010000 "
       "fchcad=9912312359\n"},
  };
  for (const Caso& c : casos) {
    QString arbol = QLatin1String(c.arbol);
    // %O and %P are used by this table alone, so they are filled in here from the settings and the
    // remaining placeholders are left for Esperado.
    arbol.replace(QStringLiteral("%O"), Ajustes().CoreCoorNom).replace(QStringLiteral("%P"), Ajustes().CoreP2PNom);
    const std::string a = arbol.toStdString();
    Comprueba({c.nombre, c.version, c.campos, a.c_str()});
  }
}

// A radio key still at its shipped default is logged once, not at every card; a key
// the installation changed is not logged and goes into the task.
TEST_P(TareasFijas, DefaultInstallationValueIsLoggedOnce) {
  SitioPrueba& s = Sitio().bd.sitio;
  // With this marker in place the site writes the log that is read further down.
  s.PonMarca(QStringLiteral("debug.txt"));
  // An owner change in English, the task that carries the owner network key as networkkey.
  const Slots dueno = {{8, QStringLiteral("I")}, {1, QStringLiteral("1")}};
  Genera(2, dueno);
  // The second, identical card is the point of the test: a warning tied to each card would put the
  // name in the log twice.
  Genera(2, dueno);
  QFile log(FicheroLog());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString texto = QString::fromUtf8(log.readAll());
  // Counts the name of the value in the whole file, so the log must not contain it from before
  // this test.
  EXPECT_EQ(texto.count(QLatin1String("ClaveRedPropietario")), 1) << texto.toStdString();
  // The log may name the setting, but its value must not appear anywhere in it.
  EXPECT_FALSE(texto.contains(Secreto(QStringLiteral("ClaveRedPropietario"))));
  s.QuitaMarca(QStringLiteral("debug.txt"));
}

// A TEST_P body runs only for the parameters listed in an instantiation, so the TareasFijas tests
// run on SQLite alone; another engine would have to be added to Values. NombreMotor supplies the
// engine part of the test names.
INSTANTIATE_TEST_SUITE_P(SoloSQLite, TareasFijas, ::testing::Values(MotorBD::SQLite), NombreMotor);

}  // namespace
