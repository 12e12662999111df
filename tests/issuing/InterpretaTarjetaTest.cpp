/*
 * Feeds raw card records, written as spaced hex text, to the interpreter and checks the class
 * code, description, holder and extra text that come back. Expected wording is fetched by number
 * from the same language table the code under test uses, so the checks compare meanings and not
 * fixed phrases. Several tests first write rows to the site database, because holders, cylinder
 * cards and service numbers are resolved there. Two process-wide inputs, the site settings and the
 * library mode, also change results and have to be set before the call.
 */
#include "issuing/InterpretaTarjeta.h"

#include "issuing/CamposTarjeta.h"
#include "issuing/OperacionTarjeta.h"
#include "issuing/TiposTarjeta.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/Idiomas.h"
#include "shared/RtError.h"
#include "tests/support/SitioBD.h"

#include <gtest/gtest.h>

namespace {

// Parameterised fixture on a site database. Its static helpers keep the test bodies to one line
// per expectation, and the results are std::string so that a failed comparison prints readable
// text.
class InterpretaTarjetaDemo : public PruebaBD {
 protected:
  void SetUp() override {
    PruebaBD::SetUp();
    ReiniciaOperacionTarjeta();
  }

  struct Resultado {
    std::string codigo, descripcion, titular, extra;
  };
  // InterpretaTarjeta answers through its four last arguments. The input is copied into a local
  // variable first, so a const string or a temporary can be passed here. The second argument is
  // fixed at false; the test that needs true calls InterpretaTarjeta itself.
  static Resultado Interpreta(const QString& datos) {
    QString d = datos, c, de, t, e;
    InterpretaTarjeta(d, false, 0, 0, c, de, t, e);
    return {c.toStdString(), de.toStdString(), t.toStdString(), e.toStdString()};
  }
  static std::string T(int n) { return TextoIdioma(n).toStdString(); }
};

// A 31-byte guest record of room 0101 (bytes counted from 1 as the log reads them).
QString Huesped(const char* cama, const char* habitacion = "00 01 01") {
  // Counted from 1, the bed fills bytes 10 and 11 and the room bytes 12 to 14, so "00 01 01" reads
  // as room 0101. The stay follows as minute, hour, day, month and year: "35 14 07 05 24" is 14:35
  // on 07/05/2024, and "00 12 09 05 24" is 12:00 on 09/05/2024. The first byte, 47, is the letter
  // G.
  return QStringLiteral("47 00 00 00 01 00 C0 9C C0 %1 %2 00 00 00 00 00 03 01 35 14 07 05 24 00 12 09 05 24")
      .arg(QLatin1String(cama), QLatin1String(habitacion));
}

TEST_P(InterpretaTarjetaDemo, CardTypeDescriptionsComeFromTheLanguageTable) {
  // Codes are case-sensitive: "i" and "I" are different card types with different texts.
  EXPECT_EQ(DescripcionTipoTarjeta(QStringLiteral("i")).toStdString(), T(2048));
  EXPECT_EQ(DescripcionTipoTarjeta(QStringLiteral("I")).toStdString(), T(412));
  // An empty code and an unknown one share the same fallback text, so a description is never left
  // blank here.
  EXPECT_EQ(DescripcionTipoTarjeta(QString()).toStdString(), T(193));
  EXPECT_EQ(DescripcionTipoTarjeta(QStringLiteral("ZZ")).toStdString(), T(193));
  EXPECT_EQ(DescripcionTipoTarjeta(QStringLiteral("SH")).toStdString(), T(189) + ": " + T(375));
  EXPECT_EQ(DescripcionTarjetaEspecial(QStringLiteral("4")).toStdString(), T(24));
  // This global field must be set before the call, since the description of special card 22 is
  // built from it: two texts joined by a space.
  CamposTarjeta[11] = QStringLiteral("1");
  EXPECT_EQ(DescripcionTarjetaEspecial(QStringLiteral("22")).toStdString(), T(244) + " " + T(1055));
}

TEST_P(InterpretaTarjetaDemo, LiftCodesFromTheFirstTwoBytes) {
  // The first byte must be 01, and the second then picks the code: 02 gives AC, 00 gives AS and 03
  // gives AH. The further byte in this input does not alter the result.
  EXPECT_EQ(TipoTarjetaAS(QStringLiteral("01 02 00")), QStringLiteral("AC"));
  EXPECT_EQ(TipoTarjetaAS(QStringLiteral("01 00")), QStringLiteral("AS"));
  EXPECT_EQ(TipoTarjetaAS(QStringLiteral("01 03")), QStringLiteral("AH"));
  EXPECT_EQ(TipoTarjetaAS(QStringLiteral("10 00")), QString());
  EXPECT_EQ(TipoTarjetaAS(QString()), QString());
}

TEST_P(InterpretaTarjetaDemo, ServiceSequenceNumbersClassifyByTableOrBySpecialNumber) {
  // Number 7 belongs to a room row and 8 to a staff row, so the first yields the room as holder
  // and the second the staff name. The last row carries number 0.
  Ejecuta(QStringLiteral(
      "INSERT INTO secuenciasdisp (tipotabla, codigotabla, codigo, codigocil, secuenciaascensor, secuenciacilindro, "
      "secuenciaquilta) VALUES ('H', '0101', 7, 7, 1, 1, 1), ('S', 'S001', 8, 8, 1, 1, 1), ('R', 'X', 0, 0, 1, 1, 1)"));
  struct Caso {
    const char* numero;
    const char* codigo;
    // Empty text and 0 both classify as OH without a holder. Numbers such as 65005 and 57544 get
    // their code although no row inserted here holds them, while 99 matches nothing and leaves the
    // code empty.
    const char* titular;
  } casos[] = {{"7", "G", "0101"}, {"8", "OS", "Housekeeping 1"}, {"", "OH", ""}, {"0", "OH", ""},
               {"65005", "I", ""}, {"65006", "I", ""},               {"57544", "QA", ""}, {"99", "", ""}};
  for (const auto& c : casos) {
    QString codigo, descripcion, titular, estado;
    ClasificaTarjeta(QLatin1String(c.numero), codigo, descripcion, titular, estado);
    EXPECT_EQ(codigo, QLatin1String(c.codigo)) << c.numero;
    EXPECT_EQ(titular, QLatin1String(c.titular)) << c.numero;
    // This holds for 99 too: its code is empty, yet the description is the fallback text for
    // unknown types.
    EXPECT_EQ(descripcion, DescripcionTipoTarjeta(codigo)) << c.numero;
  }
  QString a, b, c, d;
  // Text that is not wholly a number is refused with an error; it is not read as 12.
  EXPECT_THROW(ClasificaTarjeta(QStringLiteral("12a"), a, b, c, d), RtError);
}

TEST_P(InterpretaTarjetaDemo, GuestCardsNameTheirRoomAndBed) {
  EXPECT_EQ(Interpreta(Huesped("00 00")).codigo, "G");
  EXPECT_EQ(Interpreta(Huesped("00 00")).descripcion, T(182));
  EXPECT_EQ(Interpreta(Huesped("00 00")).titular, "0101");
  EXPECT_EQ(Interpreta(Huesped("00 00")).extra, "");
  EXPECT_EQ(Interpreta(Huesped("00 12")).extra, T(2278) + ": 1") << "bed 12 has no name";
  EXPECT_EQ(Interpreta(Huesped("00 03")).extra, T(2278) + ": 3");
  // Bed 2 of room 0306 has a name, so both the label and the value change: text 2042 with the name
  // replaces text 2278 with the number.
  EXPECT_EQ(Interpreta(Huesped("00 02", "00 03 06")).extra, T(2042) + ": Bed B");
  // The first byte is still 47, yet the code is OHB and not G, so that byte alone does not settle
  // the class. The digits after B0 supply the 1234 of the holder.
  const Resultado camas = Interpreta(QStringLiteral("47 00 00 00 01 00 00 00 02 00 00 B0 12 34 00"));
  EXPECT_EQ(camas.codigo, "OHB");
  EXPECT_EQ(camas.titular, "1234-3");
}

// A bed without a name is shown by its number; the interface program shows the numbers
// above 10 as bed 1, the card-encoding library as they are.
TEST_P(InterpretaTarjetaDemo, UnnamedBedsAboveTenInTheProgramAndTheLibrary) {
  struct Caso {
    const char* nombre;
    bool libreria;
    const char* cama;
    std::string extra;
  };
  const Caso casos[] = {{"program, bed 12", false, "00 12", T(2278) + ": 1"},
                        {"library, bed 12", true, "00 12", T(2278) + ": 12"},
                        {"program, bed 3", false, "00 03", T(2278) + ": 3"},
                        {"library, bed 3", true, "00 03", T(2278) + ": 3"},
                        {"library, named bed", true, "00 02", T(2042) + ": Bed B"}};
  for (const Caso& c : casos) {
    // The mode is process-wide and has to be set before each interpretation, as it decides whether
    // bed 12 is shown as 1 or as 12.
    FijaModoLibreria(c.libreria);
    // Wrapping in QByteArray compares the characters; comparing two const char pointers would
    // compare addresses. Only the named bed needs room 0306.
    const char* habitacion = QByteArray(c.cama) == "00 02" ? "00 03 06" : "00 01 01";
    EXPECT_EQ(Interpreta(Huesped(c.cama, habitacion)).extra, c.extra) << c.nombre;
  }
  // Put back so that later tests in the same process do not run in library mode.
  FijaModoLibreria(false);
}

TEST_P(InterpretaTarjetaDemo, StaffAndOtherCards) {
  const QString serie = QStringLiteral("00 00 AB CD");
  // Builds 13 bytes: 4F (the letter O), the four serial bytes, seven zeros and the flag byte. With
  // the rest equal, the flag alone turns the card into OH (01), OE (03) or OS (02).
  const auto staff = [&](const char* banderas) {
    return Interpreta(QStringLiteral("4F ") + serie + QStringLiteral(" 00 00 00 00 00 00 00 ") + QLatin1String(banderas));
  };
  EXPECT_EQ(staff("01").codigo, "OH");
  EXPECT_EQ(staff("03").codigo, "OE");
  EXPECT_EQ(staff("02").codigo, "OS");
  // The table stores the serial without spaces, so the record's "00 00 AB CD" has to match
  // 0000ABCD.
  Ejecuta(QStringLiteral("INSERT INTO tarjetasanuladas (nroserierf, codigo) VALUES ('0000ABCD', 'S002')"));
  EXPECT_EQ(staff("02").titular, "Housekeeping 2") << "a serial found only among the cancelled ones";
  const Resultado numerada = Interpreta(QStringLiteral("53 00 00 00 01 00 00 00 00 00 B0 12 34"));
  EXPECT_EQ(numerada.codigo, "SM");
  EXPECT_EQ(numerada.titular, "1234");
  // Without lockers at the site, a first byte of 07 is an unknown type; the locker test below gets
  // PF from the same bytes.
  EXPECT_EQ(Interpreta(QStringLiteral("07 00 00 00 00")).descripcion, T(193));
}

TEST_P(InterpretaTarjetaDemo, LockerKindsWhenTheSiteHasLockers) {
  // The setting is read during interpretation, so it must be on before the calls. It does not make
  // every low first byte a locker card: 03 stays unknown.
  Ajustes().VersionStowmax = true;
  EXPECT_EQ(Interpreta(QStringLiteral("07 00 00 00 00")).codigo, "PF");
  EXPECT_EQ(Interpreta(QStringLiteral("07 00 00 00 00")).descripcion, T(2035));
  EXPECT_EQ(Interpreta(QStringLiteral("03 00 00 00 00")).descripcion, T(193));
}

TEST_P(InterpretaTarjetaDemo, EmptyDataGivesNothing) {
  const Resultado r = Interpreta(QString());
  // No data leaves even the description empty, unlike an unknown card, which gets the fallback
  // text. Zero bytes get a text of their own, and text that is not hex throws.
  EXPECT_EQ(r.codigo + r.descripcion + r.titular + r.extra, "");
  EXPECT_EQ(Interpreta(QStringLiteral("00 00 00")).descripcion, T(48));
  EXPECT_THROW(Interpreta(QStringLiteral("ZZ 00")), RtError);
}

// A blank card names no class: the code stays empty (not the character 0x00).
TEST_P(InterpretaTarjetaDemo, BlankCardHasNoCode) {
  const Resultado r = Interpreta(QStringLiteral("00 00 00 00 01"));
  EXPECT_EQ(r.codigo, "");
  EXPECT_EQ(r.titular, "");
}

// The state text of a card's holder: the cancellation text and the date it was cancelled,
// read the same from either engine; a cancelled card without its date is still cancelled.
TEST_P(InterpretaTarjetaDemo, CancellationStateOfTheHolder) {
  struct Caso {
    const char* nombre;
    int baja;
    // A null QVariant is stored as SQL NULL. The first case has a date but baja 0, which shows
    // that the flag decides and the date is only added to the text.
    QVariant fecha;
    std::string estado;  // after the text 2022; "-" for no state at all
  };
  const Caso casos[] = {
      {"not cancelled", 0, QVariant(QDate(2024, 3, 15)), "-"},
      {"cancelled on a date", 1, QVariant(QDateTime(QDate(2024, 3, 15), QTime(0, 0))), ", 15/03/2024"},
      {"cancelled without a date", 1, QVariant(), ""},
  };
  // Ties the serial to general card 1. The loop gives the same serial to a staff row, so one set
  // of cases serves both holder look-ups.
  Ejecuta(QStringLiteral("INSERT INTO globaleslin (codigo, nroserierf, fechadesde) VALUES (1, '0000ABCD', ?)"),
          {QDateTime(QDate(2024, 1, 1), QTime(0, 0))});
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // "-" is needed because an empty suffix already means something: cancelled with no date, where
    // text 2022 stands alone.
    const std::string esperado = c.estado == "-" ? "" : T(2022) + c.estado;
    Ejecuta(QStringLiteral("UPDATE tarjetas SET nroserierf = '0000ABCD', baja = ?, fechabaja = ? WHERE codigo = 'S002'"),
            {c.baja, c.fecha});
    QString estado;
    EXPECT_EQ(PropietarioTarjeta(QStringLiteral("0000ABCD"), estado, QString()), QStringLiteral("Housekeeping 2"));
    EXPECT_EQ(estado.toStdString(), esperado);
    Ejecuta(QStringLiteral("UPDATE globales SET baja = ?, fechabaja = ? WHERE codigo = 1"), {c.baja, c.fecha});
    EXPECT_EQ(PropietarioGlobal(QString(), estado, QStringLiteral("1")), QStringLiteral("General master"));
    EXPECT_EQ(estado.toStdString(), esperado);
  }
}

