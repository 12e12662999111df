#include "encoders/Tapwell.h"

#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/OperacionesTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgTablas.h"
#include "tests/support/SitioBD.h"
#include "tools/tapwellpeer/PeerTapwell.h"

#include "tests/encoders/EstadoTarjetaLimpio.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

const QString ClaveSitio = QStringLiteral("12 34 3A 91 C4 5E");
const QString Transporte = QStringLiteral("FF FF FF FF FF FF");
const QString DatosBloque = QStringLiteral("47 00 03 02 2A FF FF FF FF 00 00 00 01 01 00 03");

// A payload as the tests write it: the command word, then its bytes as spaced hex.
QString Legible(const QByteArray& carga) {
  if (carga.isEmpty()) return QStringLiteral("(empty)");
  QString r = QString::fromLatin1(carga.left(5));
  if (carga.size() > 5) r += u' ' + QString::fromLatin1(carga.mid(5).toHex(' ').toUpper());
  return r;
}

std::vector<QString> Legibles(const std::vector<QByteArray>& cargas, size_t desde = 0) {
  std::vector<QString> r;
  for (size_t i = desde; i < cargas.size(); ++i) r.push_back(Legible(cargas[i]));
  return r;
}

std::array<uint8_t, 6> Clave6(const QString& hex) {
  const Bytes b = DeHex(hex.toStdString());
  std::array<uint8_t, 6> r{};
  std::copy_n(b.begin(), 6, r.begin());
  return r;
}

const QString TAR = QStringLiteral("TAR_I 1E");
QString VAL(int bloque, const char* tipo, const QString& clave) {
  return QStringLiteral("VAL_B %1 %2 %3").arg(bloque, 2, 16, QLatin1Char('0')).toUpper().arg(QLatin1String(tipo)).arg(clave);
}
QString ESC(int bloque, const QString& datos) {
  return QStringLiteral("ESC_B %1 %2").arg(bloque, 2, 16, QLatin1Char('0')).toUpper().arg(datos);
}

class Tapwell : public EstadoTarjetaLimpio {
 protected:
  void SetUp() override {
    EstadoTarjetaLimpio::SetUp();
    ReiniciaTapwell();
    ASSERT_TRUE(peer.Escucha()) << peer.Error().toStdString();
    Prepara();
  }
  // The link settings, the card kind expected and the keys.
  void Prepara() {
    Apunta();
    Grabador().TipoTarjetaEsperada = EstadoGrabador::CualquierTarjeta;
    ClavesSegunVersionCon(true);
    // The site key first (the key cards should carry), then the transport key.
    Claves().ClaveNueva = ClaveSitio;
    Claves().ListaClaves = {{ClaveSitio, QStringLiteral("A")}, {Transporte, QStringLiteral("A")}};
  }
  void TearDown() override { ReiniciaTapwell(); }

  // The settings point the link at the peer; a service path in capitals picks the
  // handshake with the start command.
  void Apunta() {
    Ajustes().CoreGrabIP = QStringLiteral("127.0.0.1");
    Ajustes().CoreGrabPort = QString::number(peer.Puerto());
    Ajustes().TapwellEmuPath = QStringLiteral("/opt/corvane/QuiltaEncoderService_v2/QuiltaEncoderService_v2");
  }

  // The connect handshake, checked and left out of the payloads the test looks at.
  void Conecta() {
    ASSERT_EQ(TAPWELL_Conectar(), 0);
    ASSERT_TRUE(TAPWELL_Conectado());
    inicio_ = peer.cargas.size();
  }
  std::vector<QString> Enviadas() const { return Legibles(peer.cargas, inicio_); }

  PeerTapwell peer;
  size_t inicio_ = 0;
};

