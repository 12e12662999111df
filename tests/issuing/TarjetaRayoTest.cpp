#include "issuing/CadenaCilindro.h"
#include "issuing/CadenaTarjeta.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/PiezasImagen.h"
#include "issuing/SdkTarjetasHotel.h"
#include "issuing/TarjetaConfiguracion.h"
#include "issuing/TarjetaGlobal.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "shared/CarpetaPrograma.h"
#include "shared/CfgXml.h"
#include "shared/EstadoPrograma.h"
#include "shared/RtError.h"
#include "tests/support/ImprimeQt.h"
#include "tests/support/SitioEmision.h"

#include <QFile>
#include <QStringList>

#include <cstring>

#include <gtest/gtest.h>

// The lock-vendor SDK cards through a recorder: which call each card code makes, with the
// exact texts, numbers and buffers derived from the card-field slots.

namespace {

using Slots = std::vector<std::pair<int, const char*>>;

// Records every call as "name|arg|arg|..." (texts quoted, "&" before a number passed by
// reference) and fills the card buffer with 0x11 and the extension buffer with 0x22.
class SdkGrabador final : public SdkTarjetasHotel {
 public:
  QStringList llamadas;
  // Returned by every recorded call. Zero is success; a test sets another value to play an SDK
  // that refuses the card.
  qint32 resultado = 0;

  // The quotes make padding visible in the expected strings: site code 12 arrives as "12  ",
  // filled with spaces to four characters.
  static QString T(const Texto& t) { return u'"' + QString::fromLatin1(t) + u'"'; }
  static QString N(qint32 n) { return QString::number(n); }
  // The buffers are filled whatever resultado says, so a refused call still leaves 0x11 behind and
  // a caller that ignored the status would be caught returning it.
  qint32 Fin(const QStringList& partes, quint8* b, quint8* e = nullptr) {
    llamadas << partes.join(u'|');
    std::memset(b, 0x11, BytesTarjeta);
    if (e) std::memset(e, 0x22, BytesExtension);
    return resultado;
  }

