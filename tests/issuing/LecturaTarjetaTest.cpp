// Decoding a card's lock record: every class of the card-type table through LeeTarjeta,
// from a serialised in-memory image on the demo site (lock sector 1, clock 10/05/2024 15:30).
#include "encoders/ACR120.h"
#include "encoders/ClavesTarjeta.h"
#include "encoders/ImagenTarjeta.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/GrabaTarjeta.h"
#include "issuing/LecturaTarjeta.h"
#include "issuing/PreparaDatosTarjeta.h"
#include "issuing/ServicioEncoder.h"
#include "issuing/TiposTarjeta.h"
#include "issuing/clsGrabacion.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/Idiomas.h"
#include "shared/CalculoCRC.h"
#include "shared/EstadoPrograma.h"
#include "tests/support/ACR120Virtual.h"
#include "tests/support/SitioEmision.h"

#include <gtest/gtest.h>

namespace {

// A 32-byte record from its fields (spaced hex each), the rest 00.
QString Registro(const char* clase, const char* secuencia, const char* byte10, const char* bytes11a15,
                 const char* inicio, const char* fin) {
  QStringList b(32, QStringLiteral("00"));
  const auto pon = [&](int desde, const char* bytes) {
    const QStringList v = QString::fromLatin1(bytes).split(u' ', Qt::SkipEmptyParts);
    for (int i = 0; i < v.size(); ++i) b[desde + i] = v[i];
  };
  b[0] = QStringLiteral("%1").arg(static_cast<int>(clase[0]), 2, 16, QLatin1Char('0')).toUpper();
  pon(5, secuencia);
  pon(10, byte10);
  pon(11, bytes11a15);
  pon(21, inicio);
  pon(26, fin);
  return b.join(QString());
}

struct FilaLectura {
  const char* nombre;
  const char* clase;
  const char* secuencia;
  const char* byte10;
  const char* bytes11a15;
  const char* fin;
  qint16 tipo;
  qint16 numero;
  const char* habitacion;
  const char* valida;
  const char* numSec;
  const char* salida;  // DateOut + TimeOut
};

const FilaLectura kFilas[] = {
    {"GuestCardInForce", "G", "00 C3 7B A2", "00", "00 01 01 00 00", "00 12 12 05 24", 1, 0, "0101", "1", "12811170",
     "202405121200"},
    {"GuestCardEnded", "G", "00 C3 7B A2", "00", "00 01 01 00 00", "00 12 09 05 24", 1, 0, "0101", "0", "12811170",
     "202405091200"},
    // Two-digit years through the window (clock in 2024: up to 2044 is a coming stay).
    {"GuestCardOfAStayIn2031", "G", "00 C3 7B A2", "00", "00 01 01 00 00", "00 12 12 05 31", 1, 0, "0101", "1",
     "12811170", "203105121200"},
    {"GuestCardOfAStayIn1947", "G", "00 C3 7B A2", "00", "00 01 01 00 00", "00 12 12 05 47", 1, 0, "0101", "0",
     "12811170", "194705121200"},
    {"GuestCardWithoutSequence", "G", "FF FF FF FF", "00", "00 01 01 00 00", "99 99 99 99 99", 1, 0, "0101", "1",
     "9999", "299912310000"},
    {"GuestCardMarked1ReadsAsG1", "G", "00 C3 7B A2", "10", "00 01 01 00 00", "00 12 12 05 24", 1, 0, "", "", "0", ""},
    {"StaffCardOfKind3", "O", "00 00 00 01", "00", "00 00 30 01 00", "00 12 12 05 24", 3, 3001, "", "1", "0",
     "202405121200"},
    {"StaffCardOfKind4", "O", "00 00 00 01", "00", "00 00 40 02 00", "00 12 12 05 24", 4, 4002, "", "1", "0",
     "202405121200"},
    {"OtherStaffCardEnded", "O", "00 00 00 01", "00", "00 00 12 34 00", "00 12 01 05 24", 12, 1234, "", "0", "0",
     "202405011200"},
    {"ServiceCardNamesItsRoom", "S", "00 00 00 01", "00", "01 01 00 00 00", "00 00 00 00 00", 24, 0, "0101", "", "0",
     ""},
    {"MasterCardIsValid", "C", "00 00 00 01", "00", "00 00 00 00 00", "00 00 00 00 00", 22, 0, "", "1", "0", ""},
    {"ClockCard", "T", "00 00 00 01", "00", "00 00 00 00 00", "00 00 00 00 00", 8, 0, "", "", "0", ""},
    {"EmergencyCard", "E", "00 00 00 01", "00", "00 00 00 00 00", "00 00 00 00 00", 11, 0, "", "", "0", ""},
    {"ConfigurationCard", "Q", "00 00 00 01", "00", "00 00 00 00 00", "00 00 00 00 00", 7, 0, "", "", "0", ""},
    {"LetterOutsideTheTable", "Z", "00 00 00 01", "00", "00 00 00 00 00", "00 00 00 00 00", 0, 0, "", "", "0", ""},
};

class LecturaTarjeta : public ::testing::TestWithParam<FilaLectura> {
 protected:
  void SetUp() override {
    sitio_ = std::make_unique<SitioEmision>(MotorBD::SQLite);
    sitio_->FijaTipoGrabador(16);
  }
  void TearDown() override { sitio_.reset(); }