// The frames of the link, byte for byte, as the encoder program reads them.
TEST(TapwellTramas, CommandFramesCarryTheWholeLengthBigEndian) {
  struct Caso {
    const char* nombre;
    QByteArray carga;
    const char* trama;
  };
  const Caso casos[] = {
      {"version", "VER_V", "02 00 09 56 45 52 5F 56 03"},
      {"start", "INI_C000000", "02 00 0F 49 4E 49 5F 43 30 30 30 30 30 30 03"},
      {"card", QByteArray("TAR_I\x1E"), "02 00 0A 54 41 52 5F 49 1E 03"},
      {"key A on block 4", QByteArray("VAL_B\x04\x00", 7) + QByteArray(6, char(0xFF)),
       "02 00 11 56 41 4C 5F 42 04 00 FF FF FF FF FF FF 03"},
      {"end", "FIN_C", "02 00 09 46 49 4E 5F 43 03"},
      {"empty start frame of the encoder program", QByteArray(), "02 00 04 03"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(TAPWELL_Trama(c.carga).toHex(' ').toUpper(), QByteArray(c.trama));
    const TramaLeida l = TAPWELL_LeeTrama(TAPWELL_Trama(c.carga));
    EXPECT_TRUE(l.completa && l.valida);
    EXPECT_EQ(l.carga, c.carga);
  }
  EXPECT_EQ(TAPWELL_Trama(QByteArray("ESC_B") + QByteArray(17, '\0')).size(), 26);
  // A frame is complete by its length: a 03 inside it ends nothing, a short one waits.
  const QByteArray uid03 = TAPWELL_Trama(QByteArray("TAR_i\x00\x08\x04\x01\x03\x02\x03", 12));
  EXPECT_FALSE(TAPWELL_LeeTrama(uid03.left(uid03.size() - 3)).completa);
  EXPECT_EQ(TAPWELL_LeeTrama(uid03).carga.size(), 12);
  EXPECT_TRUE(TAPWELL_LeeTrama(QByteArray::fromHex("020003")).completa);
  EXPECT_TRUE(TAPWELL_LeeTrama(QByteArray::fromHex("020003")).carga.isEmpty());
}

TEST_F(Tapwell, HandshakeDependsOnTheProgramThatServesTheLink) {
  struct Caso {
    const char* nombre;
    QString ruta;
    std::vector<QString> cargas;
  };
  const Caso casos[] = {
      {"encoder service, named in capitals", QStringLiteral("C:/Corvane/QUILTAENCODERService/x"),
       {QStringLiteral("VER_V"), QStringLiteral("INI_C 30 30 30 30 30 30")}},
      {"encoder program: version, then an empty frame", QStringLiteral("/opt/tapwell/TapwellEmu"),
       {QStringLiteral("VER_V"), QStringLiteral("(empty)")}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Ajustes().TapwellEmuPath = c.ruta;
    const size_t antes = peer.cargas.size();
    EXPECT_EQ(TAPWELL_Conectar(), 0);
    EXPECT_TRUE(TAPWELL_Conectado());
    EXPECT_EQ(Legibles(peer.cargas, antes), c.cargas);
    TAPWELL_Desconectar();
    EXPECT_FALSE(TAPWELL_Conectado());
    EXPECT_EQ(Legible(peer.cargas.back()), QStringLiteral("FIN_C"));
  }
}

TEST_F(Tapwell, HandshakeFailsWithoutTheExpectedAnswers) {
  // Nothing listens on the port any more.
  const quint16 puerto = peer.Puerto();
  PeerTapwell otro;
  ASSERT_TRUE(otro.Escucha());
  Ajustes().CoreGrabPort = QString::number(otro.Puerto());
  otro.fallos.cierraAlAceptar = true;
  // A peer that accepts and closes at once: the handshake fails, and the exchange on the
  // closed socket does not connect again from inside the connect.
  EXPECT_EQ(TAPWELL_Conectar(), ResultadoTapwell::Fallo);
  EXPECT_LE(otro.conexiones, 1);
  EXPECT_EQ(TAPWELL_Grabar_Bloque_HEX(1, 0, DatosBloque, 0), ResultadoTapwell::Fallo);
  EXPECT_LE(otro.conexiones, 3);
  Ajustes().CoreGrabPort = QStringLiteral("not a port");
  EXPECT_EQ(TAPWELL_Conectar(), ResultadoTapwell::Fallo);
  Ajustes().CoreGrabPort = QString::number(puerto);
  EXPECT_EQ(TAPWELL_Conectar(), 0);
}

TEST_F(Tapwell, DetectionReadsKindAndUidFromTheCardAnswer) {
  struct Caso {
    const char* nombre;
    int byteTipo, byteLongitud;
    Bytes uid;
    int esperada;
    qint16 resultado;
    int detectada;
    const char* uidLeido;
  };
  const Bytes uid7{0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  const Caso casos[] = {
      {"0x08 is a 1K", 0x08, 0x04, {0x1A, 0x2B, 0x3C, 0x4D}, 9998, 0, 0, "1A 2B 3C 4D"},
      {"0x18 is a 4K", 0x18, 0x04, {0x1A, 0x2B, 0x3C, 0x4D}, 9998, 0, 1, "1A 2B 3C 4D"},
      {"0x28 is not recognised, yet accepted when any card is", 0x28, 0x04, {0x1A, 0x2B, 0x3C, 0x4D}, 9998, 0, 9999,
       "1A 2B 3C 4D"},
      {"length 4 keeps four bytes of a longer UID", 0x08, 0x04, uid7, 9998, 0, 0, "04 11 22 33"},
      {"length 7 runs to the end of the answer", 0x08, 0x07, uid7, 9998, 0, 0, "04 11 22 33 44 55 66"},
      {"a UID holding 02 and 03", 0x08, 0x04, {0x03, 0x02, 0x03, 0x7E}, 9998, 0, 0, "03 02 03 7E"},
      {"a 4K where a 1K is expected", 0x18, 0x04, {0x1A, 0x2B, 0x3C, 0x4D}, 0, ResultadoTarjeta::TarjetaDeOtroTipo, 1,
       "1A 2B 3C 4D"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    peer.byteTipo = c.byteTipo;
    peer.byteLongitudUID = c.byteLongitud;
    peer.tarjeta.FijaUID(c.uid);
    Grabador().TipoTarjetaEsperada = c.esperada;
    EXPECT_EQ(TAPWELL_Detectar_Tarjeta(), c.resultado);
    EXPECT_EQ(Grabador().TipoTarjetaDetectada, c.detectada);
    EXPECT_EQ(Grabador().UIDTarjeta, QLatin1String(c.uidLeido));
  }
  EXPECT_EQ(Legible(peer.cargas.back()), TAR);
}

// The answer arrives in two TCP writes, the first ending right after a 03 inside the UID:
// the answer is complete only when its length says so.
TEST_F(Tapwell, AnswerSplitAfterA03InTheUidIsReadWhole) {
  peer.tarjeta.FijaUID({0x11, 0x03, 0x22, 0x33});
  Conecta();
  peer.fallos.cortaRespuestaEn = 3 + 8 + 2;  // start, length, "TAR_i" 00 08 04, 11 03
  EXPECT_EQ(TAPWELL_Detectar_Tarjeta(), 0);
  EXPECT_EQ(Grabador().UIDTarjeta, QLatin1String("11 03 22 33"));
}

// A fresh card (transport keys): the site key fails, a new card command, the transport key
// opens the sector, its trailer gets the site key, which is then validated; the second
// block of the sector goes without a further login.
TEST_F(Tapwell, FirstBlockOfASectorAuthorisesAndReKeysIt) {
  Conecta();
  const QString d2 = QStringLiteral("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
  EXPECT_EQ(TAPWELL_Grabar_Bloque_HEX(1, 0, DatosBloque, 0), 0);
  EXPECT_EQ(TAPWELL_Grabar_Bloque_HEX(1, 1, d2, 0), 0);
  const QString trailer = ClaveSitio + QStringLiteral(" FF 07 80 69 ") + Transporte;
  const std::vector<QString> esperadas{TAR,           VAL(4, "00", ClaveSitio), TAR,
                                       VAL(4, "00", Transporte), ESC(7, trailer),    VAL(4, "00", ClaveSitio),
                                       ESC(4, DatosBloque),      ESC(5, d2)};
  EXPECT_EQ(Enviadas(), esperadas);
  EXPECT_EQ(HexEspaciado(peer.tarjeta.Bloque(4)), DatosBloque.toStdString());
  EXPECT_EQ(HexEspaciado(peer.tarjeta.Bloque(7)), trailer.toStdString());
  EXPECT_TRUE(peer.tarjeta.TrailersInvalidosEscritos().empty());
  EXPECT_EQ(Claves().SectorAutenticado, 1);
  EXPECT_EQ(Claves().ClaveAutenticada, Transporte);
}

// A key list led by a key B re-keys from the stored trailer with its key B replaced, and
// validates the new key as key B.
TEST_F(Tapwell, KeyBListReKeysFromTheStoredTrailer) {
  peer.tarjeta.FijaClaves(1, Clave6(Transporte), Clave6(ClaveSitio));
  Claves().ListaClaves = {{ClaveSitio, QStringLiteral("B")}};
  Conecta();
  EXPECT_EQ(TAPWELL_Grabar_Bloque_HEX(1, 0, DatosBloque, 0), 0);
  const QString trailer = Claves().TrailerMAD2.left(30) + ClaveSitio;
  const std::vector<QString> esperadas{TAR, VAL(4, "01", ClaveSitio), ESC(7, trailer), VAL(4, "01", ClaveSitio),
                                       ESC(4, DatosBloque)};
  EXPECT_EQ(Enviadas(), esperadas);
  EXPECT_EQ(Grabador().CodigoTipoClave, TipoClave::B);
  EXPECT_TRUE(peer.tarjeta.TrailersInvalidosEscritos().empty());
}

TEST_F(Tapwell, RejectedKeyMovesToTheNextKeyAfterANewCardCommand) {
  peer.tarjeta.FijaClavesTodas(Clave6(ClaveSitio), Clave6(ClaveSitio));
  Claves().ListaClaves = {{ClaveSitio, QStringLiteral("A")}, {ClaveSitio, QStringLiteral("B")}};
  peer.fallos.claveRechazada = 1;
  Conecta();
  EXPECT_EQ(TAPWELL_Autorizar_Tarjeta(2, -1), 0);
  const std::vector<QString> esperadas{TAR, VAL(8, "00", ClaveSitio), TAR, VAL(8, "01", ClaveSitio)};
  EXPECT_EQ(Enviadas(), esperadas);
  // Every key refused: the last failure, and no sector counts as open.
  peer.fallos.claveRechazada = -1;
  EXPECT_EQ(TAPWELL_Autorizar_Tarjeta(3, -1), ResultadoTapwell::Fallo);
  EXPECT_EQ(Claves().SectorAutenticado, 9999);
}

TEST_F(Tapwell, TrailerAndManufacturerBlockGuards) {
  peer.tarjeta.FijaTipo(TipoTarjetaVirtual::Mifare4K);
  const QString trailerValido = ClaveSitio + QStringLiteral(" FF 07 80 69 ") + Transporte;
  const QString trailerQueBloquea = ClaveSitio + QStringLiteral(" DC 59 77 74 ") + Transporte;
  struct Caso {
    const char* nombre;
    int sector, bloque;
    QString datos;
    qint16 resultado;
    bool envia;          // anything sent at all
    int bloqueEscrito;   // the ESC_B block expected last, -1 none
  };
  const Caso casos[] = {
      {"trailer of sector 5 skipped", 5, 3, trailerValido, 0, false, -1},
      {"trailer of sector 35 skipped", 35, 15, trailerValido, 0, false, -1},
      {"block 3 of sector 35 is a data block", 35, 3, DatosBloque, 0, true, 128 + 3 * 16 + 3},
      {"trailer of sector 8 written", 8, 3, trailerValido, 0, true, 35},
      {"a trailer that would lock the sector is never sent", 9, 3, trailerQueBloquea,
       ResultadoTarjeta::TrailerNoValido, false, -1},
      {"manufacturer block: sector 0 re-keyed, block 0 not written", 0, 0, DatosBloque, 0, true, 3},
  };
  Conecta();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const size_t antes = peer.cargas.size();
    EXPECT_EQ(TAPWELL_Grabar_Bloque_HEX(c.sector, c.bloque, c.datos, 0), c.resultado);
    EXPECT_EQ(peer.cargas.size() > antes, c.envia);
    if (c.bloqueEscrito >= 0) {
      QString ultimaEscritura;
      for (size_t i = antes; i < peer.cargas.size(); ++i)
        if (peer.cargas[i].startsWith("ESC_B")) ultimaEscritura = Legible(peer.cargas[i]).mid(6, 2);
      EXPECT_EQ(ultimaEscritura, QStringLiteral("%1").arg(c.bloqueEscrito, 2, 16, QLatin1Char('0')).toUpper());
    }
  }
  EXPECT_TRUE(peer.tarjeta.TrailersInvalidosEscritos().empty());
  EXPECT_EQ(peer.tarjeta.Bloque(0), TarjetaMifare(TipoTarjetaVirtual::Mifare4K).Bloque(0));
}

TEST_F(Tapwell, WrongCardKindEndsTheWriteWithNothingWritten) {
  peer.tarjeta.FijaTipo(TipoTarjetaVirtual::Mifare4K);
  Grabador().TipoTarjetaEsperada = EstadoGrabador::Mifare1K;
  Conecta();
  EXPECT_EQ(TAPWELL_Grabar_Bloque_HEX(1, 0, DatosBloque, 0), ResultadoTarjeta::TarjetaDeOtroTipo);
  EXPECT_EQ(Enviadas(), std::vector<QString>{TAR});
}

// "QUE_?" asks for a reconnect: end command, a new connection with its handshake, and the
// card command once more; a second "QUE_?" is the answer that counts.
TEST_F(Tapwell, QueryAnswerReconnectsAndResendsOnce) {
  Conecta();
  peer.fallos.queAlDetectar = 1;
  EXPECT_EQ(TAPWELL_Detectar_Tarjeta(), 0);
  const std::vector<QString> esperadas{TAR, QStringLiteral("FIN_C"), QStringLiteral("VER_V"),
                                       QStringLiteral("INI_C 30 30 30 30 30 30"), TAR};
  EXPECT_EQ(Enviadas(), esperadas);
  EXPECT_EQ(peer.conexiones, 2);
  peer.fallos.queAlDetectar = 2;
  EXPECT_EQ(TAPWELL_Detectar_Tarjeta(), ResultadoTapwell::Fallo);
  EXPECT_EQ(peer.conexiones, 3);
}

// Time-outs need the settings row (quiltatimeout 0: the wait ends when the clock passes
// the current second).
class TapwellEspera : public Tapwell {
 protected:
  void SetUp() override {
    Tapwell::SetUp();
    // Loading the site resets the settings and the keys: the test's come back after it.
    sitio = std::make_unique<SitioBD>(MotorBD::SQLite);
    sitio->Carga();
    Prepara();
    Guarda_CFG(QStringLiteral("quiltatimeout"), 0);
  }
  void TearDown() override {
    Tapwell::TearDown();
    sitio.reset();
  }
  std::unique_ptr<SitioBD> sitio;
};

// A command left unanswered fails with 9999 and drops the link; its answer, sent late,
// never passes for the answer of the next command, which goes on a new connection.
TEST_F(TapwellEspera, TimeOutFailsAndALateAnswerIsNeverTakenForTheNext) {
  peer.tarjeta.FijaClavesTodas(Clave6(ClaveSitio), Clave6(Transporte));
  Conecta();
  peer.fallos.respuestaTardia = true;
  EXPECT_EQ(TAPWELL_Detectar_Tarjeta(), ResultadoTapwell::Fallo);
  EXPECT_FALSE(TAPWELL_Conectado());
  EXPECT_EQ(TAPWELL_Validar_Clave(4, QStringLiteral("A"), ClaveSitio), 0);
  EXPECT_EQ(peer.conexiones, 2);
  EXPECT_EQ(Enviadas(), (std::vector<QString>{TAR, QStringLiteral("VER_V"), QStringLiteral("INI_C 30 30 30 30 30 30"),
                                              VAL(4, "00", ClaveSitio)}));
  // A peer that stays silent: the handshake fails.
  TAPWELL_Desconectar();
  peer.fallos.silencio = -1;
  EXPECT_EQ(TAPWELL_Conectar(), ResultadoTapwell::Fallo);
  EXPECT_EQ(TAPWELL_UltimoResultado(), ResultadoTapwell::Fallo);
}

// An encoder program that never answers the empty start frame: the connect still succeeds
// once the time-out has passed, and the link it opened carries the card.
TEST_F(TapwellEspera, ProgramThatNeverAnswersTheEmptyStartFrameIsUsable) {
  Ajustes().TapwellEmuPath = QStringLiteral("/opt/tapwell/TapwellEmu");
  peer.tarjeta.FijaClavesTodas(Clave6(ClaveSitio), Clave6(Transporte));
  peer.fallos.callaVacia = true;
  ASSERT_EQ(TAPWELL_Conectar(), 0);
  EXPECT_TRUE(TAPWELL_Conectado());
  EXPECT_EQ(TAPWELL_Grabar_Bloque_HEX(1, 0, DatosBloque, 0), 0);
  EXPECT_EQ(peer.conexiones, 1);
  const QString trailer = ClaveSitio + QStringLiteral(" FF 07 80 69 ") + Transporte;
  EXPECT_EQ(Legibles(peer.cargas), (std::vector<QString>{QStringLiteral("VER_V"), QStringLiteral("(empty)"), TAR,
                                                         VAL(4, "00", ClaveSitio), ESC(7, trailer),
                                                         VAL(4, "00", ClaveSitio), ESC(4, DatosBloque)}));
  EXPECT_EQ(HexEspaciado(peer.tarjeta.Bloque(4)), DatosBloque.toStdString());
  TAPWELL_Desconectar();

  // Its answer, when it comes after the time-out, is passed over: it never stands for the
  // answer of the next command.
  peer.fallos.callaVacia = false;
  QObject::connect(&peer, &PeerTapwell::CargaRecibida, [this](const QByteArray& carga, const QByteArray&) {
    if (carga.isEmpty()) peer.fallos.respuestaTardia = true;
  });
  ASSERT_EQ(TAPWELL_Conectar(), 0);
  EXPECT_EQ(TAPWELL_Detectar_Tarjeta(), 0);
  EXPECT_EQ(Grabador().UIDTarjeta, QString::fromStdString(HexEspaciado(peer.tarjeta.UID())));
  EXPECT_EQ(peer.conexiones, 2);
}

}  // namespace

namespace {

int g_arranques = 0;

// The start-up step of type 14 runs the starter the program installed: 0 when the program
// that serves the link runs afterwards, 1 when it does not.
TEST(TapwellArranque, StartUpStepStartsTheProgramThatServesTheLink) {
  ControladorGrabador* grabador = ControladorDe(static_cast<int>(ModeloGrabador::Tapwell));
  ASSERT_NE(grabador, nullptr);
  struct Caso {
    const char* nombre;
    qint16 (*arranque)();
    qint32 resultado;
  };
  const Caso casos[] = {
      {"running afterwards", [] { return static_cast<qint16>(++g_arranques, 0); }, 0},
      {"not running", [] { return static_cast<qint16>(++g_arranques, 1); }, 1},
      {"no starter installed", nullptr, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    g_arranques = 0;
    FijaArranqueTapwell(c.arranque);
    EXPECT_EQ(grabador->Inicializa(), c.resultado);
    EXPECT_EQ(g_arranques, c.arranque != nullptr ? 1 : 0);
  }
}

}  // namespace