// An O card that no staff row names takes its holder from its last log row: the text
// between the first two "-" of the description, and nothing when there are fewer.
TEST_P(InterpretaTarjetaDemo, StaffHolderFromTheLastLogRow) {
  struct Caso {
    const char* nombre;
    const char* descripcion;
    std::string titular;
  };
  const Caso casos[] = {
      {"type, holder and state", "Staff card - Ana Ruiz - ", "Ana Ruiz"},
      {"more dashes than two", "Staff card -Ana- x - y", "Ana"},
      {"one dash only", "Staff card - Ana Ruiz", ""},
      {"no dash", "Staff card", ""},
  };
  // Serial 00009999 with flag 02, hence code OS in each case, whatever the log description says.
  const QString cadena = QStringLiteral("4F 00 00 99 99 00 00 00 00 00 00 00 02");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Emptying the log leaves the row of this case as the only one, so a holder cannot come from
    // an earlier case.
    Ejecuta(QStringLiteral("DELETE FROM log"));
    Ejecuta(QStringLiteral("INSERT INTO log (tipo, descripcion, usuario, fecha, hora, cadena) "
                           "VALUES ('OS', ?, 'IFC', '2024-05-07', '14:35', ?)"),
            {QLatin1String(c.descripcion), cadena});
    QString d = cadena, codigo, descripcion, titular, extra;
    InterpretaTarjeta(d, true, 0, 0, codigo, descripcion, titular, extra);
    EXPECT_EQ(codigo, QStringLiteral("OS"));
    EXPECT_EQ(titular.toStdString(), c.titular);
  }
}