  // The first text is unnamed in this and the other overrides and stays out of the record, so the
  // expected lines start with the call name and the second argument.
  qint32 MakeSystemResetCard(const Texto&, const Texto& o, qint32 n, quint8* b) override {
    return Fin({"SystemReset", T(o), N(n)}, b);
  }
  qint32 MakeSiteCard(const Texto&, const Texto& o, qint32 c, qint32 n, quint8* b) override {
    return Fin({"Site", T(o), N(c), N(n)}, b);
  }
  qint32 MakeClockCard(const Texto&, const Texto& o, const Texto& f, qint32 n, quint8* b) override {
    return Fin({"Clock", T(o), T(f), N(n)}, b);
  }
  // The card number comes by reference here and in MakeGuestCard. The recorder marks it with "&"
  // and leaves it unchanged, so 298 is recorded as &298.
  qint32 MakeSettingCard(const Texto&, const Texto& o, const Texto& p, qint32 t, const Texto& q, const Texto& f,
                         qint32 a, qint32& n, quint8* b) override {
    return Fin({"Setting", T(o), T(p), N(t), T(q), T(f), N(a), u'&' + N(n)}, b);
  }
  qint32 MakeGuestCard(const Texto&, const Texto& o, const Texto& z, const Texto& v1, qint32 s, const Texto& v2,
                       const Texto& v3, qint32 c, const Texto& v4, const Texto& ar, const Texto& i, const Texto& f,
                       qint32& n, quint8* b) override {
    return Fin({"Guest", T(o), T(z), T(v1), N(s), T(v2), T(v3), N(c), T(v4), T(ar), T(i), T(f), u'&' + N(n)}, b);
  }
  qint32 MakeEmergencyCard(const Texto&, const Texto& o, qint32 n, const Texto& f, quint8* b) override {
    return Fin({"Emergency", T(o), N(n), T(f)}, b);
  }
  qint32 MakeMasterCard(const Texto&, const Texto& o, qint32 n, const Texto& f, quint8* b) override {
    return Fin({"Master", T(o), N(n), T(f)}, b);
  }
  // The only call that takes a second buffer, hence the only one after which extension data may be
  // expected.
  qint32 MakeEmployeeCard(const Texto&, const Texto& o, const Texto& h, const Texto& f, const Texto& v,
                          const Texto& ar, qint32 n, quint8* b, quint8* e) override {
    return Fin({"Employee", T(o), T(h), T(f), T(v), T(ar), N(n)}, b, e);
  }
  qint32 MakeMultiBuildingCard(const Texto&, const Texto& o, const Texto& ar, qint32 p, qint32 u, qint32 n,
                               const Texto& f, quint8* b) override {
    return Fin({"MultiBuilding", T(o), T(ar), N(p), N(u), N(n), T(f)}, b);
  }
  qint32 MakeMultiFloorCard(const Texto&, const Texto& o, const Texto& f, qint32 ed, qint32 p1, qint32 p2,
                            const Texto& ar, qint32 n, quint8* b) override {
    return Fin({"MultiFloor", T(o), T(f), N(ed), N(p1), N(p2), T(ar), N(n)}, b);
  }
  qint32 MakeRecordCard(const Texto&, const Texto& o, qint32 t, qint32 n, quint8* b) override {
    return Fin({"Record", T(o), N(t), N(n)}, b);
  }
  qint32 MakeServiceCard(const Texto&, const Texto& o, const Texto& v, qint32 z, qint32 p, qint32 c1, qint32 c2,
                         const Texto& ar, qint32 n, quint8* b) override {
    return Fin({"Service", T(o), T(v), N(z), N(p), N(c1), N(c2), T(ar), N(n)}, b);
  }
  qint32 MakeReportLostCard(const Texto&, const Texto& o, qint32 t, qint32 n, quint8* b) override {
    return Fin({"ReportLost", T(o), N(t), N(n)}, b);
  }
};

class TarjetaRayo : public PruebaEmision {
 protected:
  void SetUp() override {
    PruebaEmision::SetUp();
    // A fatal failure or skip in the base SetUp only leaves that function, so without this check
    // the lines below would go on to use a site that may not have been set up.
    if (HasFatalFailure() || IsSkipped()) return;
    // Twenty-four times "41 " and a last "41" without a space: 25 bytes as spaced hex text.
    Sitio().bd.sitio.Escribe("secrets.xml", "<Habitalis><SdkAutorizacion>" + QByteArray("41 ").repeated(24) +
                                                "41</SdkAutorizacion></Habitalis>\n");
    // Cylinder 7 is what the tables expect for room 0105: it ends the guest card's 010107 and
    // gives both cylinder numbers of the service card.
    Sitio().Ejecuta(QStringLiteral("update habitacion set cilnum = 7 where numhab = '0105'"));
    // The lambda notes which library was asked for and hands out the fixture's own recorder, so
    // the test can inspect the very object the code called.
    FijaFabricaSdk([this](bool rayo) {
      bibliotecas << rayo;
      return sdk;
    });
  }
  void TearDown() override {
    // The factory captured this fixture, so it must be dropped before the fixture is destroyed; an
    // empty function brings back the default binding.
    FijaFabricaSdk({});
    PruebaEmision::TearDown();
  }

  // Loads one card's fields from a clean state. The pairs are applied in order, so a later pair
  // for the same slot wins; slot 8 is written last and therefore always holds the card code,
  // whatever the pairs say.
  void Llena(const char* codigo, const Slots& valores) {
    LimpiaParametros();
    CamposTarjeta[0] = QStringLiteral("12");
    for (const auto& [slot, valor] : valores) CamposTarjeta[slot] = QLatin1String(valor);
    CamposTarjeta[8] = QLatin1String(codigo);
    // The serial is hexadecimal: 12A is 256 + 32 + 10 = 298, the number found in the expected
    // calls.
    Buffers().SerieTarjeta = QStringLiteral("0000012A");  // card number 298
  }