  // The record as the lock-sector entries of a serialised image (blocks 0 and 1 of sector 1).
  static QString Imagen(const QString& registro) {
    const unsigned char v = Claves().VarianteClave;
    return QStringLiteral(";1,0,%1;1,1,%2;").arg(XorCadenaHex(registro.left(32), v), XorCadenaHex(registro.mid(32), v));
  }

  std::unique_ptr<SitioEmision> sitio_;
};

TEST_P(LecturaTarjeta, DecodesTheRecordOfEachCardClass) {
  const FilaLectura& f = GetParam();
  const QString registro = Registro(f.clase, f.secuencia, f.byte10, f.bytes11a15, "00 12 10 05 24", f.fin);
  qint16 lector = 0, tipo = -1, numero = -1;
  QString room, valida, seq, dateIn, timeIn, dateOut, timeOut, track2, user, uid;
  QString imagen = Imagen(registro);
  clsGrabacion g;
  ASSERT_EQ(g.LeeTarjeta(lector, tipo, numero, room, valida, seq, dateIn, timeIn, dateOut, timeOut, track2, user,
                         imagen, uid),
            0);
  EXPECT_EQ(tipo, f.tipo);
  EXPECT_EQ(numero, f.numero);
  EXPECT_EQ(room.toStdString(), f.habitacion);
  EXPECT_EQ(valida.toStdString(), f.valida);
  EXPECT_EQ(seq.toStdString(), f.numSec);
  EXPECT_EQ((dateOut + timeOut).toStdString(), f.salida);
}

INSTANTIATE_TEST_SUITE_P(Clases, LecturaTarjeta, ::testing::ValuesIn(kFilas),
                         [](const auto& i) { return std::string(i.param.nombre); });

TEST(LecturaTarjetaImagen, ImageDecodesOnlyOnTheImageEncoderAndTrack2IsAskedInAnyCase) {
  SitioEmision sitio(MotorBD::SQLite);
  sitio.FijaTipoGrabador(16);
  const unsigned char v = Claves().VarianteClave;
  const QString registro = Registro("G", "00 C3 7B A2", "00", "00 01 01 00 00", "00 12 10 05 24", "00 12 12 05 24");
  // Track 2 in sector 10: "  ;1234=5678?" with control characters around it.
  QString imagen = QStringLiteral(";1,0,%1;1,1,%2;10,0,%3;10,1,%4;")
                       .arg(XorCadenaHex(registro.left(32), v), XorCadenaHex(registro.mid(32), v),
                            XorCadenaHex(QStringLiteral("2020203B313233343D353637383F0001"), v),
                            XorCadenaHex(QStringLiteral("00000000000000000000000000000000"), v));
  qint16 lector = 0, tipo = 0, numero = 0;
  QString room, valida, seq, dateIn, timeIn, dateOut, timeOut, user, uid;
  QString track2 = QStringLiteral(" read ");
  {
    clsGrabacion g;
    ASSERT_EQ(g.LeeTarjeta(lector, tipo, numero, room, valida, seq, dateIn, timeIn, dateOut, timeOut, track2, user,
                           imagen, uid),
              0);
  }
  EXPECT_EQ(track2, u";1234=5678?");
  EXPECT_EQ(dateIn + timeIn, u"202405101200");

  // Without "READ" the track stays empty; on another encoder type the image is not decoded.
  track2 = QStringLiteral("x");
  sitio.FijaTipoGrabador(18);
  clsGrabacion g;
  EXPECT_EQ(g.LeeTarjeta(lector, tipo, numero, room, valida, seq, dateIn, timeIn, dateOut, timeOut, track2, user,
                         imagen, uid),
            1);
  EXPECT_EQ(tipo, 0);
  EXPECT_TRUE(track2.isEmpty());
}

// The clock and audit cards keep their record in sector 0 whatever the lock sector is (1 on
// the demo site; a clock card's schedules fill the sectors after its record). Written by
// the per-card write, each reads back as its own card type: from the serialised image a
// ZRLT hands over, and from the card on a reader (ACR120, read directly). Also when the
// first schedule's code (71) is the byte of a class letter (G) in the lock sector.
TEST(LecturaTarjetaSector0, CardsWrittenInSectorZeroReadBackOnASiteWhoseLockSectorIsOne) {
  struct Caso {
    const char* que;
    ModeloGrabador tipo;
    const char* codigo;
    std::vector<std::pair<int, const char*>> campos;
    qint16 tipoTarjeta;
    const char* sql = nullptr;  // run on the site first
  };
  const char* horarioG = "update horarios set codigo = 71 where codigo = 1";
  const Caso casos[] = {
      {"clock card on the in-memory image", ModeloGrabador::Imagen, "8", {{2, "05/05/2024"}, {4, "10:20:30"}, {18, "C"}}, 8},
      {"clock card on the ACR120", ModeloGrabador::ACR120, "8", {{2, "05/05/2024"}, {4, "10:20:30"}, {18, "C"}}, 8},
      {"audit card on the ACR120", ModeloGrabador::ACR120, "7", {{1, "A"}}, 7},
      {"clock card with schedule G on the in-memory image", ModeloGrabador::Imagen, "8",
       {{2, "05/05/2024"}, {4, "10:20:30"}, {18, "C"}}, 8, horarioG},
      {"clock card with schedule G on the ACR120", ModeloGrabador::ACR120, "8",
       {{2, "05/05/2024"}, {4, "10:20:30"}, {18, "C"}}, 8, horarioG},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    auto lector = std::make_shared<ACR120Virtual>();
    lector->tarjeta.FijaTipo(TipoTarjetaVirtual::Mifare4K);
    ACR120U_Reinicia();
    ACR120U_FijaBiblioteca(lector);
    SitioEmision sitio(MotorBD::SQLite);
    if (c.sql != nullptr) sitio.Ejecuta(QLatin1String(c.sql));
    sitio.FijaTipoGrabador(static_cast<int>(c.tipo));
    ASSERT_EQ(Ajustes().SectorCerradura, 1);

    LimpiaParametros();
    for (const auto& [slot, valor] : c.campos) CamposTarjeta[slot] = QLatin1String(valor);
    CamposTarjeta[8] = QLatin1String(c.codigo);
    PreparaDatosTarjeta();
    ASSERT_TRUE(GrabaTarjeta(1)) << Estado().ErrorUltimoTexto.toStdString();
    QString imagen = c.tipo == ModeloGrabador::Imagen ? RAW_ObtenerImagen() : QString();

    qint16 lectorNo = 0, tipo = 0, numero = 0;
    QString room, valida, seq, dateIn, timeIn, dateOut, timeOut, track2, user, uid;
    {
      clsGrabacion g;
      EXPECT_EQ(g.LeeTarjeta(lectorNo, tipo, numero, room, valida, seq, dateIn, timeIn, dateOut, timeOut, track2,
                             user, imagen, uid),
                0);
    }
    EXPECT_EQ(tipo, c.tipoTarjeta) << Estado().ErrorUltimoTexto.toStdString();
    if (c.tipo == ModeloGrabador::ACR120) {
      clsGrabacion g;
      EXPECT_EQ(g.LeeHabitacion(lectorNo, room, dateIn, timeIn, dateOut, timeOut, track2, user, uid), 20)
          << "not a guest card";
    }
    ACR120U_Reinicia();
  }
}

// Whether a read (and the clearing of a former clock card's sector 0, which follows the read)
// may take sector 0's record in place of what the lock sector holds: only a whole record of a
// class kept outside sector 0 keeps it from doing so, and a lock sector 0 is read already.
TEST(LecturaTarjetaSector0, WhenSectorZeroMayStandForTheLockSector) {
  // 32 bytes (the first, then 00) closed by the CRC-8 of the bytes before it, as the per-card
  // write leaves a record: over 31 bytes, or over 15 for each block.
  const auto cerrado = [](const QString& primero, int bytes) {
    QStringList b(bytes - 1, QStringLiteral("00"));
    b[0] = primero;
    return b.join(QString()) + CalculaCRC8(b.join(u' ') + u' ');
  };
  const QString huesped = cerrado(QStringLiteral("47"), 32);
  const QString horarios = cerrado(QStringLiteral("47"), 16) + cerrado(QStringLiteral("01"), 16);
  // The two blocks of schedules close the CRC-8 over 31 bytes as well: only their first block
  // tells them from one record.
  const auto espaciado = [](const QString& hex) {
    QString e;
    for (int i = 0; i < hex.size(); i += 2) e += hex.mid(i, 2) + u' ';
    return e;
  };
  ASSERT_EQ(CalculaCRC8(espaciado(horarios.left(62))), horarios.right(2));
  const struct {
    const char* nombre;
    int sectorCerradura;
    QString registro;
    bool toma;
  } casos[] = {
      {"a whole guest record", 1, huesped, false},
      {"a guest record whose CRC-8 does not close", 1,
       huesped.left(62) + (huesped.endsWith(u"FF") ? QStringLiteral("00") : QStringLiteral("FF")), true},
      {"two blocks each closing a CRC-8 of its own (schedules, the first of code G)", 1, horarios, true},
      {"a record opening with 00", 1, QStringLiteral("00") + huesped.mid(2), true},
      {"no record", 1, QString(), true},
      {"a whole record of a class kept in sector 0 (a clock card)", 1, cerrado(QStringLiteral("54"), 32), true},
      {"lock sector 0, no record", 0, QString(), false},
      {"lock sector 0, a clock card's record", 0, cerrado(QStringLiteral("54"), 32), false},
      {"lock sector 0, a record opening with 00 (the read goes on to sector 1)", 0, cerrado(QStringLiteral("00"), 32),
       true},
  };
  const int antes = Ajustes().SectorCerradura;
  for (const auto& c : casos) {
    Ajustes().SectorCerradura = c.sectorCerradura;
    EXPECT_EQ(LecturaPuedeTomarSector0(c.registro), c.toma) << c.nombre;
  }
  Ajustes().SectorCerradura = antes;
}

// A guest card's own record stands even when sector 0 holds a record of a sector-0 class
// (a card that was a clock card before).
TEST(LecturaTarjetaSector0, ARecordInTheLockSectorWinsOverSectorZero) {
  SitioEmision sitio(MotorBD::SQLite);
  sitio.FijaTipoGrabador(16);
  LimpiaParametros();
  CamposTarjeta[2] = QStringLiteral("05/05/2024"), CamposTarjeta[4] = QStringLiteral("10:20:30");
  CamposTarjeta[18] = QStringLiteral("C"), CamposTarjeta[8] = QStringLiteral("8");
  PreparaDatosTarjeta();
  ASSERT_TRUE(GrabaTarjeta(1));
  const QString reloj = RAW_ObtenerImagen();
  PeticionHuesped p;
  ASSERT_EQ(p.Emite(), 0) << p.resultado.texto.toStdString();
  const QString huesped = RAW_ObtenerImagen();
  const auto entrada = [](const QString& serializada, const char* inicio) {
    for (const QString& e : serializada.split(u';', Qt::SkipEmptyParts))
      if (e.startsWith(QLatin1String(inicio))) return e + u';';
    return QString();
  };
  // The clock card's record in sector 0, the guest card's in the lock sector.
  QString imagen = u';' + entrada(reloj, "0,1,") + entrada(reloj, "0,2,") + entrada(huesped, "1,0,") +
                   entrada(huesped, "1,1,");
  ASSERT_EQ(imagen.count(u';'), 5);
  qint16 lector = 0, tipo = 0, numero = 0;
  QString room, valida, seq, dateIn, timeIn, dateOut, timeOut, track2, user, uid;
  clsGrabacion g;
  ASSERT_EQ(g.LeeTarjeta(lector, tipo, numero, room, valida, seq, dateIn, timeIn, dateOut, timeOut, track2, user,
                         imagen, uid),
            0);
  EXPECT_EQ(tipo, 1);
  EXPECT_EQ(room, u"0101");
}

}  // namespace

