// The simulated card and reader that every simulated encoder builds on: if these are
// wrong, every driver test downstream passes or fails for the wrong reason.
#include "tests/support/LectorACR122Virtual.h"
#include "tests/support/TarjetaMifare.h"

#include <gtest/gtest.h>

namespace {

// Differs from the transport key, so a test can tell a sector that was given its own key from one
// still on the default.
const std::array<uint8_t, 6> kClaveSitio{0x12, 0x34, 0x3A, 0x91, 0xC4, 0x5E};
// Sixteen bytes, exactly one block; the reader tests send the same bytes after the length byte 10
// (hex).
const Bytes kDatos = DeHex("47 00 00 01 2A FF FF FF FF 00 00 00 01 01 00 00");

struct FilaTipo {
  const char* nombre;
  TipoTarjetaVirtual tipo;
  const char* atr;
  int bloques;
};

class TarjetaVirtualTipos : public ::testing::TestWithParam<FilaTipo> {};

TEST_P(TarjetaVirtualTipos, AtrAndSizeOfEachKind) {
  const TarjetaMifare t(GetParam().tipo);
  EXPECT_EQ(HexEspaciado(t.ATR()), GetParam().atr);
  EXPECT_EQ(t.Bloques(), GetParam().bloques);
}

// The ATRs differ only in the card-type byte (01, 02, 03) and in the last byte, the XOR of
// everything after 3B: going from 01 to 02 turns 6A into 69. The 4K size is 32 sectors of 4 blocks
// plus 8 of 16, 256 in all.
INSTANTIATE_TEST_SUITE_P(
    Tipos, TarjetaVirtualTipos,
    ::testing::Values(
        FilaTipo{"Mifare1K", TipoTarjetaVirtual::Mifare1K, "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 01 00 00 00 00 6A", 64},
        FilaTipo{"Mifare4K", TipoTarjetaVirtual::Mifare4K, "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 02 00 00 00 00 69", 256},
        FilaTipo{"Ultralight", TipoTarjetaVirtual::Ultralight,
                 "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 03 00 00 00 00 68", 16}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST(TarjetaVirtual, BlockZeroHoldsTheUidAndItsBcc) {
  TarjetaMifare t;
  t.FijaUID({0xDE, 0xAD, 0xBE, 0xEF});
  const Bytes b0 = t.Bloque(0);
  // The fifth byte is the XOR of the four UID bytes: DE^AD=73, 73^BE=CD, CD^EF=22.
  EXPECT_EQ(HexEspaciado(Bytes(b0.begin(), b0.begin() + 5)), "DE AD BE EF 22");
  // Block 7 is the trailer of sector 1 (4*1+3): key A, three access bytes, one free byte, key B.
  // Bloque shows key A as stored, whereas Lee hides it.
  EXPECT_EQ(HexEspaciado(t.Bloque(7)), "FF FF FF FF FF FF FF 07 80 69 FF FF FF FF FF FF");
}

TEST(TarjetaVirtual, OnlyTheKeyOfTheTrailerOpensTheSectorAndOnlyThatSector) {
  TarjetaMifare t;
  // Sector 5 covers blocks 20 to 23. Only key A changes; key B stays the transport key, so the
  // same key must fail as A and open as B further down.
  t.FijaClaves(5, kClaveSitio, TarjetaMifare::kClaveTransporte);
  Bytes leido;
  EXPECT_EQ(t.Autentica(20, false, TarjetaMifare::kClaveTransporte), ResultadoOperacion::ClaveIncorrecta);
  EXPECT_EQ(t.Lee(20, leido), ResultadoOperacion::NoAutenticado);
  // Authenticating through block 21 opens the whole sector, which is why blocks 22 and 23 can be
  // used next.
  EXPECT_EQ(t.Autentica(21, false, kClaveSitio), ResultadoOperacion::Correcto);
  EXPECT_EQ(t.Escribe(22, kDatos), ResultadoOperacion::Correcto);
  EXPECT_EQ(t.Lee(22, leido), ResultadoOperacion::Correcto);
  EXPECT_EQ(leido, kDatos);
  // Key B as stored, key A hidden when the trailer is read.
  EXPECT_EQ(t.Lee(23, leido), ResultadoOperacion::Correcto);
  EXPECT_EQ(HexEspaciado(leido), "00 00 00 00 00 00 FF 07 80 69 FF FF FF FF FF FF");
  // Block 24 is the first of sector 6, just past the open one.
  EXPECT_EQ(t.Escribe(24, kDatos), ResultadoOperacion::NoAutenticado);
  EXPECT_EQ(t.Autentica(20, true, TarjetaMifare::kClaveTransporte), ResultadoOperacion::Correcto);
  // The sector was opened again just before, so the refusal that follows can come only from the
  // reset dropping the authentication.
  t.Reinicia();
  EXPECT_EQ(t.Escribe(21, kDatos), ResultadoOperacion::NoAutenticado);
}

TEST(TarjetaVirtual, BlockZeroIsNeverWritten) {
  TarjetaMifare t;
  ASSERT_EQ(t.Autentica(0, false, TarjetaMifare::kClaveTransporte), ResultadoOperacion::Correcto);
  EXPECT_EQ(t.Escribe(0, kDatos), ResultadoOperacion::BloqueProtegido);
  EXPECT_NE(t.Bloque(0), kDatos);
}

TEST(TarjetaVirtual, TrailerWithBrokenAccessBitsIsFlaggedAndLocksTheSector) {
  TarjetaMifare t;
  ASSERT_EQ(t.Autentica(12, false, TarjetaMifare::kClaveTransporte), ResultadoOperacion::Correcto);
  // The access bytes DC 59 77 store each group of bits plain and inverted, and the copies
  // disagree: the low nibble of DC inverts to 3, but the high nibble of 59 is 5. The write itself
  // still succeeds.
  ASSERT_EQ(t.Escribe(15, DeHex("AC DC DA DB EB BA DC 59 77 74 BA BD AD AD DB AD")), ResultadoOperacion::Correcto);
  EXPECT_EQ(t.TrailersInvalidosEscritos(), std::vector<int>{3});
  EXPECT_EQ(t.SectoresBloqueados(), std::vector<int>{3});
  // This is the key A just written, refused because the sector is locked and not because the key
  // is wrong.
  EXPECT_EQ(t.Autentica(12, false, {0xAC, 0xDC, 0xDA, 0xDB, 0xEB, 0xBA}), ResultadoOperacion::ClaveIncorrecta);
}

TEST(LectorVirtualACR122, AnswersThePseudoApdusWithTheirStatusWords) {
  LectorACR122Virtual l;
  struct Paso {
    const char* que;
    const char* apdu;
    const char* respuesta;
  };
  // The order matters, since all steps share one reader and its loaded key and open sector carry
  // over. The same authentication fails before a key is loaded and works after. Block 9 is refused
  // because it lies in sector 2 while sector 1 is open.
  const Paso pasos[] = {
      {"get UID", "FF CA 00 00 00", "1A 2B 3C 4D 90 00"},
      {"authenticate before any key", "FF 86 00 00 05 01 00 04 60 00", "63 00"},
      {"load transport key", "FF 82 00 00 06 FF FF FF FF FF FF", "90 00"},
      {"read unauthenticated", "FF B0 00 04 10", "63 00"},
      {"authenticate sector 1 key A", "FF 86 00 00 05 01 00 04 60 00", "90 00"},
      {"update block 5", "FF D6 00 05 10 47 00 00 01 2A FF FF FF FF 00 00 00 01 01 00 00", "90 00"},
      {"read block 5", "FF B0 00 05 10", "47 00 00 01 2A FF FF FF FF 00 00 00 01 01 00 00 90 00"},
      {"update outside the sector", "FF D6 00 09 10 47 00 00 01 2A FF FF FF FF 00 00 00 01 01 00 00", "63 00"},
      {"load another key", "FF 82 00 00 06 01 02 03 04 05 06", "90 00"},
      {"failed authentication", "FF 86 00 00 05 01 00 04 61 00", "63 00"},
      {"the failure closed the sector", "FF B0 00 05 10", "63 00"},
      {"unknown instruction", "FF 00 48 00 00", "6A 81"},
  };
  for (const Paso& p : pasos) EXPECT_EQ(HexEspaciado(l.Procesa(DeHex(p.apdu))), p.respuesta) << p.que;
  // Refused and unknown commands are logged too, one entry per step.
  EXPECT_EQ(l.Registro().size(), std::size(pasos));
}

TEST(LectorVirtualACR122, InjectedStatusWordHitsTheNthCommandOfItsKindOnly) {
  LectorACR122Virtual l;
  l.Procesa(DeHex("FF 82 00 00 06 FF FF FF FF FF FF"));
  l.Procesa(DeHex("FF 86 00 00 05 01 00 04 60 00"));
  // Counting starts here and covers only instruction D6, so the read below does not use up a turn:
  // the first update passes and the second gets 65 81.
  l.InyectaSW(2, 0x6581, 0xD6);
  const Bytes update = DeHex("FF D6 00 05 10 47 00 00 01 2A FF FF FF FF 00 00 00 01 01 00 00");
  const Bytes update6 = DeHex("FF D6 00 06 10 47 00 00 01 2A FF FF FF FF 00 00 00 01 01 00 00");
  // Sixteen data bytes take 48 characters, three each with the space, which leaves the status
  // word.
  EXPECT_EQ(HexEspaciado(l.Procesa(DeHex("FF B0 00 05 10"))).substr(48), "90 00");
  EXPECT_EQ(HexEspaciado(l.Procesa(update)), "90 00");
  EXPECT_EQ(HexEspaciado(l.Procesa(update6)), "65 81");
  EXPECT_EQ(l.Tarjeta().Bloque(6), Bytes(16, 0)) << "an injected failure writes nothing";
  // The injection is spent after one hit, and the sector is still open, so the same command now
  // succeeds.
  EXPECT_EQ(HexEspaciado(l.Procesa(update6)), "90 00");
}

}  // namespace
