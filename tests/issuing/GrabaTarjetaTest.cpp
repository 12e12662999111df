#include "encoders/ClavesFijas.h"
#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/ImagenTarjeta.h"
#include "issuing/CadenaTarjeta.h"
#include "issuing/GrabaTarjeta.h"
#include "shared/EstadoPrograma.h"
#include "shared/Log.h"
#include "tests/support/SitioEmision.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using GrabaTarjetaTest = PruebaEmision;

QString Espaciado(const QString& texto) { return texto.trimmed(); }

// The first 16 bytes of a buffer (spaced hex with a blank after every byte), trimmed.
QString Bloque(const QString& buffer, int n = 0) { return buffer.mid(48 * n, 47); }

// Each section of a guest card that a site switch adds, checked where the card layout
// puts it and under the key its sector needs.
TEST_P(GrabaTarjetaTest, SectionsThatTheSiteSwitchesAdd) {
  for (const char* sql : {"update cfg set quiltaascensor = 1", "update cfg set stowmax = 1",
                          "update cfg set briskonline = 1", "update cfg set taquillach = 1"})
    Sitio().Ejecuta(QLatin1String(sql));
  Sitio().Recarga();
  PeticionHuesped p;
  p.Track2 = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcd");  // 40 characters
  ASSERT_EQ(p.Emite(), 0) << Estado().ErrorUltimoTexto.toStdString();
  const auto b = BloquesImagen(p.StringToWrite);
  const BuffersTarjeta& buf = Buffers();
  const QString transporte = QStringLiteral(" FF 07 80 69 FF FF FF FF FF FF");
  const QString clave = Claves().ClaveNueva;

  // Track 2 in sector 10: 16, 16 and 8 characters, under the transport key.
  EXPECT_EQ(b.at(40), QLatin1String("30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46"));
  EXPECT_EQ(b.at(41), QLatin1String("47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56"));
  EXPECT_EQ(b.at(42), QLatin1String("57 58 59 5A 61 62 63 64 00 00 00 00 00 00 00 00"));
  EXPECT_EQ(b.at(43), ClaveFijaTexto(ClaveFija::Transporte) + transporte);
  // Lift record in lift sector 3, its floor maps from block 2 on into sector 4.
  EXPECT_EQ(b.at(12), Bloque(buf.CadenaAscensor));
  EXPECT_EQ(b.at(14), Bloque(buf.CadenaPisos));
  EXPECT_EQ(b.at(16), Bloque(buf.CadenaPisos, 1));
  EXPECT_EQ(b.at(15), clave + transporte);
  // Locker block in sector 8 with its checksum, and the MAD trailer of sector 8.
  EXPECT_TRUE(b.at(32).startsWith(Espaciado(buf.CadenaTaquilla))) << b.at(32).toStdString();
  EXPECT_EQ(b.at(35), Claves().TrailerMAD2);
  // Brisk online block in sector 9 under the sector-9 trailer.
  EXPECT_TRUE(b.at(36).startsWith(Espaciado(buf.CadenaBriskOnline)));
  EXPECT_EQ(b.at(39).left(29), QLatin1String("C9 E9 B1 E0 E0 C7 78 77 88 C1"));
  EXPECT_TRUE(b.at(39).endsWith(ClaveFijaTexto(ClaveFija::FijaB)));
  // The locker-room marker in sector 14 under its own key.
  EXPECT_TRUE(b.at(56).startsWith(QLatin1String("42 54 00 32 00")));
  EXPECT_EQ(b.at(59), ClaveFijaTexto(ClaveFija::Taquilla) + transporte);
  // Sectors written are not cleared: only the unused area sector 2 and sector 5 are.
  EXPECT_EQ(b.at(8), QStringLiteral("00 ").repeated(15) + QLatin1String("00"));
  EXPECT_EQ(b.at(20), QStringLiteral("00 ").repeated(15) + QLatin1String("00"));
  EXPECT_EQ(b.count(24), 0u);
}

TEST_P(GrabaTarjetaTest, LockSectorZeroTakesBlocksOneAndTwo) {
  Sitio().Ejecuta(QStringLiteral("update cfg set sectorcerradura = 0, sectoresareas = ''"));
  Sitio().Recarga();
  PeticionHuesped p;
  ASSERT_EQ(p.Emite(), 0) << Estado().ErrorUltimoTexto.toStdString();
  const auto b = BloquesImagen(p.StringToWrite);
  EXPECT_EQ(b.count(0), 0u);  // the manufacturer block is never written
  EXPECT_TRUE(b.at(1).startsWith(QLatin1String("47 ")));
  EXPECT_EQ(b.at(2), QLatin1String("00 00 00 00 01 00 12 10 05 24 00 12 12 05 24 C4"));
  EXPECT_EQ(b.count(4), 0u);
}

