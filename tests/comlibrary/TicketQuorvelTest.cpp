#include "comlibrary/TicketQuorvel.h"
#include "issuing/CamposTarjeta.h"
#include "shared/EstadoPrograma.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(TicketQuorvelCodigo, RoomDigitsDayAndSlotMakeTheCode) {
  struct Caso {
    const char* que;
    const char* habitacion;
    QDate fecha;
    QTime hora;
    const char* habitacion4;
    const char* codigo;  // s1 d1 s2 d2 s3 d3 s4 slot
  };
  // 2024 (even year): day 131 as it is; 2025 (odd year): day 10 + 400 = 410.
  const Caso casos[] = {
      {"short room padded with zeros", "12", QDate(2024, 5, 10), QTime(12, 0), "0012", "51132155"},
      {"long room keeps its last four", "12345", QDate(2024, 5, 10), QTime(12, 0), "2345", "71435185"},
      {"odd year adds to the day", "0101", QDate(2025, 1, 10), QTime(1, 59), "0101", "14114021"},
      {"time on the first boundary starts slot 2", "0000", QDate(2024, 1, 1), QTime(2, 0), "0000", "20100102"},
      {"time after the last boundary is slot 7", "0000", QDate(2024, 1, 1), QTime(23, 59), "0000", "70100107"},
      {"time on the last boundary is slot 7", "0000", QDate(2024, 1, 1), QTime(17, 0), "0000", "70100107"},
      {"room with letters has no code", "10A", QDate(2024, 1, 1), QTime(12, 0), "010A", ""},
  };
  for (const Caso& c : casos) {
    QString habitacion = QString::fromLatin1(c.habitacion);
    EXPECT_EQ(GeneraCodigoTicket(habitacion, c.fecha, c.hora).toStdString(), c.codigo) << c.que;
    EXPECT_EQ(habitacion.toStdString(), c.habitacion4) << c.que;
  }
}

TEST(TicketQuorvelSilencioso, SilentTicketIsAcceptedWithTheKeypadInstructionOtherValuesAreNot) {
  EstadoPrograma& estado = Estado();
  CamposTarjeta[1] = QStringLiteral("0101");
  CamposTarjeta[5] = QStringLiteral("12/05/2024");
  CamposTarjeta[7] = QStringLiteral("12:00");
  estado.TextoResultadoOperacion.clear();
  estado.MostrarMensajes = QStringLiteral("0");
  EXPECT_TRUE(TicketQuorvel(false));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^C \\+ # \\+ \\d{8}$")).match(estado.TextoResultadoOperacion).hasMatch())
      << estado.TextoResultadoOperacion.toStdString();

  for (const char* modo : {"2", "1"}) {
    estado.MostrarMensajes = QString::fromLatin1(modo);
    EXPECT_FALSE(TicketQuorvel(true)) << modo;
  }
  estado.MostrarMensajes = QStringLiteral("0");
  CamposTarjeta[1] = QStringLiteral("10A");
  EXPECT_FALSE(TicketQuorvel(false));
  estado.MostrarMensajes.clear();
  estado.TextoResultadoOperacion.clear();
  CamposTarjeta[1].clear(), CamposTarjeta[5].clear(), CamposTarjeta[7].clear();
}

}  // namespace
