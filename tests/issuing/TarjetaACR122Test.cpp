// Guest cards on a real PC/SC reader: the demo site set to the ACR122 (type 17) writes
// through pcscd onto the virtual card, and the card must then hold what the in-memory
// image of the same request holds, block for block, trailers and keys included.
#include "encoders/ACR122.h"
#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/GrabaTarjeta.h"
#include "issuing/PreparaDatosTarjeta.h"
#include "issuing/clsGrabacion.h"
#include "lockdb/AjustesSitio.h"
#include "shared/CalculoCRC.h"
#include "shared/EstadoPrograma.h"
#include "shared/Log.h"
#include "shared/Reloj.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/LectorVirtualPCSC.h"
#include "tests/support/ProgramaIFC.h"
#include "tests/support/PruebaGrabadorPCSC.h"
#include "tests/support/SitioEmision.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The same KR on two copies of the demo site: one on the in-memory image, one on the
// virtual ACR122 card.
class TarjetaHuespedPCSC : public PruebaGrabadorPCSC {
 protected:
  SitioEmision& SitioACR122() { return SitioCon(ModeloGrabador::ACR122); }
};

TEST_F(TarjetaHuespedPCSC, TransportCardEqualsTheImageOfTheSameRequest) {
  const std::map<int, QString> imagen = ImagenDe(PeticionHuesped{});
  ASSERT_FALSE(imagen.empty());
  const TarjetaMifare nueva = Lector().Tarjeta();

  SitioACR122();
  PeticionHuesped p;
  ASSERT_EQ(p.Emite(), 0) << p.resultado.texto.toStdString();
  EXPECT_EQ(p.UIDCard.remove(u' '), u"1A2B3C4D");

  const TarjetaMifare tarjeta = Lector().Tarjeta();
  for (int b = 0; b < tarjeta.Bloques(); ++b) {
    const auto it = imagen.find(b);
    // Blocks the image leaves alone keep what a new card holds.
    const std::string esperado = it != imagen.end() ? it->second.toStdString() : HexEspaciado(nueva.Bloque(b));
    EXPECT_EQ(HexEspaciado(tarjeta.Bloque(b)), esperado) << "block " << b;
  }
  EXPECT_TRUE(tarjeta.TrailersInvalidosEscritos().empty());
}

TEST_F(TarjetaHuespedPCSC, CardReadsBackAsTheStayItWasWrittenFor) {
  SitioEmision& sitio = SitioACR122();
  // With sequence control a newer card of the room stops the older ones.
  sitio.Ejecuta(QStringLiteral("update cfg set controlsecuencia = 1"));
  sitio.Recarga();
  PeticionHuesped p;
  ASSERT_EQ(p.Emite(), 0) << p.resultado.texto.toStdString();
  const QString secuencia =
      QString::number(sitio.Valor(QStringLiteral("select secuencia from habitacion where numhab = '0101'")).toString().toLongLong(nullptr, 16));

  QString room, dateIn, timeIn, dateOut, timeOut, track2, user, uid;
  qint16 lector = 0;
  {
    clsGrabacion g;
    EXPECT_EQ(g.LeeHabitacion(lector, room, dateIn, timeIn, dateOut, timeOut, track2, user, uid), 0);
  }
  EXPECT_EQ(room, u"0101");
  // The start the image builder put on the card (two hours before the check-in time).
  EXPECT_EQ(dateIn + timeIn + u' ' + dateOut + timeOut, u"202405101200 202405121200");
  EXPECT_EQ(uid, u"1A2B3C4D");

  qint16 tipo = 0, numero = 0;
  QString valida, seq, decodifica;
  {
    clsGrabacion g;
    EXPECT_EQ(g.LeeTarjeta(lector, tipo, numero, room, valida, seq, dateIn, timeIn, dateOut, timeOut, track2, user,
                           decodifica, uid),
              0);
  }
  EXPECT_EQ(tipo, 1);
  EXPECT_EQ(room, u"0101");
  EXPECT_EQ(valida, u"1");
  EXPECT_EQ(seq, secuencia);
  EXPECT_EQ(dateOut + timeOut, u"202405121200");

  // A newer card of the room (a later sequence: sequences count minutes) supersedes this one.
  FijaRelojEn(QDateTime(QDate(2024, 5, 10), QTime(15, 45)));
  ASSERT_TRUE(lector_->Retira());
  Lector().ConTarjeta([](TarjetaMifare& t) { t.FijaUID({0x55, 0x66, 0x77, 0x88}); });
  const TarjetaMifare primera = Lector().Tarjeta();
  Lector().ConTarjeta([](TarjetaMifare& t) { t.FijaTipo(TipoTarjetaVirtual::Mifare1K); });
  ASSERT_TRUE(lector_->Inserta());
  ASSERT_EQ(p.Emite(), 0);
  ASSERT_TRUE(lector_->Retira());
  Lector().ConTarjeta([&](TarjetaMifare& t) { t = primera; });
  ASSERT_TRUE(lector_->Inserta());
  {
    clsGrabacion g;
    EXPECT_EQ(g.LeeTarjeta(lector, tipo, numero, room, valida, seq, dateIn, timeIn, dateOut, timeOut, track2, user,
                           decodifica, uid),
              0);
  }
  EXPECT_EQ(valida, u"0") << "sequence " << seq.toStdString();
}

