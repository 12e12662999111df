/*
 * Feeds a workstation's answer to RespuestaPuesto in pieces and checks the state it ends in. Anade
 * takes the bytes of each read, and Cierra or Vence tells it that no more will come. The first ETX
 * makes the answer whole; a wrong first byte, a second STX before the ETX, too many bytes, or an
 * end in mid-answer break it and set a reason.
 */
#include "proxy/RespuestaPuesto.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Estado = RespuestaPuesto::Estado;

TEST(RespuestaPuesto, AnAnswerIsOneRecordWhateverTheReads) {
  struct Fila {
    const char* nombre;
    std::vector<QByteArray> lecturas;
    bool cierra;  // the workstation closes after the reads
    Estado estado;
    QByteArray registro;  // when whole
    const char* motivo;   // when broken
  };
  const Fila filas[] = {
      {"whole in one read", {"\x02KA|ASOK|\x03"}, false, Estado::Completa, "\x02KA|ASOK|\x03", ""},
      {"dripped byte by byte", {"\x02", "K", "A", "|", "\x03"}, false, Estado::Completa, "\x02KA|\x03", ""},
      {"what follows the ETX is not part of it", {"\x02KA|\x03\x02LA|\x03junk"}, false, Estado::Completa, "\x02KA|\x03", ""},
      {"a close after the ETX changes nothing", {"\x02KA|\x03"}, true, Estado::Completa, "\x02KA|\x03", ""},
      {"waiting for its ETX", {"\x02KA|AS"}, false, Estado::Incompleta, "", ""},
      {"garbage", {"hello\r\n"}, false, Estado::Rota, "", "not a record"},
      {"garbage before a record", {"x\x02KA|\x03"}, false, Estado::Rota, "", "not a record"},
      {"no ETX before the next record", {"\x02KA|ASOK|", "\x02KA|ASOK|\x03"}, false, Estado::Rota, "",
       "a record began before the answer ended"},
      {"closed mid-answer", {"\x02KA|AS"}, true, Estado::Rota, "", "closed before the answer ended"},
      {"closed without a word", {}, true, Estado::Rota, "", "closed without an answer"},
  };
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.nombre);
    RespuestaPuesto r;
    for (const QByteArray& l : f.lecturas) r.Anade(l.constData(), l.size());
    // Closing comes after all the reads: it breaks an answer still waiting for its ETX, but one
    // already whole stays whole.
    if (f.cierra) r.Cierra();
    EXPECT_EQ(r.Actual(), f.estado);
    // The record is compared only for a whole answer and the reason only for a broken one; the
    // other column of the row is just a filler.
    if (f.estado == Estado::Completa) {
      EXPECT_EQ(r.Registro(), f.registro);
    }
    if (f.estado == Estado::Rota) {
      EXPECT_EQ(r.Motivo(), QString::fromLatin1(f.motivo));
    }
  }
}

TEST(RespuestaPuesto, TooLongIsBrokenAtTheBoundAndKeepsOnlyItsStart) {
  RespuestaPuesto r(64);
  // One STX and 5 MiB of x in a single call: all 5242881 bytes are counted as received, though at
  // most 65, one past the bound, are kept.
  const QByteArray grande = '\x02' + QByteArray(5 * 1024 * 1024, 'x');
  EXPECT_EQ(r.Anade(grande.constData(), grande.size()), Estado::Rota);
  EXPECT_EQ(r.Motivo(), QStringLiteral("longer than 64 bytes"));
  EXPECT_EQ(r.Recibidos(), grande.size());
  EXPECT_LE(r.Principio().size(), 65);
  // Exactly at the bound it is still whole.
  RespuestaPuesto justo(64);
  // 1 + 62 + 1 = 64 bytes, so the bound includes both frame marks.
  const QByteArray cabe = '\x02' + QByteArray(62, 'x') + '\x03';
  EXPECT_EQ(justo.Anade(cabe.constData(), cabe.size()), Estado::Completa);
}

TEST(RespuestaPuesto, TheWaitEndsAStartedAnswerOnlyAfterSomethingCame) {
  RespuestaPuesto nada;
  EXPECT_EQ(nada.Vence(), Estado::Incompleta);  // silence: the caller's "not received"
  RespuestaPuesto media;
  media.Anade("\x02KA", 3);
  EXPECT_EQ(media.Vence(), Estado::Rota);
  EXPECT_EQ(media.Motivo(), QStringLiteral("the answer did not end within the wait"));
}

}  // namespace