// Every card of a request but the first gets a serial of its own, and each carries its
// number; the first keeps the image's serial.
TEST_P(GrabaTarjetaTest, CardNumberAndSerialPerCard) {
  Sitio().FijaTipoGrabador(18);
  std::vector<QString> registros;
  Sitio().dialogos.alMostrarAviso = [&] { registros.push_back(Buffers().CadenaTarjeta); };
  PeticionHuesped p;
  p.CardQty = 12;
  ASSERT_EQ(p.Emite(), 0);
  registros.push_back(Buffers().CadenaTarjeta);
  // Recorded while card n's prompt was open: card n - 1 as it was written.
  ASSERT_EQ(registros.size(), 13u);
  EXPECT_EQ(registros[1].mid(27, 5), QLatin1String("00 01"));
  EXPECT_EQ(registros[2].mid(27, 5), QLatin1String("00 02"));
  EXPECT_EQ(registros[12].mid(27, 5), QLatin1String("00 12"));
  EXPECT_EQ(registros[1].mid(3, 11), QLatin1String("00 00 00 01"));
  EXPECT_NE(registros[2].mid(3, 11), registros[1].mid(3, 11));
  EXPECT_NE(registros[3].mid(3, 11), registros[2].mid(3, 11));
}

// An area word of 24 hex digits is padded to 32; its groups after the first (counted from
// the right: areas 32-63, 64-95, 96-127) go to the second, third and fourth area sectors,
// in the guest record's bytes 16-19, with the room digits cleared. The layout 01,02,05
// becomes 01,02,05,00,06... (the missing sectors follow; lift sector 3 and the floor-map
// sector 4 are no area sectors).
TEST_P(GrabaTarjetaTest, AreaWordsBeyondTheFirst32Areas) {
  Sitio().Ejecuta(QStringLiteral("update cfg set sectoresareas = '01,02,05'"));
  Sitio().Recarga();
  PeticionHuesped p;
  ASSERT_EQ(p.Emite(), 0);
  Buffers().CadenaAreas = QStringLiteral("111111112222222233333333");
  ASSERT_TRUE(GrabaTarjeta(1));
  EXPECT_EQ(Buffers().CadenaAreas, QLatin1String("00000000111111112222222233333333"));
  const auto b = BloquesImagen(RAW_ObtenerImagen());
  EXPECT_TRUE(b.at(8).startsWith(QLatin1String("47 00 00 00 01 00 C3 7B A2 00 01 00 00 00 00 00")));
  EXPECT_TRUE(b.at(9).startsWith(QLatin1String("22 22 22 22 ")));   // sector 2
  EXPECT_TRUE(b.at(21).startsWith(QLatin1String("11 11 11 11 ")));  // sector 5
  EXPECT_TRUE(b.at(2).startsWith(QLatin1String("00 00 00 00 ")));   // sector 0, blocks 1-2
  EXPECT_TRUE(b.at(5).startsWith(QLatin1String("00 00 00 00 01 00 12")));  // the lock record keeps its own
}