// What a read answers when the card holds no guest card, a blank lock sector, or is not
// there at all.
TEST_F(TarjetaHuespedPCSC, ReadsOfOtherCardsAndOfNoCard) {
  SitioACR122();
  struct Caso {
    const char* que;
    const char* bloque4;  // the lock sector's first block (sector 1 on the demo)
    bool tarjeta;
    qint16 leeHabitacion, leeTarjeta;
    const char* habitacion;
  };
  const Caso casos[] = {
      {"staff card", "4F 00 00 00 01 00 00 00 00 00 00 00 00 30 01 00", true, 20, 0, "0"},
      {"blank lock sector", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", true, 0, 1, "0"},
      {"no card", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", false, 0, 1, "0"},
  };
  for (const Caso& c : casos) {
    ASSERT_TRUE(lector_->Retira());
    Lector().ConTarjeta([&](TarjetaMifare& t) {
      t.FijaTipo(TipoTarjetaVirtual::Mifare1K);
      t.FijaBloque(4, DeHex(c.bloque4));
    });
    if (c.tarjeta) {
      ASSERT_TRUE(lector_->Inserta()) << c.que;
    }
    qint16 lector = 0, tipo = 0, numero = 0;
    QString room, dateIn, timeIn, dateOut, timeOut, track2, user, uid, valida, seq, decodifica;
    {
      clsGrabacion g;
      EXPECT_EQ(g.LeeHabitacion(lector, room, dateIn, timeIn, dateOut, timeOut, track2, user, uid), c.leeHabitacion)
          << c.que;
    }
    if (c.leeHabitacion == 0) {
      EXPECT_EQ(room.toStdString(), c.habitacion) << c.que;
    }
    clsGrabacion g;
    EXPECT_EQ(g.LeeTarjeta(lector, tipo, numero, room, valida, seq, dateIn, timeIn, dateOut, timeOut, track2, user,
                           decodifica, uid),
              c.leeTarjeta)
        << c.que;
  }
}

// Logins, reads or writes (by INS byte) of sector 0, its blocks 0-3, in the reader's log.
int ComandosSector0(const std::vector<ApduRegistrado>& registro, uint8_t ins) {
  int n = 0;
  for (const ApduRegistrado& a : registro) {
    const Bytes& c = a.comando;
    if (c.size() < 4 || c[1] != ins) continue;
    const uint8_t bloque = ins == 0x86 ? (c.size() > 7 ? c[7] : 0xFF) : c[3];
    n += bloque < 4;
  }
  return n;
}

// A guest card written over a card that was a clock card before, on a site whose lock sector
// is 1 (the card kinds checked by nobody: nocheckcards.txt). The clock card left its record
// in sector 0, and a read takes it whenever the lock sector's two blocks do not show one
// record of their own: about one guest record in 256 has a first block that closes a CRC-8
// of its own. The RF serial chooses the guest record: one that is such a record, or one
// that is not.
class TarjetaRelojAnteriorPCSC : public TarjetaHuespedPCSC {
 protected:
  // The guest record of the request with its serial's last byte (byte 4) chosen so that
  // the first 16 bytes close a CRC-8, or so that they do not; the serial and the first block.
  void EligeSerie(bool cierra, quint32& serie, Bytes& primerBloque) {
    const std::map<int, QString> imagen = ImagenDe(PeticionHuesped{});
    ASSERT_EQ(imagen.count(4), 1u);
    QStringList bloque = imagen.at(4).split(u' ', Qt::SkipEmptyParts);
    ASSERT_EQ(bloque.size(), 16);
    ASSERT_EQ(bloque[0], u"47");
    const auto conByte4 = [&](int x) {
      bloque[4] = QStringLiteral("%1").arg(x & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
      return CalculaCRC8(bloque.mid(0, 15).join(u' ') + u' ').compare(bloque[15], Qt::CaseInsensitive) == 0;
    };
    int x = 0;
    while (x < 256 && !conByte4(x)) ++x;
    ASSERT_LT(x, 256);
    // Only one value of a byte closes the CRC-8.
    if (!cierra) {
      ASSERT_FALSE(conByte4(x + 1));
    }
    serie = bloque.mid(1, 4).join(QString()).toUInt(nullptr, 16);
    primerBloque = DeHex(bloque.join(u' ').toStdString());
  }

  // A fresh card of the kind on the reader made a clock card by the site, its record in
  // sector 0; the site's RF serial set so that the next guest card gets the serial given.
  SitioEmision& TarjetaDeReloj(TipoTarjetaVirtual tipo, quint32 serie) {
    EXPECT_TRUE(lector_->Retira());
    Lector().ConTarjeta([&](TarjetaMifare& t) { t = TarjetaMifare{}, t.FijaTipo(tipo); });
    EXPECT_TRUE(lector_->Inserta());
    SitioEmision& sitio = SitioACR122();
    sitio.bd.sitio.PonMarca(QStringLiteral("nocheckcards.txt"));
    EXPECT_EQ(Ajustes().SectorCerradura, 1);
    LimpiaParametros();
    CamposTarjeta[2] = QStringLiteral("05/05/2024"), CamposTarjeta[4] = QStringLiteral("10:20:30");
    CamposTarjeta[18] = QStringLiteral("C"), CamposTarjeta[8] = QStringLiteral("8");
    PreparaDatosTarjeta();
    EXPECT_TRUE(GrabaTarjeta(1)) << Estado().ErrorUltimoTexto.toStdString();
    EXPECT_EQ(Lector().Tarjeta().Bloque(1).front(), 'T') << "no clock record in sector 0";
    sitio.Ejecuta(QStringLiteral("update cfg set contadorrf = ?"),
                  {QStringLiteral("%1").arg(serie - 1u, 8, 16, QLatin1Char('0')).toUpper()});
    Lector().BorraRegistro();
    return sitio;
  }

  // The card on the reader as a read request takes it: its card type and room.
  void LeeTarjeta(qint16& tipo, QString& room) {
    qint16 lector = 0, numero = 0;
    QString valida, seq, dateIn, timeIn, dateOut, timeOut, track2, user, decodifica, uid;
    clsGrabacion g;
    EXPECT_EQ(g.LeeTarjeta(lector, tipo, numero, room, valida, seq, dateIn, timeIn, dateOut, timeOut, track2, user,
                           decodifica, uid),
              0);
  }
};

// The card must leave nothing in sector 0 that reads as another card, on a 1K card (whose
// unused sectors are cleared) and on a 4K one (whose are not). Only the record that closes
// its first block's CRC-8 has sector 0 cleared, opened once with the key that writes; any
// other record is read without a look at sector 0, and the card spends nothing on it.
TEST_F(TarjetaRelojAnteriorPCSC, GuestCardOverAFormerClockCardReadsAsAGuestCard) {
  struct Caso {
    const char* que;
    TipoTarjetaVirtual tipo;
    bool cierra;
  };
  const Caso casos[] = {
      {"1K card, the record closing its first block's CRC-8", TipoTarjetaVirtual::Mifare1K, true},
      {"4K card, the record closing its first block's CRC-8", TipoTarjetaVirtual::Mifare4K, true},
      {"1K card, any other record", TipoTarjetaVirtual::Mifare1K, false},
      {"4K card, any other record", TipoTarjetaVirtual::Mifare4K, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    quint32 serie = 0;
    Bytes esperado;
    ASSERT_NO_FATAL_FAILURE(EligeSerie(c.cierra, serie, esperado));
    TarjetaDeReloj(c.tipo, serie);
    const TarjetaMifare reloj = Lector().Tarjeta();

    PeticionHuesped p;
    ASSERT_EQ(p.Emite(), 0) << p.resultado.texto.toStdString();
    const TarjetaMifare tarjeta = Lector().Tarjeta();
    ASSERT_EQ(tarjeta.Bloque(4), esperado) << "not the guest record chosen";
    const std::vector<ApduRegistrado> registro = Lector().Registro();
    if (c.cierra) {
      EXPECT_EQ(tarjeta.Bloque(1), Bytes(16, 0)) << tarjeta.Volcado();
      EXPECT_EQ(tarjeta.Bloque(2), Bytes(16, 0)) << tarjeta.Volcado();
      // Read and cleared within one login.
      EXPECT_EQ(ComandosSector0(registro, 0x86), 1);
      EXPECT_EQ(ComandosSector0(registro, 0xB0), 2);
      EXPECT_EQ(ComandosSector0(registro, 0xD6), 2);
    } else {
      EXPECT_EQ(tarjeta.Bloque(1), reloj.Bloque(1)) << "sector 0 changed";
      EXPECT_EQ(tarjeta.Bloque(2), reloj.Bloque(2)) << "sector 0 changed";
      for (const uint8_t ins : {0x86, 0xB0, 0xD6}) EXPECT_EQ(ComandosSector0(registro, ins), 0) << int{ins};
    }

    qint16 tipoLeido = 0;
    QString room;
    LeeTarjeta(tipoLeido, room);
    EXPECT_EQ(tipoLeido, 1) << "read back as card type " << tipoLeido;
    EXPECT_EQ(room, u"0101");
    sitio_.reset();
  }
}

// Taken off the reader inside the clearing of sector 0 (at its read, at its write): no card
// made, no stay recorded, and the request and the error log name the step and sector once.
TEST_F(TarjetaRelojAnteriorPCSC, CardTakenOffInsideTheClearingOfSector0IsNoCardMade) {
  quint32 serie = 0;
  Bytes esperado;
  ASSERT_NO_FATAL_FAILURE(EligeSerie(true, serie, esperado));
  TarjetaDeReloj(TipoTarjetaVirtual::Mifare1K, serie);
  ASSERT_EQ(PeticionHuesped{}.Emite(), 0);
  const std::vector<ApduRegistrado> entera = Lector().Registro();
  sitio_.reset();
  // The place among the commands of its kind of the first one to block 1 (sector 0).
  const auto ordinal = [&](uint8_t ins) {
    int n = 0;
    for (const ApduRegistrado& a : entera) {
      if (a.comando.size() < 4 || a.comando[1] != ins) continue;
      ++n;
      if (a.comando[3] == 1) return n;
    }
    return 0;
  };
  struct Caso {
    const char* que;
    uint8_t ins;
  };
  for (const Caso& c : {Caso{"at the read of sector 0", 0xB0}, Caso{"at the write of its zeros", 0xD6}}) {
    SCOPED_TRACE(c.que);
    const int n = ordinal(c.ins);
    ASSERT_GT(n, 0);
    SitioEmision& sitio = TarjetaDeReloj(TipoTarjetaVirtual::Mifare1K, serie);
    sitio.dialogos.respondePersona = false;
    sitio.bd.sitio.PonMarca(QStringLiteral("debug.txt"));
    Lector().RetiraEnComando(n, c.ins);
    const auto filas = [&] {
      return sitio.Valor(QStringLiteral("select (select count(*) from checkin) + (select count(*) from log)")).toInt();
    };
    const int antes = filas();
    PeticionHuesped p;
    EXPECT_EQ(p.Emite(), 1);
    const QString texto = QStringLiteral("Card or link lost at the clearing of a former card's record (sector 0)");
    EXPECT_EQ(p.resultado.texto, QStringLiteral("Card 1 not written: ") + texto);
    EXPECT_EQ(filas(), antes) << "a stay or made-card log rows recorded";
    EXPECT_TRUE(QString::fromLatin1(sitio.bd.sitio.Lee(QFileInfo(FicheroLog()).fileName())).contains(texto));
    sitio_.reset();
  }
}

// On a site whose lock sector is not 0, a guest card spends no command on sector 0: a fresh
// card takes its write and one look at the card after it; a card the site keyed before, the
// same without the re-keys.
TEST_F(TarjetaHuespedPCSC, GuestCardsSpendNoCommandOnSector0) {
  SitioACR122();
  ASSERT_NE(Ajustes().SectorCerradura, 0);
  struct Caso {
    const char* que;
    size_t maximo;
  };
  for (const Caso& c : {Caso{"fresh card", 86}, Caso{"card issued again", 34}}) {
    SCOPED_TRACE(c.que);
    Lector().BorraRegistro();
    PeticionHuesped p;
    ASSERT_EQ(p.Emite(), 0) << p.resultado.texto.toStdString();
    const std::vector<ApduRegistrado> registro = Lector().Registro();
    EXPECT_LE(registro.size(), c.maximo);
    for (const uint8_t ins : {0x86, 0xB0, 0xD6}) EXPECT_EQ(ComandosSector0(registro, ins), 0) << int{ins};
  }
}

// Whatever stops the write, the request answers "card not written" and the stay is not
// recorded as issued.
TEST_F(TarjetaHuespedPCSC, FailedWritesAreFailuresOfTheRequest) {
  struct Caso {
    const char* que;
    std::function<void(LectorACR122Virtual&)> prepara;
    const char* texto = "";
    bool sinTarjeta = false;
  };
  const Caso casos[] = {
      {"no card in the reader", [](LectorACR122Virtual&) {}, "Card or link lost at the lock record (sector 1)",
       true},
      {"card of another kind",
       [](LectorACR122Virtual& l) { l.ConTarjeta([](TarjetaMifare& t) { t.FijaTipo(TipoTarjetaVirtual::Mifare4K); }); },
       "The card on the encoder is not of the expected kind."},
      {"no key opens the card",
       [](LectorACR122Virtual& l) { l.ConTarjeta([](TarjetaMifare& t) { t.FijaClavesTodas({1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}); }); }},
      {"status word 65 81 on the third update", [](LectorACR122Virtual& l) { l.InyectaSW(3, 0x6581, 0xD6); }},
      {"card taken away during the write", [](LectorACR122Virtual& l) { l.RetiraEnComando(2, 0xD6); },
       "Card or link lost at the lock record (sector 1)"},
  };
  for (const Caso& c : casos) {
    ASSERT_TRUE(lector_->Retira());
    Lector().ConTarjeta([](TarjetaMifare& t) { t.FijaTipo(TipoTarjetaVirtual::Mifare1K); });
    c.prepara(Lector());
    if (!c.sinTarjeta) {
      ASSERT_TRUE(lector_->Inserta()) << c.que;
    }
    SitioEmision& sitio = SitioACR122();
    // Nobody stands at the reader to change the card.
    sitio.dialogos.respondePersona = false;
    const int estancias = sitio.Valor(QStringLiteral("select count(*) from checkin")).toInt();
    PeticionHuesped p;
    // Status 1: a card not written.
    EXPECT_EQ(p.Emite(), 1) << c.que;
    // The operator's message names the card and why, where the write told why.
    const std::string porque = *c.texto ? std::string(": ") + c.texto : std::string();
    EXPECT_EQ(p.resultado.texto.toStdString(), "Card 1 not written" + porque) << c.que;
    EXPECT_EQ(sitio.Valor(QStringLiteral("select count(*) from checkin")).toInt(), estancias) << c.que << ": stay recorded";
    sitio_.reset();
  }
}

}  // namespace

namespace {

// The real program on a demo site set to the ACR122: the PMS has a card made and then
// read back over TCP, the reads answered with ZRRE. The card keeps two-digit years: a stay
// ending in 2031 reads back in 2031 under the default window.
TEST_F(TarjetaHuespedPCSC, ProgramReadsTheCardBackForThePMS) {
  ProgramaIFC programa;
  if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
  ASSERT_TRUE(programa.FijaAjuste(QStringLiteral("Encoder1"), QStringLiteral("17")));
  ClientePMS pms;
  ASSERT_TRUE(programa.ArrancaYConecta(pms)) << programa.Error().toStdString();

  const QStringList escrita = pms.Pide(QStringLiteral("ZRHU|101|20240510|1400|20310512|1200|0|0|0||1|1||N|0|PC1|||"));
  ASSERT_EQ(escrita.size(), 1);
  EXPECT_TRUE(escrita[0].startsWith(u"ZRRE|0|")) << escrita[0].toStdString();

  const QStringList habitacion = pms.Pide(QStringLiteral("ZRLH|1|"));
  ASSERT_EQ(habitacion.size(), 1);
  EXPECT_EQ(habitacion[0].toStdString(), "ZRRE|0|0101|20240510|1200|20310512|1200||1A2B3C4D|");
  const QStringList tarjeta = pms.Pide(QStringLiteral("ZRLT|1|"));
  ASSERT_EQ(tarjeta.size(), 1);
  // A guest card (type 1) of room 0101, valid, then its sequence and the stay.
  const QStringList campos = tarjeta[0].split(u'|');
  ASSERT_GE(campos.size(), 11) << tarjeta[0].toStdString();
  EXPECT_EQ(campos.mid(0, 6).join(u'|').toStdString(), "ZRRE|0|1|0|0101|1");
  EXPECT_EQ(campos.mid(7, 4).join(u'|').toStdString(), "20240510|1200|20310512|1200");

  pms.Cierra();
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
}

// A K#3 whose third card is taken off the reader in the middle of its write: the first two
// cards exist, and the answer and standard error say so, with the card that was not written.
TEST_F(TarjetaHuespedPCSC, ProgramSaysTheCardsMadeBeforeThePulledOne) {
  ProgramaIFC programa;
  if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
  ASSERT_TRUE(programa.FijaAjuste(QStringLiteral("Encoder1"), QStringLiteral("17")));
  ClientePMS pms;
  ASSERT_TRUE(programa.ArrancaYConecta(pms)) << programa.Error().toStdString();
  // One card's write over a card written before, counted in block updates, tells where the
  // third one is (the first write of a blank card writes more).
  ASSERT_TRUE(pms.Pide(QStringLiteral("KR|RN102|K#1|GA240510|GD290512|G#1|")).value(0).startsWith(u"KA|ASOK|CT0000 "));
  Lector().BorraRegistro();
  ASSERT_TRUE(pms.Pide(QStringLiteral("KR|RN102|K#1|GA240510|GD290512|G#1|")).value(0).startsWith(u"KA|ASOK|CT0000 "));
  int escrituras = 0;
  for (const ApduRegistrado& a : Lector().Registro())
    if (a.comando.size() > 1 && a.comando[1] == 0xD6) ++escrituras;
  ASSERT_GT(escrituras, 1);
  Lector().RetiraEnComando(2 * escrituras + 2, 0xD6);

  const QString ka = pms.Pide(QStringLiteral("KR|RN101|K#3|GA240510|GD290512|G#2|")).value(0);
  EXPECT_TRUE(ka.startsWith(u"KA|ASRY|CT0001 2 of 3 cards made; card 3 not written: Card or link lost at ")) << ka.toStdString();
  EXPECT_TRUE(ka.contains(u"; no stay recorded for the 2 made|")) << ka.toStdString();
  pms.Cierra();
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
  for (int n = 1; n <= 2; ++n)
    EXPECT_TRUE(programa.Salida().contains(QStringLiteral("Card %1 of 3 made and not recorded (the stay): room 0101, UID 1A2B3C4D").arg(n)))
        << programa.Salida().toStdString();
}

// A KR on a server without a display, as the README's reader demo runs: nobody can press
// the insert-card prompt's OK or choose the card kind, so both give the answers they give
// without a person, and the card lying on the reader is written. No nomsg.txt is needed.
TEST_F(TarjetaHuespedPCSC, ProgramWritesTheKRCardWithNobodyAtTheScreen) {
  ProgramaIFC programa;
  if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
  ASSERT_TRUE(programa.FijaAjuste(QStringLiteral("Encoder1"), QStringLiteral("17")));
  // The card kind is asked for (sequence control), with "new card" preselected.
  ASSERT_TRUE(programa.EjecutaSQL(QStringLiteral("update cfg set controlsecuencia = 1, defnueva = 1")))
      << programa.Error().toStdString();
  ASSERT_FALSE(QFileInfo::exists(programa.Carpeta() + QStringLiteral("/nomsg.txt")));
  ClientePMS pms;
  ASSERT_TRUE(programa.ArrancaYConecta(pms, {}, {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY")}))
      << programa.Error().toStdString();

  const QStringList ka = pms.Pide(QStringLiteral("KR|RN101|KC1|K#1|GA240510|GD290512|TI140000|DT12:00|G#75|WSPC1|"));
  ASSERT_EQ(ka.size(), 1);
  EXPECT_TRUE(ka[0].startsWith(u"KA|ASOK|CT0000 ")) << ka[0].toStdString();
  EXPECT_TRUE(ka[0].contains(u"|$21A2B3C4D|")) << ka[0].toStdString();
  // The card holds the stay, with the start two hours before the check-in time.
  const QStringList habitacion = pms.Pide(QStringLiteral("ZRLH|1|"));
  ASSERT_EQ(habitacion.size(), 1);
  EXPECT_EQ(habitacion[0].toStdString(), "ZRRE|0|0101|20240510|1200|20290512|1200||1A2B3C4D|");

  pms.Cierra();
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
}

}  // namespace
