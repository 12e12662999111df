// Decoding a card's lock record: every class of the card-type table through LeeTarjeta,
// from a serialised in-memory image on the demo site (lock sector 1, clock 10/05/2024 15:30).
#include "encoders/ClavesTarjeta.h"
#include "encoders/ImagenTarjeta.h"
#include "issuing/clsGrabacion.h"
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

}  // namespace