namespace {

// The encoder service as the reads meet it: it answers a read with set members.
class ServicioLector final : public ServicioEncoder {
 public:
  clsGrabacion::LecturaServicio respuesta;
  int lecturas = 0;
  void GeneraTareaQuilta() override {}
  bool TareaEncoderServicio(qint16) override { return false; }
  QString LeeFicheroResultado() override { return {}; }
  void LeeTarjetaServicio(clsGrabacion::LecturaServicio& l) override {
    ++lecturas;
    l = respuesta;
  }
};

// On an encoder-service site the service's reading of the card decides, as long as it
// recognised the card.
TEST(LecturaTarjetaServicio, RecognisedCardsComeFromTheService) {
  SitioEmision sitio(MotorBD::SQLite);
  sitio.FijaTipoGrabador(16);
  Ajustes().SistemaQuilta = true;
  ServicioLector servicio;
  FijaServicioEncoder(&servicio);
  struct Fila {
    const char* que;
    const char* clase;
    const char* codigo;
    qint16 tipo, numero, leeHabitacion;
    const char* habitacion;
  };
  const Fila filas[] = {
      {"guest card", "G", "", 1, 0, 0, "0101"},
      {"staff card of kind E", "OE", "7", 3, 7, 20, ""},
      {"staff card of kind S", "OS", "8", 4, 8, 20, ""},
      {"other staff card", "OM", "9", 12, 9, 20, ""},
      {"master card", "C", "", 22, 0, 20, ""},
  };
  for (const Fila& f : filas) {
    servicio.respuesta = {};
    servicio.respuesta.Descripcion = QStringLiteral("described");
    servicio.respuesta.Clase = QLatin1String(f.clase);
    servicio.respuesta.Habitacion = QStringLiteral("0101");
    servicio.respuesta.FechaInicio = QStringLiteral("20240510"), servicio.respuesta.HoraInicio = QStringLiteral("1200");
    servicio.respuesta.FechaFin = QStringLiteral("20240512"), servicio.respuesta.HoraFin = QStringLiteral("1200");
    servicio.respuesta.Secuencia = QStringLiteral("12811170"), servicio.respuesta.Valida = QStringLiteral("0");
    servicio.respuesta.CodigoEquipo = QLatin1String(f.codigo);
    servicio.respuesta.UID = QStringLiteral("04A1B2C3");
    qint16 lector = 0, tipo = 0, numero = 0;
    QString room, valida, seq, dateIn, timeIn, dateOut, timeOut, track2, user, decodifica, uid;
    {
      clsGrabacion g;
      EXPECT_EQ(g.LeeHabitacion(lector, room, dateIn, timeIn, dateOut, timeOut, track2, user, uid), f.leeHabitacion)
          << f.que;
    }
    clsGrabacion g;
    EXPECT_EQ(g.LeeTarjeta(lector, tipo, numero, room, valida, seq, dateIn, timeIn, dateOut, timeOut, track2, user,
                           decodifica, uid),
              0)
        << f.que;
    EXPECT_EQ(tipo, f.tipo) << f.que;
    EXPECT_EQ(numero, f.numero) << f.que;
    EXPECT_EQ(room.toStdString(), f.habitacion) << f.que;
    // The service's own validity for guest and staff cards; other classes stop at the type.
    const bool conFechas = f.clase[0] == 'G' || f.clase[0] == 'O';
    EXPECT_EQ(valida, conFechas ? u"0" : u"1") << f.que;
    EXPECT_EQ(seq, conFechas ? u"12811170" : u"0") << f.que;
  }
  // A card the service does not know is read on the encoder, which here has no card data.
  servicio.respuesta = {};
  servicio.respuesta.Descripcion = TextoIdioma(TextoTipoDesconocido);
  qint16 lector = 0, tipo = 0, numero = 0;
  QString room, valida, seq, dateIn, timeIn, dateOut, timeOut, track2, user, decodifica, uid;
  clsGrabacion g;
  EXPECT_EQ(g.LeeTarjeta(lector, tipo, numero, room, valida, seq, dateIn, timeIn, dateOut, timeOut, track2, user,
                         decodifica, uid),
            1);
  FijaServicioEncoder(nullptr);
}

}  // namespace
