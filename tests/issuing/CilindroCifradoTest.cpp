#include "encoders/ClavesTarjeta.h"
#include "encoders/ControladorGrabador.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/ImagenTarjeta.h"
#include "encoders/OperacionesTarjeta.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/CifradoCilindro.h"
#include "shared/EstadoPrograma.h"
#include "shared/RtError.h"
#include "shared/Secretos.h"
#include "tests/support/ImprimeQt.h"
#include "tests/support/SitioEmision.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

// The enciphered cylinder sectors: every AES piece is checked against the openssl command
// run at test time on the same 16 bytes, key and chaining value, so the expected cipher
// text does not come from the code under test.

namespace {

const QString Clave1 = QStringLiteral("4B 4F 42 41 4C 44 54 56 39 32 36 34 38 36 31 37");
const QString Clave2 = QStringLiteral("51 4F 41 53 54 56 41 58 4D 4F 52 44 48 41 57 4B");
const QString ClaveSitio = QStringLiteral("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
const QString SegundoSitio = QStringLiteral("0F 1E 2D 3C 4B 5A 69 78 87 96 A5 B4 C3 D2 E1 F0");

QString Plano(const QString& espaciado) { return QString(espaciado).remove(u' '); }

// One piece through "openssl enc": a fresh run per piece, as the cipher is asked to work.
QString OpenSSL(const QString& pieza, const QString& clave, const QString& iv, bool cifra) {
  QProcess p;
  QStringList args{QStringLiteral("enc"), QStringLiteral("-aes-128-cbc"), QStringLiteral("-nopad"),
                   QStringLiteral("-K"),  Plano(clave),                    QStringLiteral("-iv"),
                   Plano(iv)};
  if (!cifra) args << QStringLiteral("-d");
  p.start(QStringLiteral("openssl"), args);
  if (!p.waitForStarted(10000)) throw std::runtime_error("openssl did not start");
  p.write(QByteArray::fromHex(Plano(pieza).toLatin1()));
  p.closeWriteChannel();
  if (!p.waitForFinished(20000) || p.exitCode() != 0) throw std::runtime_error("openssl failed");
  QString hex = QString::fromLatin1(p.readAllStandardOutput().toHex().toUpper());
  QStringList bytes;
  for (int i = 0; i < hex.size(); i += 2) bytes << hex.mid(i, 2);
  return bytes.join(u' ');
}

QString OpenSSLPorPiezas(const QString& datos, const QString& clave, const QString& iv, bool cifra) {
  QStringList salida;
  const QString t = datos.trimmed();
  for (int i = 0; i < t.size(); i += 48) salida << OpenSSL(t.mid(i, 47), clave, iv, cifra);
  return salida.join(u' ');
}

QString Bytes(int n, int desde) {
  QStringList b;
  for (int i = 0; i < n; ++i) b << QStringLiteral("%1").arg((desde + i) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
  return b.join(u' ');
}

// The in-memory image (type 18) with a card UID, as a Mifare reader reports one on connect.
class ImagenConUID final : public ControladorGrabador {
 public:
  qint16 Conectar(qint16& opcion) override {
    const qint16 r = imagen_.Conectar(opcion);
    Grabador().UIDTarjeta = QStringLiteral("04 A1 B2 C3");
    return r;
  }
  qint16 Desconectar() override { return imagen_.Desconectar(); }
  qint16 DetectaTarjeta() override { return imagen_.DetectaTarjeta(); }
  qint16 LeerBloque(int s, int b, QString& d) override { return imagen_.LeerBloque(s, b, d); }
  qint16 GrabarBloque(int s, int b, const QString& d, qint16 p) override { return imagen_.GrabarBloque(s, b, d, p); }
  qint16 GrabarRegistro32(const QString& d, int s, int b) override { return imagen_.GrabarRegistro32(d, s, b); }
  qint16 GrabarBloqueChecksum(const QString& d, int s, int b) override { return imagen_.GrabarBloqueChecksum(d, s, b); }
  qint16 GrabarSector(const QString& d, int s) override { return imagen_.GrabarSector(d, s); }
  qint16 GrabarSectorB(const QString& d, int s) override { return imagen_.GrabarSectorB(d, s); }

 private:
  ControladorImagen imagen_{true};
};

class CilindroCifrado : public PruebaEmision {
 protected:
  void SetUp() override {
    PruebaEmision::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    Sitio().bd.sitio.Escribe("secrets.xml", ("<Habitalis>\n<CilindroClaveSitio>" + ClaveSitio.toLatin1() +
                                             "</CilindroClaveSitio>\n<CilindroSegundoValorSitio>" +
                                             SegundoSitio.toLatin1() + "</CilindroSegundoValorSitio>\n" +
                                             "<CilindroTextoDiversificacion>2468</CilindroTextoDiversificacion>\n"
                                             "</Habitalis>\n"));
  }
};

// Cylinder key 1 goes with cylinder key 2 as the chaining value; any other key with the
// site's second value. Each 16-byte piece starts from that value again.
TEST_P(CilindroCifrado, PiecesMatchOpenSSL) {
  struct Caso {
    const char* nombre;
    QString datos, clave, iv;
  };
  const Caso casos[] = {
      {"installation key, one piece", Bytes(16, 0), Clave1, Clave2},
      {"installation key, three pieces (a record)", Bytes(48, 0x40), Clave1, Clave2},
      {"site key, three pieces", Bytes(48, 0x90), ClaveSitio, SegundoSitio},
      {"site key, same piece twice gives the same cipher twice", Bytes(16, 7) + u' ' + Bytes(16, 7), ClaveSitio,
       SegundoSitio},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const QString cifrado = AES_Cilindro(c.datos, c.clave, QStringLiteral("ENC"));
    EXPECT_EQ(cifrado, OpenSSLPorPiezas(c.datos, c.clave, c.iv, true));
    EXPECT_EQ(cifrado.size(), c.datos.trimmed().size());
    EXPECT_EQ(AES_Cilindro(cifrado, c.clave, QStringLiteral("DES")), c.datos);
    EXPECT_EQ(OpenSSLPorPiezas(cifrado, c.clave, c.iv, false), c.datos);
  }
  const QString dos = AES_Cilindro(Bytes(16, 7) + u' ' + Bytes(16, 7), ClaveSitio, QStringLiteral("ENC"));
  EXPECT_EQ(dos.left(47), dos.mid(48));
}

TEST_P(CilindroCifrado, RefusedInputs) {
  struct Caso {
    const char* nombre;
    QString datos, clave;
  };
  const Caso casos[] = {
      {"key of 15 bytes", Bytes(16, 0), Bytes(15, 0)},
      {"a short last piece", Bytes(20, 0), Clave1},
      {"not hex", QStringLiteral("ZZ ") + Bytes(15, 0), Clave1},
  };
  for (const Caso& c : casos) EXPECT_THROW(AES_Cilindro(c.datos, c.clave, QStringLiteral("ENC")), RtError) << c.nombre;

  // Without the site's second value a site key enciphers nothing (no empty chaining value).
  Sitio().bd.sitio.Escribe("secrets.xml", "<Habitalis><CilindroSegundoValorSitio></CilindroSegundoValorSitio></Habitalis>\n");
  EXPECT_THROW(AES_Cilindro(Bytes(16, 0), ClaveSitio, QStringLiteral("ENC")), RtError);
  EXPECT_NO_THROW(AES_Cilindro(Bytes(16, 0), Clave1, QStringLiteral("ENC")));
}

// Records are brought to 46 bytes and get the CRC-16/MODBUS of those bytes, low byte first
// (values worked out with an independent CRC routine).
TEST_P(CilindroCifrado, RecordsPaddedCutAndChecked) {
  struct Caso {
    const char* nombre;
    QString registro, esperado;
  };
  const QString ceros7 = QStringLiteral(" 00 00 00 00 00 00 00");
  const Caso casos[] = {
      {"46 zero bytes", Bytes(0, 0) + QString(QStringLiteral("00 ")).repeated(46).trimmed(),
       QString(QStringLiteral("00 ")).repeated(46) + QStringLiteral("CF 14")},
      {"39 bytes padded with seven 00", QString(QStringLiteral("11 ")).repeated(39),
       QString(QStringLiteral("11 ")).repeated(39).trimmed() + ceros7 + QStringLiteral(" C6 B8")},
      {"50 bytes lose their last 4", Bytes(50, 0), Bytes(46, 0) + QStringLiteral(" ED 7C")},
  };
  for (const Caso& c : casos) EXPECT_EQ(RegistroCilindro48(c.registro), c.esperado) << c.nombre;
}

// Three records from sector 1 on the in-memory card: blocks 0-2 of sectors 1, 2 and 3 hold
// each record enciphered with the first record's key field, and every trailer the key
// pair the card kind asks for.
TEST_P(CilindroCifrado, SectorsAndTrailersOnTheCard) {
  struct Caso {
    const char* nombre;
    const char* codigo;
    QString clave, iv;
    bool instalacion;
  };
  const Caso casos[] = {
      {"installation card: key 1, installation keys in the trailers", "24", Clave1, Clave2, true},
      {"guest card: site key, site keys in the trailers", "01", ClaveSitio, SegundoSitio, false},
  };
  const QString uid = QStringLiteral("04 A1 B2 C3");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    LimpiaParametros();
    CamposTarjeta[0] = QStringLiteral("1234");
    CamposTarjeta[8] = QLatin1String(c.codigo);
    RAW_IniciarImagen();
    Grabador().UIDTarjeta = uid;
    const QString cabecera = Bytes(20, 0x01) + u' ' + c.clave + QStringLiteral(" 01 00 00 ");
    const QStringList registros{cabecera, QStringLiteral("01 20 01 02 03 "), QStringLiteral("01 ")};
    ASSERT_EQ(RF_GrabarCilindro(registros.join(u';'), 1, 0), 0);
    const auto b = BloquesImagen(RAW_ObtenerImagen());
    for (int i = 0; i < 3; ++i) {
      const int s = 1 + i;
      const QString cifrado = OpenSSLPorPiezas(RegistroCilindro48(registros[i]), c.clave, c.iv, true);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(b.at(s * 4 + k), cifrado.mid(48 * k, 47)) << "sector " << s;
      const QString clave =
          ClaveDiversificadaUID(uid, c.instalacion ? QStringLiteral("2468") : QStringLiteral("1234"), s);
      EXPECT_EQ(b.at(s * 4 + 3), clave + QStringLiteral(" FF 07 80 69 ") + clave) << "sector " << s;
    }
  }
}

TEST_P(CilindroCifrado, NothingWrittenWithoutRecordsOrKey) {
  LimpiaParametros();
  CamposTarjeta[0] = QStringLiteral("1234");
  CamposTarjeta[8] = QStringLiteral("01");
  RAW_IniciarImagen();
  Grabador().UIDTarjeta = QStringLiteral("04 A1 B2 C3");
  const QString antes = RAW_ObtenerImagen();
  EXPECT_EQ(RF_GrabarCilindro(QString(), 1, 0), -1);
  // A header without its key field: the key field would be zeros.
  EXPECT_EQ(RF_GrabarCilindro(QString(QStringLiteral("00 ")).repeated(23), 1, 0), -1);
  EXPECT_EQ(RAW_ObtenerImagen(), antes);
}

// A guest card of a cylinder room on a format-3 site: the lock record where it always is,
// the R4 records enciphered from sector 1 on (header, then the area record).
TEST_P(CilindroCifrado, GuestCardCarriesTheCylinderSectors) {
  Sitio().Ejecuta(QStringLiteral("update cfg set cilindros = 1, versioncil = 3"));
  Sitio().Recarga();
  RegistraControlador(18, std::make_shared<ImagenConUID>());
  Sitio().FijaTipoGrabador(18);
  PeticionHuesped p;
  p.RoomNo = QStringLiteral("105");
  ASSERT_EQ(p.Emite(), 0) << Estado().ErrorUltimoTexto.toStdString();
  const auto b = BloquesImagen(RAW_ObtenerImagen());
  const QString cabecera = OpenSSLPorPiezas(b.at(4) + u' ' + b.at(5) + u' ' + b.at(6), ClaveSitio, SegundoSitio, false);
  EXPECT_TRUE(cabecera.startsWith(QLatin1String("01 10 00 00 69 00 01 "))) << cabecera.toStdString();
  EXPECT_EQ(cabecera.mid(60, 47), ClaveSitio);
  const QString areas = OpenSSLPorPiezas(b.at(8) + u' ' + b.at(9) + u' ' + b.at(10), ClaveSitio, SegundoSitio, false);
  EXPECT_TRUE(areas.startsWith(QLatin1String("02 20 01 01 00 "))) << areas.toStdString();
  EXPECT_TRUE(b.at(7).contains(QLatin1String(" FF 07 80 69 ")));
  EXPECT_TRUE(b.at(12).startsWith(QLatin1String("47 "))) << "the guest record stays in the lock sector (3)";
  RegistraControlador(18, std::make_shared<ControladorImagen>(true));
}

INSTANTIATE_TEST_SUITE_P(Motores, CilindroCifrado, ::testing::Values(MotorBD::SQLite), NombreMotor);

}  // namespace

TEST(CilindroEnmascarado, KeyFieldOfTheFirstRecordMasked) {
  const QString texto = Bytes(39, 0) + QStringLiteral(" ;01 02 ");
  const QString m = CilindroEnmascarado(texto);
  EXPECT_EQ(m.left(60), texto.left(60));
  EXPECT_EQ(m.mid(60, 47), QString(QStringLiteral("** ")).repeated(16).trimmed());
  EXPECT_EQ(m.mid(107), texto.mid(107));
}