TEST_P(InterpretaTarjetaDemo, LastLogRowOfACard) {
  Ejecuta(QStringLiteral(
      "INSERT INTO log (tipo, descripcion, usuario, fecha, hora, cadena) VALUES "
      "('G', 'first', 'IFC', '2024-05-07', '14:35', '47 00 00 00 01 AA'), "
      "('G', 'second', 'IFC', '2024-05-07', '14:36', '47 00 00 00 01 BB'), "
      "('OS', 'other', 'IFC', '2024-05-07', '14:37', '47 00 00 00 01 CC')"));
  QString descripcion;
  // The search text is a prefix of the stored chain. The newest row shares that prefix but has
  // type OS, so the later of the two G rows is returned, with its description in the second
  // argument.
  EXPECT_EQ(UltimoLogTarjeta(QStringLiteral("47 00 00 00 01"), descripcion), QStringLiteral("47 00 00 00 01 BB"));
  EXPECT_EQ(descripcion, QStringLiteral("second"));
  EXPECT_EQ(UltimoLogTarjeta(QStringLiteral("4F"), descripcion), QString());
}

TEST_P(InterpretaTarjetaDemo, CylinderRowOfACardIdIsTheNewestThatNamesItExactly) {
  // Rows that name other ids, the id without its closing "|", the id among others, and in
  // another case: the look-up reads an index the database keeps, with the same result as
  // the search of every row by the pattern.
  Ejecuta(QStringLiteral(
      "INSERT INTO log (tipo, descripcion, usuario, fecha, hora, cadena) VALUES "
      "('CIL_SH', 'a', 'IFC', '2024-05-07', '14:35', '01|0102|cardid=7|'), "
      "('CIL_SH', 'b', 'IFC', '2024-05-07', '14:36', '01|0103|cardid=70|'), "
      "('CIL_SH', 'c', 'IFC', '2024-05-07', '14:37', '01|0104|cardid=7'), "
      "('CIL_G', 'd', 'IFC', '2024-05-07', '14:38', '01|0105|cardid=9|x|CardId=8|'), "
      "('CIL_G', 'e', 'IFC', '2024-05-07', '14:39', '01|0106|CARDID=12|'), "
      "('CIL_SH', 'f', 'IFC', '2024-05-07', '14:40', '01|0107|cardid=|cardid=5|'), "
      "('CIL_SH', 'g', 'IFC', '2024-05-07', '14:41', '01|0201|cardid=123456789012345678901|')"));
  struct Caso {
    const char* nombre;
    // Ids are 32-bit, while the last row inserted names one of 21 digits; that row must neither
    // match nor disturb the look-up.
    qint32 id;
    const char* codigo;
    const char* titular;
  };
  const Caso casos[] = {
      {"id named once", 7, "SHC", "0102"},
      {"longer id not taken for a shorter one", 70, "SHC", "0103"},
      {"second of two ids in one row", 8, "G", "0105"},
      {"first of two ids in one row", 9, "G", "0105"},
      {"name in upper case", 12, "G", "0106"},
      {"id after an empty one", 5, "SHC", "0107"},
      {"id named nowhere: the default kind", 6, "G", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    QString codigo, descripcion, titular, estado;
    // For id 7 the result is room 0102 from the oldest row: the newer row for 0104 lacks the
    // closing "|" and does not count. The row type gives the code, CIL_SH as SHC and CIL_G as G,
    // and the second field of the chain gives the holder.
    InterpretaTarjetaCilindro(c.id, 0, codigo, descripcion, titular, estado);
    EXPECT_EQ(codigo.toStdString(), c.codigo);
    EXPECT_EQ(titular.toStdString(), c.titular);
  }
}

// TEST_P bodies run only when the suite is instantiated with parameter values, so the tests above
// depend on this line.
EN_AMBOS_MOTORES(InterpretaTarjetaDemo);

}  // namespace