  std::shared_ptr<SdkGrabador> sdk = std::make_shared<SdkGrabador>();
  QList<bool> bibliotecas;
};

// The recorder's 48 card bytes as the code should return them: spaced hex with no space at the
// end.
const QString Tarjeta = QString(QStringLiteral("11 ")).repeated(48).trimmed();

TEST_P(TarjetaRayo, CallsByCode) {
  // Start date and time in slots 2 and 4, end in slots 5 and 7. They come out as year, month, day,
  // hour and minute: 2405101405 and 2405121200.
  const Slots fechas = {{2, "10/05/2024"}, {4, "14:05"}, {5, "12/05/2024"}, {7, "12:00"}};
  // Appends b after a, so b overrides a slot that a already sets: {4, "14:05:37"} replaces 14:05,
  // and {2, "9999"} replaces the start date.
  auto Con = [](Slots a, const Slots& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // One card: version goes to VersionCIL and servicio to SistemaQuilta, since both, with the code
  // and the fields, decide which call is made.
  struct Caso {
    const char* nombre;
    const char* codigo;
    int version;
    bool servicio;
    Slots campos;
    const char* llamada;  // empty: no call
  };
  // In the clock row, 24051014050005 is 24-05-10, 14:05:00 and weekday 05. Area fields are bit
  // masks in hex: 55 is 01010101, so bits 1, 3, 5 and 7 counted from one give "1357", and "0 2"
  // gives "2". The staff rows show the choice of call: format 1 makes an employee card unless
  // servicio is set, and otherwise 9999 as building or floor gives the building card and definite
  // numbers give the floor card.
  const Caso casos[] = {
      {"reset", "SR", 0, false, {}, "SystemReset|\"12  \"|298"},
      {"site card", "I", 0, false, {}, "Site|\"12  \"|0|298"},
      {"clock: date, time and weekday (Friday 05)", "8", 0, false, fechas, "Clock|\"12  \"|\"24051014050005\"|298"},
      {"clock: a start time with seconds passes them", "8", 0, false, Con(fechas, {{4, "14:05:37"}}),
       "Clock|\"12  \"|\"24051014053705\"|298"},
      {"setting 24: slots 12, 10, 19; slot 11 ending in 7 gives 16", "24", 1, false,
       Con(fechas, {{12, "5"}, {10, "2"}, {19, "3"}, {11, "7"}}),
       "Setting|\"12  \"|\"050203\"|0|\"\"|\"24051014050005\"|16|&298"},
      {"setting 60: door one more than slot 3, empty slot 11 gives 4", "60", 0, false, Con(fechas, {{3, "4"}}),
       "Setting|\"12  \"|\"000005\"|4|\"5\"|\"24051014050005\"|4|&298"},
      {"guest of a cylinder room: zone-floor-cylinder, sequence, areas 1 3 5 7, validity", "01", 1, false,
       Con(fechas, {{1, "0105"}, {18, "L"}, {9, "65"}, {12, "00000000 55"}}),
       "Guest|\"12  \"|\"010107\"|\"\"|65|\"\"|\"\"|0|\"\"|\"1357\"|\"2405101405\"|\"2405121200\"|&298"},
      {"guest of another room: 000000 and 255, still its validity", "01", 0, false,
       Con(fechas, {{1, "0105"}, {18, "C"}, {9, "65"}, {12, "1"}}),
       "Guest|\"12  \"|\"000000\"|\"\"|255|\"\"|\"\"|0|\"\"|\"1\"|\"2405101405\"|\"2405121200\"|&298"},
      {"owner card 12: always 000000, 255 and no dates", "12", 0, false, Con(fechas, {{1, "0105"}, {18, "L"}, {9, "65"}}),
       "Guest|\"12  \"|\"000000\"|\"\"|255|\"\"|\"\"|0|\"\"|\"\"|\"0101010101\"|\"\"|&298"},
      {"emergency C", "C", 0, false, Con(fechas, {{12, "1"}}), "Emergency|\"12  \"|298|\"2405121200\""},
      {"master C", "C", 0, false, Con(fechas, {{12, "0"}}), "Master|\"12  \"|298|\"2405121200\""},
      {"staff on format 1: employee card", "3", 1, false, Con(fechas, {{9, "7"}, {12, "0 2"}}),
       "Employee|\"12  \"|\"\"|\"2405121200\"|\"\"|\"2\"|298"},
      {"staff, building 9999: buildings 1 to 99", "4", 0, false, Con(fechas, {{11, "9999"}, {10, "3"}}),
       "MultiBuilding|\"12  \"|\"\"|1|99|298|\"2405121200\""},
      {"staff, building 3 floor 9999: building 3 alone", "5", 0, false, Con(fechas, {{11, "3"}, {10, "9999"}}),
       "MultiBuilding|\"12  \"|\"\"|3|3|298|\"2405121200\""},
      {"staff, no limit: floors of building 3", "3", 4, false, Con(fechas, {{2, "9999"}, {11, "3"}, {10, "2"}}),
       "MultiFloor|\"12  \"|\"\"|3|2|2|\"\"|298"},
      {"staff on an encoder-service site: slots 28-30, no employee card", "3", 1, true,
       Con(fechas, {{28, "2"}, {29, "1"}, {30, "4"}}), "MultiFloor|\"12  \"|\"2405121200\"|2|1|4|\"\"|298"},
      {"record card", "7C", 0, false, {{1, "77"}}, "Record|\"12  \"|77|298"},
      {"service card of room 0105", "12C", 0, false, {{1, "0105"}}, "Service|\"12  \"|\"\"|1|1|7|7|\"\"|298"},
      {"report-lost card", "LC", 0, false, {{1, "77"}}, "ReportLost|\"12  \"|77|298"},
      {"22 makes no call", "22", 0, false, {}, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Ajustes().VersionCIL = static_cast<qint16>(c.version);
    Ajustes().SistemaQuilta = c.servicio;
    sdk->llamadas.clear();
    bibliotecas.clear();
    Llena(c.codigo, c.campos);
    // A leftover from an earlier card: each call must replace or clear it, even the code that
    // calls no SDK function.
    Buffers().CadenaCilindroExt = QStringLiteral("old");
    const QString r = Genera_TarjetaRayo(QLatin1String(c.codigo));
    if (*c.llamada == '\0') {
      EXPECT_TRUE(sdk->llamadas.isEmpty());
      EXPECT_EQ(r, QString());
      EXPECT_EQ(Buffers().CadenaCilindroExt, QString());
      continue;
    }
    // Must hold before entry 0 is read; a fatal failure here ends the whole test, not just this
    // row.
    ASSERT_EQ(sdk->llamadas.size(), 1);
    EXPECT_EQ(sdk->llamadas[0], QLatin1String(c.llamada));
    EXPECT_EQ(bibliotecas, QList<bool>{c.version == 1}) << "format 1 takes the newer library";
    EXPECT_EQ(r, Tarjeta);
    // Extension data is expected for the employee call alone, 2688 bytes of 0x22; for the other
    // calls the buffer must end up empty.
    const bool empleado = QByteArray(c.llamada).startsWith("Employee");
    EXPECT_EQ(Buffers().CadenaCilindroExt,
              empleado ? QString(QStringLiteral("22 ")).repeated(2688).trimmed() : QString());
  }
}

// The card-encoding library has no R4 cylinder format: on cylinder format 3 every class
// builds its cylinder data as on any format other than 2, through the SDK.
TEST_P(TarjetaRayo, LibraryBuildsCylinderFormatThreeAsAnyFormatOtherThanTwo) {
  struct Caso {
    const char* nombre;
    bool libreria;
    const char* codigo;
    std::function<void()> construye;
    bool llamaSdk;
  };
  // CilindroPorVersion returns its text, while the Genera functions in the table take no arguments
  // and return nothing. Storing the result in the shared buffer lets one check serve both kinds.
  const auto porVersion = [] { Buffers().CadenaCilindro = CilindroPorVersion(QStringLiteral("SR")); };
  const Caso casos[] = {
      {"program, common rule: R4", false, "SR", porVersion, false},
      {"library, common rule: SDK", true, "SR", porVersion, true},
      {"program, reset card: R4", false, "SR", GeneraTarjetaSR, false},
      {"library, reset card: SDK", true, "SR", GeneraTarjetaSR, true},
      {"program, cylinder audit card: nothing", false, "7C", GeneraTarjetaAuditoriaCilindro, false},
      {"library, cylinder audit card: SDK", true, "7C", GeneraTarjetaAuditoriaCilindro, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Set anew in each row because the mode outlives the call; the line after the loop puts
    // program mode back for the tests that follow.
    FijaModoLibreria(c.libreria);
    Ajustes().VersionCIL = 3;
    Ajustes().Cilindros = true;
    Ajustes().SistemaQuilta = false;
    sdk->llamadas.clear();
    Llena(c.codigo, {{1, "77"}});
    // Emptied so that the SDK data of an earlier row cannot pass for this row's result.
    Buffers().CadenaCilindro.clear();
    // An RtError becomes a failure of its own row; the remaining rows still run and the mode is
    // still restored.
    try {
      c.construye();
    } catch (const RtError& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(sdk->llamadas.size(), c.llamaSdk ? 1 : 0);
    if (c.llamaSdk) {
      EXPECT_EQ(Buffers().CadenaCilindro, Tarjeta);
    }
  }
  FijaModoLibreria(false);
}

// A whole guest card of a cylinder room on cylinder format 3: the library writes the SDK's
// data into sector 11 and clears the unused sectors back to the transport key, never to
// per-card keys; the interface program writes no sector 11 there (its format-3 data is
// the enciphered R4 write).
TEST_P(TarjetaRayo, LibraryWritesFormatThreeCylinderDataIntoSectorEleven) {
  Sitio().Ejecuta(QStringLiteral("update cfg set cilindros = 1, versioncil = 3"));
  for (const bool libreria : {false, true}) {
    SCOPED_TRACE(libreria ? "library" : "program");
    FijaModoLibreria(libreria);
    sdk->llamadas.clear();
    PeticionHuesped p;
    p.RoomNo = QStringLiteral("105");
    p.ShowMessage = QStringLiteral("0");
    const qint16 r = p.Emite();
    const auto b = BloquesImagen(p.StringToWrite);
    if (!libreria) {
      EXPECT_TRUE(sdk->llamadas.isEmpty());
      // Block 44 is 11 x 4, the first block of sector 11. In program mode the request's status is
      // deliberately not looked at, only the absence of the SDK call and of this block.
      EXPECT_EQ(b.count(44), 0u);
      continue;
    }
    ASSERT_EQ(r, 0) << Estado().ErrorUltimoTexto.toStdString();
    ASSERT_EQ(sdk->llamadas.size(), 1);
    EXPECT_TRUE(sdk->llamadas[0].startsWith(QStringLiteral("Guest|")));
    ASSERT_EQ(b.count(44), 1u);
    // A block holds 16 bytes, so this is the first third of the SDK's 48.
    EXPECT_EQ(b.at(44), QString(QStringLiteral("11 ")).repeated(16).trimmed());
    // Sector 5 holds nothing of this card: cleared under the transport key.
    ASSERT_EQ(b.count(23), 1u);
    // Block 23 is 5 x 4 + 3, the trailer of sector 5, and its first six bytes are key A; six FF
    // bytes are the transport key.
    EXPECT_TRUE(b.at(23).startsWith(QStringLiteral("FF FF FF FF FF FF"))) << b.at(23).toStdString();
  }
  FijaModoLibreria(false);
}

TEST_P(TarjetaRayo, RefusalsGiveNoCardData) {
  Ajustes().VersionCIL = 1;
  Ajustes().SistemaQuilta = false;
  sdk->resultado = 0x10000;  // the low 16 bits count: this is success
  Llena("SR", {});
  EXPECT_EQ(Genera_TarjetaRayo(QStringLiteral("SR")), Tarjeta);
  sdk->resultado = 3;
  // On format 1 this is the employee card, so the refused call has filled both buffers and neither
  // may reach the caller.
  Llena("3", {{2, "10/05/2024"}, {4, "14:05"}, {5, "12/05/2024"}, {7, "12:00"}, {9, "7"}});
  EXPECT_EQ(Genera_TarjetaRayo(QStringLiteral("3")), QString());
  EXPECT_EQ(Buffers().CadenaCilindroExt, QString());

  // Without a configured library (the default binding) the card gets a clear error.
  FijaFabricaSdk({});
  Llena("SR", {});
  // Returning normally is the failure here. With format 1 still set, the error must name the
  // setting of the newer library.
  try {
    Genera_TarjetaRayo(QStringLiteral("SR"));
    ADD_FAILURE() << "made a card without an SDK";
  } catch (const RtError& e) {
    EXPECT_TRUE(e.Descripcion.contains(QLatin1String("RayoHotelSDKPath"))) << e.what();
  }
}

// The binding takes the vendor library only from an absolute path in cfg.xml.
TEST_P(TarjetaRayo, LibraryPathFromTheSettingsFile) {
  FijaFabricaSdk({});
  const QString ruta = RutaPrograma(QStringLiteral("cfg.xml"));
  DocumentoXml doc;
  // An existing file is loaded and changed, which keeps its other settings; a default document is
  // made only when there is none.
  if (QFile::exists(ruta)) {
    ASSERT_TRUE(CfgXml_Cargar(doc, ruta));
  }
  else CfgXml_CreaPorDefecto(doc, ruta);
  struct Caso {
    const char* nombre;
    QString valor;
    const char* error;
  };
  // Each row gets one step further before it fails: no value, a value that is not absolute, then
  // an absolute path at which no file can be loaded.
  const Caso casos[] = {
      {"none", QString(), "HotelSDKPath"},
      {"relative path", QStringLiteral("lib/libhotelsdk.so"), "absolute path"},
      {"absolute path of no library", Sitio().bd.sitio.Ruta(QStringLiteral("nohay.so")), "could not be loaded"},
  };
  for (const Caso& c : casos) {
    CfgXml_Escribir(doc, QStringLiteral("HotelSDKPath"), c.valor);
    // The document must be saved before SdkDelSitio runs, because the path under test is the one
    // in the file.
    CfgXml_Guardar(doc, ruta);
    try {
      SdkDelSitio(false);
      ADD_FAILURE() << c.nombre;
    } catch (const RtError& e) {
      EXPECT_TRUE(e.Descripcion.contains(QLatin1String(c.error))) << c.nombre << ": " << e.what();
    }
  }
}

// The fixture takes a database engine as its parameter, but only SQLite is listed, so these tests
// run once and need no MariaDB server.
INSTANTIATE_TEST_SUITE_P(Motores, TarjetaRayo, ::testing::Values(MotorBD::SQLite), NombreMotor);

}  // namespace