// Sector 15 keeps the keys the card has held, one per 6-byte slot; the site key goes into
// the first free slot once, and a registry that cannot be read is left as it is.
TEST_P(GrabaTarjetaTest, KeyRegistryInSectorFifteen) {
  Sitio().FijaTipoGrabador(18);
  const QString clave = Claves().ClaveHotel;
  const QString otra1 = QStringLiteral("A1 A2 A3 A4 A5 A6"), otra2 = QStringLiteral("B1 B2 B3 B4 B5 B6");
  const QString ceros = QStringLiteral("00 00 00 00 00 00");
  // Three blocks of 16 bytes from eight 6-byte slots.
  const auto Bloques = [](const QStringList& ranuras) {
    QStringList bytes = ranuras.join(u' ').split(u' ');
    std::vector<QString> r;
    for (int i = 0; i < 3; ++i) r.push_back(bytes.mid(16 * i, 16).join(u' '));
    return r;
  };
  const auto Ranuras = [&](const QString& s1, const QString& s2, const QString& s3) {
    QStringList r{s1, s2, s3};
    while (r.size() < 8) r << ceros;
    return r;
  };
  struct Caso {
    const char* nombre;
    std::vector<QString> leidos;  // blocks 0-2 as read; an empty block is a failed read
    std::vector<QString> escritos;  // blocks 0-2 expected on the card; none: sector untouched
  };
  const Caso casos[] = {
      {"blank registry: the key in slot 1", Bloques(Ranuras(ceros, ceros, ceros)), Bloques(Ranuras(clave, ceros, ceros))},
      {"transport registry (FF): the key in slot 1, the rest cleared",
       Bloques(QStringList(8, QStringLiteral("FF FF FF FF FF FF"))), Bloques(Ranuras(clave, ceros, ceros))},
      {"two other keys: the key in slot 3", Bloques(Ranuras(otra1, otra2, ceros)), Bloques(Ranuras(otra1, otra2, clave))},
      {"key already in slot 2: not written again", Bloques(Ranuras(otra1, clave, ceros)), {}},
      {"every slot taken: not written", Bloques(QStringList(8, otra1)), {}},
      {"block 1 unreadable: not written",
       [&] {
         auto b = Bloques(Ranuras(otra1, ceros, ceros));
         b[1].clear();
         return b;
       }(),
       {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    GrabadorGuionizado grabador;
    for (int b = 0; b < 3; ++b) grabador->lecturas[{15, b}] = c.leidos[static_cast<size_t>(b)];
    PeticionHuesped p;
    ASSERT_EQ(p.Emite(), 0) << Estado().ErrorUltimoTexto.toStdString();
    const auto bloques = BloquesImagen(RAW_ObtenerImagen());
    if (c.escritos.empty()) {
      for (int b = 60; b < 64; ++b) EXPECT_EQ(bloques.count(b), 0u) << b;
      continue;
    }
    for (int b = 0; b < 3; ++b) EXPECT_EQ(bloques.at(60 + b), c.escritos[static_cast<size_t>(b)]) << b;
    EXPECT_EQ(bloques.at(63).mid(18), QLatin1String("FF 07 80 69 FF FF FF FF FF FF"));
  }
}

// A sector the card refused lets the write go on, and the card then counts as made only
// if it still answers, with its UID, on an encoder that can look for it. An encoder that
// cannot is never asked; on one that can, a detection of -1 is a card that no longer
// answers like any other failure, never "cannot look". The scripted encoder stands for
// each kind: its first detection is the insert-card prompt's, the second the final check's.
TEST_P(GrabaTarjetaTest, TheFinalCheckAsksOnlyAnEncoderThatCanLookForTheCard) {
  const QString uid = QStringLiteral("01 02 03 04");
  struct Caso {
    const char* nombre;
    ModeloGrabador tipo;
    std::deque<qint16> detecciones;
    std::deque<QString> uids;
    const char* motivo;  // of the lost card; nullptr: the card is made
    size_t sinUsar;      // detections the write left unasked
  };
  const Caso casos[] = {
      {"image, which cannot look: not asked", ModeloGrabador::ImagenReescrita, {0, -1}, {uid}, nullptr, 1},
      {"reader, the card still there", ModeloGrabador::ACR122, {0, 0}, {uid, uid}, nullptr, 0},
      {"reader, detection -1", ModeloGrabador::ACR122, {0, -1}, {uid}, "the card no longer answers", 0},
      {"reader, nothing answers with a UID", ModeloGrabador::ACR122, {0, 0}, {uid, QString()},
       "no card answered where the card was", 0},
      {"reader, another card", ModeloGrabador::ACR122, {0, 0}, {uid, QStringLiteral("0A 0B 0C 0D")},
       "another card (UID 0A 0B 0C 0D) stands where the card was", 0},
  };
  Sitio().bd.sitio.PonMarca(QStringLiteral("debug.txt"));
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Sitio().FijaTipoGrabador(static_cast<int>(c.tipo));
    Sitio().bd.sitio.Escribe(QFileInfo(FicheroLog()).fileName(), {});
    GrabadorGuionizado grabador(0, c.tipo);
    grabador->detecciones = c.detecciones;
    grabador->uidsDetectados = c.uids;
    grabador->lecturas[{15, 0}] = QString();  // the key registry refuses its read
    // The reader writes into the image the scripted encoder keeps.
    RAW_IniciarImagen(EstadoGrabador::Mifare1K);
    PeticionHuesped p;
    EXPECT_EQ(p.Emite(), c.motivo == nullptr ? 0 : 1);
    EXPECT_EQ(grabador->detecciones.size(), c.sinUsar);
    const QString log = QString::fromLatin1(Sitio().bd.sitio.Lee(QFileInfo(FicheroLog()).fileName()));
    if (c.motivo != nullptr) {
      EXPECT_TRUE(log.contains(QLatin1String(c.motivo)) && log.contains(QLatin1String("final check of the card")))
          << log.toStdString();
    }
  }
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Motores, GrabaTarjetaTest, ::testing::Values(MotorBD::SQLite), NombreMotor);
