/*
 * Checks how records are read and built, mostly through tables whose rows pair an input with the
 * exact result. The first tests take the type, the named fields and the last field from raw bytes;
 * the next puts the interface program's record table through the type lookup; the last compares
 * whole failure records byte for byte. Table failures print the row's name.
 */
#include "pmslink/records/TiposRegistro.h"
#include "proxy/RegistrosKestrel.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(RegistrosKestrel, RecordTypes) {
  struct Fila {
    const char* nombre;
    QByteArray registro;
    int tipo;
  };
  // With either frame mark present the type is read from the second byte, whatever the first one
  // is: xKR|WS1| with ETX gives TK_KR, but LA|DA240315| with ETX is read from its A and gives 0.
  // With neither mark, xKR is read from its x and gives 0 too.
  const Fila filas[] = {
      {"framed LS", "\x02LS|DA240315|\x03", TK_LS},
      {"STX without ETX", "\x02LA|DA240315|", TK_LA},
      {"ETX without STX reads one byte too far", "LA|DA240315|\x03", 0},
      {"another first byte before KR", "xKR|WS1|\x03", TK_KR},
      {"neither STX nor ETX", "xKR|WS1|", 0},
      {"ZRHU not followed by |", "\x02ZRHUX|1|\x03", 0},
      {"lower-case letters", "\x02kr|WS1|\x03", 0},
      {"ZRPR, the last of the table", "\x02ZRPR|1|\x03", TK_ZRPR},
      {"ZRLT", "\x02ZRLT|1|\x03", TK_ZRLT},
      {"an unknown four-letter type", "\x02ZRXX|1|\x03", 0},
  };
  for (const Fila& f : filas) EXPECT_EQ(GetRecordType(f.registro), f.tipo) << f.nombre;
}

TEST(RegistrosKestrel, NamedFields) {
  struct Fila {
    const char* nombre;
    QByteArray registro;
    bool hallado;
    QByteArray valor;
  };
  // The two lengths lie on either side of the limit: 49 characters come back whole, while 50 make
  // the field not found rather than cut.
  const QByteArray ws49(49, 'w'), ws50(50, 'w');
  const Fila filas[] = {
      {"a host name", "\x02KR|KC1|WSpuesto-3.hotel|G#7|\x03", true, "puesto-3.hotel"},
      {"an empty value", "\x02KR|WS|KC1|\x03", false, ""},
      {"a value without a closing |", "\x02KR|KC1|WSpc1", false, ""},
      {"49 characters", "KR|WS" + ws49 + "|", true, ws49},
      {"50 characters count as absent", "KR|WS" + ws50 + "|", false, ""},
      {"the first occurrence wins", "KR|WSuno|WSdos|", true, "uno"},
      {"nothing after a zero byte is seen", QByteArray("KR|\0WSuno|", 11), false, ""},
  };
  for (const Fila& f : filas) {
    // Starts non-empty to show that a failed lookup also clears the output.
    QByteArray valor = "previo";
    EXPECT_EQ(GetFieldWS(f.registro, valor), f.hallado) << f.nombre;
    EXPECT_EQ(valor, f.valor) << f.nombre;
  }
  QByteArray kc, gn;
  EXPECT_TRUE(GetFieldKC("KD|KC12|G#3|", kc));
  EXPECT_TRUE(GetFieldGN("KD|KC12|G#3|", gn));
  EXPECT_EQ(kc, "12");
  EXPECT_EQ(gn, "3");
}

TEST(RegistrosKestrel, LastFieldAndCount) {
  int cuenta = -1;
  QByteArray valor;
  // The count is that of the | signs, so empty fields add to it: one after ZRLH, six after the 1
  // and one after READ make 8.
  EXPECT_TRUE(GetLastField("\x02ZRLH|1||||||READ|\x03", cuenta, valor));
  EXPECT_EQ(valor, "READ");
  EXPECT_EQ(cuenta, 8);
  // Unlike GetFieldWS, a failed GetLastField leaves the caller's value alone, yet it still writes
  // the count, here 1.
  valor = "previo";
  EXPECT_FALSE(GetLastField("\x02ZRLT|\x03", cuenta, valor));
  EXPECT_EQ(cuenta, 1);
  EXPECT_EQ(valor, "previo");
  EXPECT_FALSE(GetLastField("ZRHU|1||", cuenta, valor));
  EXPECT_TRUE(GetLastField("ZRHU|" + QByteArray(60, 'h') + "|", cuenta, valor));
  EXPECT_EQ(valor.size(), kMaxCampo);
  EXPECT_EQ(CountFields(""), 0);
}

// The interface program's own table and the proxy's agree: what the program handles as
// link control the proxy answers itself, and every card operation the program serves is
// forwarded by the proxy.
TEST(RegistrosKestrel, AgreesWithTheLinkRecordTable) {
  for (const TipoRegistro& t : TiposRegistro()) {
    const QByteArray registro = '\x02' + QByteArray(t.tipo) + "|1|\x03";
    const FilaTipoKestrel* fila = FilaDeTipo(GetRecordType(registro));
    if (t.clase == ClaseRegistro::Control || QByteArray(t.tipo) == "KD") {
      ASSERT_NE(fila, nullptr) << t.tipo;
      EXPECT_EQ(fila->servicio, ServicioKestrel::Enlace) << t.tipo;
    } else if (t.clase == ClaseRegistro::OperacionTarjeta) {
      ASSERT_NE(fila, nullptr) << t.tipo;
      EXPECT_EQ(fila->servicio, ServicioKestrel::Reenvio) << t.tipo;
    }
  }
}

TEST(RegistrosKestrel, FailureRecordsOfEachKind) {
  // One-digit month, day, hour, minute and second, so that a lost leading zero would show in
  // DA240305 or TI090807.
  const QDateTime m(QDate(2024, 3, 5), QTime(9, 8, 7));
  struct Fila {
    const char* nombre;
    QByteArray registro;
    QByteArray esperado;
  };
  const Fila filas[] = {
      {"no WS, with KC", RegistroSinWS("7", m), "KA|ASRY|CTThere is not WS key|KC7|WSKestrel|DA240305|TI090807|"},
      {"no WS, without KC", RegistroSinWS("", m), "KA|ASRY|CTThere is not WS key|WSKestrel|DA240305|TI090807|"},
      {"no thread, KR", RegistroSinHilo(2, TK_KR, "", "pc1", 3, m), "KA|ASRY|CTNo thread|WSpc1|DA240305|TI090807|"},
      {"no thread, ZRHU", RegistroSinHilo(1, TK_ZRHU, "", "pc1", 9, m), "ZRRE|29|pc1|"},
      {"no thread, ZRLT", RegistroSinHilo(1, TK_ZRLT, "", "pc1", 4, m), "ZRRE|29|||pc1|"},
      {"no thread, other", RegistroSinHilo(0, TK_ZRH3, "", "127.0.0.1", 4, m), "ZRRE|29|"},
      {"no connection, KR", RegistroSinConexion(2, "1", "pc1", m), "KA|ASRY|CTNo connection|KC1|WSpc1|DA240305|TI090807|"},
      {"no connection, ZRHU", RegistroSinConexion(1, "", "pc1", m), "ZRRE|30|pc1|"},
      {"no connection, other", RegistroSinConexion(0, "", "127.0.0.1", m), "ZRRE|30|"},
  };
  for (const Fila& f : filas) EXPECT_EQ(f.registro, '\x02' + f.esperado + '\x03') << f.nombre;
}

}  // namespace
