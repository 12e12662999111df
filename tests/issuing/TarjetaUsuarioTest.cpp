#include "encoders/ClavesTarjeta.h"
#include "encoders/ControladorGrabador.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/ImagenTarjeta.h"
#include "encoders/OperacionesTarjeta.h"
#include "issuing/CadenaTarjeta.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/ServicioEncoder.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "shared/EstadoPrograma.h"
#include "shared/RtError.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/SitioEmision.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <set>

#include <gtest/gtest.h>

namespace {

using TarjetaUsuarioTest = PruebaEmision;

QString Secuencia(SitioEmision& s, const char* habitacion) {
  return s.Valor(QStringLiteral("select secuencia from habitacion where numhab = ?"), {QLatin1String(habitacion)})
      .toString();
}

qlonglong Cuenta(SitioEmision& s, const char* tabla) {
  return s.Valor(QStringLiteral("select count(*) from ") + QLatin1String(tabla)).toLongLong();
}

TEST_P(TarjetaUsuarioTest, MainPaths) {
  struct Caso {
    const char* nombre;
    const char* habitacion;
    const char* habitacion2;
    const char* modo;
    qint16 estado;
    const char* campo1;     // room field of the card
    const char* campo19;    // room of the request
    const char* secuencia;  // card sequence ("" = minutes since 2000, hex)
    const char* guardada;   // room sequence stored afterwards
  };
  // Minutes from 01/01/2000 to 10/05/2024 15:30: the sequence of a new card.
  const QString minutos = QStringLiteral("00C37BA2");
  Sitio().Ejecuta(QStringLiteral("update cfg set controlsecuencia = 1"));
  Sitio().Recarga();
  const Caso casos[] = {
      {"plain room, new card", "101", "0", "N", 0, "0101", "0101", "", "00C37BA2"},
      {"plain room, copy keeps the sequence", "102", "0", "C", 0, "0102", "0102", "00000001", "00000000"},
      {"room named by its alias", "SUITE201", "0", "N", 0, "0201", "0201", "", "00C37BA2"},
      {"alias in another case", "suite201", "0", "N", 0, "0201", "0201", "", "00C37BA2"},
      {"L lock counts its sequence in decimal", "105", "0", "N", 0, "0105", "0105", "42", "00000042"},
      {"group room: first room and mask", "302", "301", "N", 0, "03010003", "0302", "00000001", "00000001"},
      {"room with beds keeps its sequence", "306", "0", "N", 0, "0306", "0306", "00000001", "00000001"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    PeticionHuesped p;
    p.RoomNo = QLatin1String(c.habitacion);
    p.RoomNo2 = QLatin1String(c.habitacion2);
    p.SeqMode = QLatin1String(c.modo);
    ASSERT_EQ(p.Emite(), c.estado) << Estado().ErrorUltimoTexto.toStdString();
    const QString secuencia = QLatin1String(c.secuencia).isEmpty() ? minutos : QLatin1String(c.secuencia);
    EXPECT_EQ(CamposTarjeta[1], QLatin1String(c.campo1));
    EXPECT_EQ(CamposTarjeta[19], QLatin1String(c.campo19));
    EXPECT_EQ(CamposTarjeta[9], secuencia);
    EXPECT_EQ(Secuencia(Sitio(), c.campo19), QLatin1String(c.guardada));
    EXPECT_EQ(Estado().HabitacionActual, QLatin1String(c.campo19));
    EXPECT_TRUE(p.StringToWrite.startsWith(u';')) << p.StringToWrite.left(40).toStdString();
    Recordset checkin = Sitio().Consulta(
        QStringLiteral("select numsec, numtarj, areas, estancia from checkin where habitacion = ?"),
        {QLatin1String(c.campo19)});
    ASSERT_EQ(checkin.RecordCount(), 1);
    EXPECT_EQ(checkin.Campo(QStringLiteral("numsec")).toString(), secuencia);
    EXPECT_EQ(checkin.Campo(QStringLiteral("estancia")).toLongLong(), 2);
    EXPECT_EQ(checkin.Campo(QStringLiteral("areas")).toString(), CamposTarjeta[12] + QStringLiteral(" 000"));
    // The guest row carries the card image; the demo's lifts add a lift row.
    EXPECT_EQ(Sitio().Valor(QStringLiteral("select cadena from log where tipo = 'G' order by contador desc")).toString(),
              Buffers().CadenaTarjeta);
    EXPECT_EQ(Sitio().Valor(QStringLiteral("select cadena from log where tipo = 'ASC_G' order by contador desc"))
                  .toString(),
              Buffers().CadenaAscensor);
  }
}

// Ten new cards one after another for a counting lock just below the wrap, with a stay of
// 250 in the history that arrived as the new stays do: the cards go round the wrap and on,
// and never come back to the numbers below it.
TEST_P(TarjetaUsuarioTest, CountedCardsGoOnPastTheWrap) {
  Sitio().Ejecuta(QStringLiteral("update habitacion set tipodispositivo = 'L', secuencia = '00000253' "
                                 "where numhab = '0101'"));
  Sitio().Ejecuta(QStringLiteral("update cfg set controlsecuencia = 1"));
  Sitio().Recarga();
  Sitio().Ejecuta(QStringLiteral("insert into checkinh (habitacion, camanumero, fecha_in, hora_in, fecha_out, "
                                 "hora_out, numsec) values ('0101', 0, '2024-05-09 00:00:00', '00:00', "
                                 "'2024-05-11 00:00:00', '11:00', '250')"));
  QStringList secuencias;
  for (int i = 0; i < 10; ++i) {
    PeticionHuesped p;
    p.DateIn = QStringLiteral("20240509");
    p.TimeIn = QStringLiteral("0000");
    p.DateOut = QStringLiteral("20240513");
    p.TimeOut = QStringLiteral("1100");
    ASSERT_EQ(p.Emite(), 0) << Estado().ErrorUltimoTexto.toStdString();
    secuencias << CamposTarjeta[9];
  }
  EXPECT_EQ(secuencias.join(u' '), QStringLiteral("254 255 256 2 3 4 5 6 7 8"));
  EXPECT_EQ(Secuencia(Sitio(), "0101"), QStringLiteral("00000008"));
}

TEST_P(TarjetaUsuarioTest, RefusedRoomsTouchNothing) {
  for (const char* habitacion : {"9999", "107", "ABC"}) {
    SCOPED_TRACE(habitacion);
    PeticionHuesped p;
    p.RoomNo = QLatin1String(habitacion);
    EXPECT_EQ(p.Emite(), 1);
    EXPECT_TRUE(p.StringToWrite.isEmpty());
    EXPECT_EQ(Cuenta(Sitio(), "checkin"), 0);
    EXPECT_EQ(Cuenta(Sitio(), "log"), 0);
    EXPECT_FALSE(Estado().TextoResultadoOperacion.isEmpty());
  }
}


// Encoder type 18: the in-memory image that waits for a card like a real encoder.
void ConEsperaDeTarjeta(SitioEmision& s) {
  s.Ejecuta(QStringLiteral("update cfg set controlsecuencia = 1"));
  s.FijaTipoGrabador(18);
  ASSERT_EQ(Ajustes().TipoGrabador, 18);
}

// The settings file names a MySQL server that nobody answers for.
void SinServidor(SitioEmision& s) {
  QString cfg = QString::fromUtf8(s.bd.sitio.Lee(QStringLiteral("cfg.xml")));
  static const QRegularExpression modo(QStringLiteral("<DBmode>[^<]*</DBmode>"));
  static const QRegularExpression servidor(QStringLiteral("<Server>[^<]*</Server>"));
  static const QRegularExpression puerto(QStringLiteral("<Port>[^<]*</Port>"));
  cfg.replace(modo, QStringLiteral("<DBmode>1</DBmode>"));
  cfg.replace(servidor, QStringLiteral("<Server>127.0.0.1</Server>"));
  cfg.replace(puerto, QStringLiteral("<Port>%1</Port>").arg(PuertoLibre()));
  s.bd.sitio.Escribe(QStringLiteral("cfg.xml"), cfg.toUtf8());
}

// A date that is none (the ZR guest-card record and the library pass them as they came) is
// named with its parameter and value, before any card, in the words and in one error line.
TEST_P(TarjetaUsuarioTest, AMalformedDateIsNamedWithItsValue) {
  struct Caso {
    const char* entrada;
    const char* salida;
    const char* palabras;
  } casos[] = {
      {"20240510", "xyz", "No card made: DateOut 'xyz' is no date (yyyymmdd)"},
      {"20240510", "-1", "No card made: DateOut '-1' is no date (yyyymmdd)"},
      {"2024XX10", "20240512", "No card made: DateIn '2024XX10' is no date (yyyymmdd)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.palabras);
    PeticionHuesped p;
    p.DateIn = QLatin1String(c.entrada);
    p.DateOut = QLatin1String(c.salida);
    EXPECT_EQ(p.Emite(), 99);
    EXPECT_EQ(p.resultado.palabras.toStdString(), c.palabras);
    EXPECT_EQ(Cuenta(Sitio(), "log"), 0);
  }
}

TEST_P(TarjetaUsuarioTest, StatusesOfFailedRequests) {
  struct Caso {
    const char* nombre;
    int aviso;          // scripted prompt answer: 1 OK, 2 Cancel, 0 time-out
    const char* salida; // DateOut
    bool sinBase;
    int fallaDesde;     // the encoder refuses from this connection on (0: never)
    qint16 estado;
  };
  const Caso casos[] = {
      {"prompt timed out", 0, "20240512", false, 0, 26},
      {"operator pressed Cancel", 2, "20240512", false, 0, 28},
      {"encoder refuses the card", 1, "20240512", false, 1, 1},
      {"malformed end date", 1, "2024XX12", false, 0, 99},
      {"database connection gone", 1, "20240512", true, 0, 27},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    ConEsperaDeTarjeta(Sitio());
    const QString antes = Secuencia(Sitio(), "0101");
    Sitio().dialogos.respuestasAviso = {c.aviso};
    GrabadorGuionizado grabador(c.fallaDesde);
    PeticionHuesped p;
    p.DateOut = QLatin1String(c.salida);
    // Every card operation opens the database afresh: a server that does not answer is
    // the connection gone.
    const QByteArray cfgXml = Sitio().bd.sitio.Lee(QStringLiteral("cfg.xml"));
    if (c.sinBase) SinServidor(Sitio());
    EXPECT_EQ(p.Emite(), c.estado) << Estado().ErrorUltimoTexto.toStdString();
    if (c.sinBase) {
      Sitio().bd.sitio.Escribe(QStringLiteral("cfg.xml"), cfgXml);
      Sitio().Recarga();
    }
    // Nothing recorded: no stay, no log row, and the room's cards keep their sequence.
    EXPECT_EQ(Cuenta(Sitio(), "checkin"), 0);
    EXPECT_EQ(Cuenta(Sitio(), "log"), 0);
    EXPECT_EQ(Secuencia(Sitio(), "0101"), antes);
    EXPECT_TRUE(p.UIDCard.isEmpty());
    // The result carries the error that decided a run-time failure, for the PMS answer.
    const bool errorDeEjecucion = c.estado == 27 || c.estado == 99;
    EXPECT_EQ(p.resultado.error.procedimiento == QLatin1String("TarjetaUsuario"), errorDeEjecucion);
    EXPECT_EQ(p.resultado.error.numero.isEmpty(), !errorDeEjecucion);
    // A failure with no text of its own says in words that no card was made.
    if (c.estado == 99) {
      EXPECT_EQ(p.resultado.palabras, QStringLiteral("No card made: ") + p.resultado.error.texto);
    }
  }
}

TEST_P(TarjetaUsuarioTest, SecondCardFailingKeepsTheFirstAndItsSequence) {
  ConEsperaDeTarjeta(Sitio());
  GrabadorGuionizado grabador(2);
  PeticionHuesped p;
  p.CardQty = 3;
  EXPECT_EQ(p.Emite(), 1);
  EXPECT_EQ(Sitio().dialogos.tarjetasPedidas, (std::vector<int>{1}));  // card 2 failed at connect
  EXPECT_EQ(Cuenta(Sitio(), "checkin"), 0);
  EXPECT_EQ(Sitio().Valor(QStringLiteral("select count(*) from log where tipo = 'G'")).toLongLong(), 1);
  // The written card carries the new sequence: it must open the door.
  EXPECT_EQ(Secuencia(Sitio(), "0101"), CamposTarjeta[9]);
}

// A card not written after the first was made: the answer counts the card made and says
// why the next one was not, in the words of the step that stopped it, and that no stay was
// recorded. The scripted encoder stands for a reader: each card's first detection is its
// insert-card prompt's, the second its final check's.
TEST_P(TarjetaUsuarioTest, ACardNotWrittenAfterAnotherSaysWhy) {
  const QString uid = QStringLiteral("01 02 03 04");
  const std::deque<qint16> otroTipo(IntentosSinPersona, ResultadoTarjeta::TarjetaDeOtroTipo);
  struct Caso {
    const char* nombre;
    std::deque<qint16> deteccionesSegunda;
    const char* porque;
  };
  const Caso casos[] = {
      {"card 2 gone before the final check", {0, -1}, ": Card or link lost at the final check of the card"},
      {"card 2 of another kind, nobody to change it", otroTipo,
       ": The card on the encoder is not of the expected kind."},
  };
  Sitio().FijaTipoGrabador(static_cast<int>(ModeloGrabador::ACR122));
  Sitio().dialogos.respondePersona = false;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    GrabadorGuionizado grabador(0, ModeloGrabador::ACR122);
    grabador->detecciones = {0, 0};
    grabador->detecciones.insert(grabador->detecciones.end(), c.deteccionesSegunda.begin(), c.deteccionesSegunda.end());
    grabador->uidsDetectados = {uid, uid, uid};
    // The reader writes into the image the scripted encoder keeps.
    RAW_IniciarImagen(EstadoGrabador::Mifare1K);
    PeticionHuesped p;
    p.CardQty = 2;
    EXPECT_EQ(p.Emite(), 1);
    EXPECT_EQ(p.resultado.palabras.toStdString(),
              std::string("1 of 2 cards made; card 2 not written") + c.porque + "; no stay recorded for the 1 made");
  }
}

// An encoder service that makes every card and hands its result to a file that cannot be
// read: the request stops once card 1 is made, at its result.
class ServicioSinFichero final : public ServicioEncoder {
 public:
  void GeneraTareaQuilta() override {}
  bool TareaEncoderServicio(qint16) override { return true; }
  QString LeeFicheroResultado() override {
    throw RtError(53, QStringLiteral("File not found: G0101.quilta"), QStringLiteral("LeeFicheroResultado"));
  }
  void LeeTarjetaServicio(clsGrabacion::LecturaServicio&) override {}
};

// A failure after a card was made is no failure of that card: the answer counts it among
// the cards made and never calls it not written.
TEST_P(TarjetaUsuarioTest, AFailureAfterACardWasMadeKeepsThatCardMade) {
  Sitio().Ejecuta(QStringLiteral("update cfg set sistemaquilta = 1"));
  ServicioSinFichero servicio;
  FijaServicioEncoder(&servicio);
  PeticionHuesped p;
  p.CardQty = 2;
  p.StringToWrite = QStringLiteral("file:");
  EXPECT_EQ(p.Emite(), 99);
  FijaServicioEncoder(nullptr);
  EXPECT_EQ(p.resultado.palabras.toStdString(),
            "1 of 2 cards made, the stay not recorded: File not found: G0101.quilta");
}

TEST_P(TarjetaUsuarioTest, EveryCardOfARequestIsACardOfItsOwn) {
  PeticionHuesped p;
  p.CardQty = 2;
  ASSERT_EQ(p.Emite(), 0);
  // The answer is the image of the last card: a fresh serial and card number 2.
  const auto bloques = BloquesImagen(p.StringToWrite);
  const QString registro = bloques.at(4);
  EXPECT_EQ(registro.mid(27, 5), QLatin1String("00 02")) << registro.toStdString();
  EXPECT_NE(registro.mid(3, 11), QLatin1String("00 00 00 01")) << registro.toStdString();
  EXPECT_EQ(Sitio().Valor(QStringLiteral("select numtarj from checkin")).toLongLong(), 2);
  EXPECT_EQ(Sitio().Valor(QStringLiteral("select count(*) from log where tipo = 'G'")).toLongLong(), 2);
  // No prompt with the in-memory image, whatever ShowMessage says.
  EXPECT_TRUE(Sitio().dialogos.tarjetasPedidas.empty());
}

TEST_P(TarjetaUsuarioTest, CardImageOnTheDemoSite) {
  PeticionHuesped p;
  ASSERT_EQ(p.Emite(), 0);
  const auto bloques = BloquesImagen(p.StringToWrite);
  const QString clave = Claves().ClaveNueva;
  // Lock record in blocks 0-1 of lock sector 1, its trailer under the site key.
  EXPECT_TRUE(bloques.at(4).startsWith(QLatin1String("47 00 00 00 01 00 C3 7B A2 00 01 00 01 01")))
      << bloques.at(4).toStdString();
  EXPECT_EQ(bloques.at(5), QLatin1String("00 00 00 00 01 00 12 10 05 24 00 12 12 05 24 C4"));
  EXPECT_EQ(bloques.at(7), clave + QLatin1String(" FF 07 80 69 FF FF FF FF FF FF"));
  // The lift record in lift sector 3, the two lifts' floor maps after it (the request
  // grants no floor: both empty), under the site key.
  EXPECT_EQ(bloques.at(12), QLatin1String("47 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00"));
  EXPECT_EQ(bloques.at(13), QLatin1String("00 00 00 00 E0 00 12 10 05 24 00 12 12 05 24 26"));
  EXPECT_EQ(bloques.at(14), QStringLiteral("00 ").repeated(15) + QLatin1String("00"));
  EXPECT_EQ(bloques.at(16), QStringLiteral("00 ").repeated(15) + QLatin1String("00"));
  for (int sector : {3, 4}) EXPECT_EQ(bloques.at(sector * 4 + 3), clave + QLatin1String(" FF 07 80 69 FF FF FF FF FF FF"));
  // Area sector 2 and sector 5 are cleared under the transport key.
  for (int sector : {2, 5}) {
    EXPECT_EQ(bloques.at(sector * 4), QStringLiteral("00 ").repeated(15) + QLatin1String("00")) << sector;
    EXPECT_EQ(bloques.at(sector * 4 + 3), QLatin1String("FF FF FF FF FF FF FF 07 80 69 FF FF FF FF FF FF")) << sector;
  }
  // Sector 15 records the site key under the registry key.
  EXPECT_TRUE(bloques.at(60).startsWith(clave)) << bloques.at(60).toStdString();
  EXPECT_EQ(bloques.at(63).mid(18), QLatin1String("FF 07 80 69 FF FF FF FF FF FF"));
  // Nothing else is on the card.
  std::set<int> escritos;
  for (const auto& [b, d] : bloques) escritos.insert(b);
  EXPECT_EQ(escritos, (std::set<int>{4, 5, 7, 8, 9, 11, 12, 13, 14, 15, 16, 19, 20, 21, 23, 60, 61, 62, 63}));
}

TEST_P(TarjetaUsuarioTest, StartDateNotGivenIsTheDayBeforeTheEnd) {
  PeticionHuesped p;
  p.DateIn = QStringLiteral("00000000");
  p.DateOut = QStringLiteral("20240301");
  ASSERT_EQ(p.Emite(), 0);
  EXPECT_EQ(CamposTarjeta[2], QLatin1String("29/02/2024"));
  EXPECT_EQ(p.DateIn, QLatin1String("20240300"));
  EXPECT_EQ(Sitio().Valor(QStringLiteral("select fecha_in from checkin")).toDateTime().date(), QDate(2024, 2, 29));
}

TEST_P(TarjetaUsuarioTest, IssueKindDialogOnlyWhenTheSiteControlsSequences) {
  struct Caso {
    const char* nombre;
    int controlSecuencia;
    const char* modo;
    const char* mostrar;
    const char* eleccion;  // scripted answer of the dialog
    int dialogos;
    const char* resultado;
  };
  const Caso casos[] = {
      {"no control: duplicate without asking", 0, "D", "1", "N", 0, "D"},
      {"control on: the operator chooses", 1, "D", "1", "N", 1, "N"},
      {"dialog closed without a choice", 1, "D", "1", "", 1, ""},
      {"messages off: the preselected new card", 1, "D", "0", "D", 0, "N"},
      {"PMS asked for a new card", 1, "N", "1", "D", 0, "N"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Sitio().Ejecuta(QStringLiteral("update cfg set controlsecuencia = ?"), {c.controlSecuencia});
    Sitio().FijaTipoGrabador(18);
    Sitio().dialogos.peticionesTipo.clear();
    Sitio().dialogos.respuestasTipo = {QLatin1String(c.eleccion)};
    PeticionHuesped p;
    p.SeqMode = QLatin1String(c.modo);
    p.ShowMessage = QLatin1String(c.mostrar);
    p.Emite();
    EXPECT_EQ(static_cast<int>(Sitio().dialogos.peticionesTipo.size()), c.dialogos);
    if (c.dialogos) {
      EXPECT_EQ(Sitio().dialogos.peticionesTipo[0].clase, QLatin1String("H"));
      EXPECT_TRUE(Sitio().dialogos.peticionesTipo[0].nuevaPreseleccionada);  // demo: DefNueva on
    }
    EXPECT_EQ(CamposTarjeta[20], QLatin1String(c.resultado));
  }
}

// Every value of every table, as text, that holds the digits of a track.
QStringList ValoresConDigitos(SitioEmision& s, const QString& digitos) {
  Recordset tablas = s.Consulta(s.bd.motor == MotorBD::SQLite
                                    ? QStringLiteral("select name from sqlite_master where type = 'table'")
                                    : QStringLiteral("select table_name from information_schema.tables "
                                                     "where table_schema = database()"));
  QStringList encontrados;
  for (; !tablas.Eof(); tablas.MoveNext()) {
    const QString tabla = tablas.Campo(0).toString();
    for (Recordset filas = s.Consulta(QStringLiteral("select * from ") + tabla); !filas.Eof(); filas.MoveNext())
      for (int i = 0; i < filas.NumeroCampos(); ++i)
        if (filas.Campo(i).toString().contains(digitos)) encontrados << tabla + u'.' + filas.NombreCampo(i);
  }
  return encontrados;
}

// What the request copies from the PMS's fields into columns of fixed width (the operator
// tag "IFC_" + WS in log.usuario, 100 characters; the further rooms in checkin.hab2, 50)
// goes in on both engines the same way: every track, of any shape, masked as in the log
// files, then cut to the column. The card is made and every row is there, and neither a
// row nor a log line (the request's trace among them) holds the card number.
TEST_P(TarjetaUsuarioTest, PmsFieldsFitTheirColumnsWithTheirTracksMasked) {
  const QString numero = QStringLiteral("4912345678901234");
  const QString pista = QStringLiteral(";") + numero + QStringLiteral("=2512?");
  const QString pista1 = QStringLiteral("%B") + numero + QStringLiteral("^DOE/JOHN^2512101000?");
  const QString sinCentinela = numero + QStringLiteral("D2512101");
  const QString w96 = QString(96, u'W'), w80 = QString(80, u'W');
  struct Caso {
    const char* nombre;
    QString ws, habitacion2;
    QString usuario, hab2;
  };
  const Caso casos[] = {
      {"120 characters are cut to the column", QString(120, u'W'), QStringLiteral("*") + QString(119, u'R'),
       QStringLiteral("IFC_") + w96, QStringLiteral("*") + QString(49, u'R')},
      {"the value of a $2 field", QStringLiteral("$2") + pista, QStringLiteral("*$2") + pista,
       QStringLiteral("IFC_$2****"), QStringLiteral("*$2****")},
      {"a value shaped like a track", QStringLiteral("PC1") + pista, QStringLiteral("*") + pista,
       QStringLiteral("IFC_PC1****"), QStringLiteral("*****")},
      {"a track 1", QStringLiteral("PC1") + pista1, QStringLiteral("*") + pista1, QStringLiteral("IFC_PC1****"),
       QStringLiteral("*****")},
      {"a track 2 without its sentinel", QStringLiteral("PC-") + sinCentinela, QStringLiteral("*") + sinCentinela,
       QStringLiteral("IFC_PC-****"), QStringLiteral("*****")},
      {"masked before the cut, which would leave its digits", w80 + pista, QStringLiteral("0"),
       QStringLiteral("IFC_") + w80 + QStringLiteral("****"), QStringLiteral("0000")},
      {"a track 1 masked before the cut", w80 + pista1, QStringLiteral("0"),
       QStringLiteral("IFC_") + w80 + QStringLiteral("****"), QStringLiteral("0000")},
  };
  SitioPrueba& carpeta = Sitio().bd.sitio;
  carpeta.PonMarca(QStringLiteral("debug.txt"));
  carpeta.PonMarca(QStringLiteral("debug2.txt"));
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Sitio().Ejecuta(QStringLiteral("delete from log"));
    PeticionHuesped p;
    p.UserHost = c.ws;
    p.RoomNo2 = c.habitacion2;
    p.Track2 = pista;  // the card's own track 2, written on the card only
    ASSERT_EQ(p.EmiteAPI(), 0) << Estado().ErrorUltimoTexto.toStdString();
    Recordset filas = Sitio().Consulta(QStringLiteral("select usuario from log"));
    EXPECT_EQ(filas.RecordCount(), 2);  // the card and its lifts
    for (; !filas.Eof(); filas.MoveNext()) EXPECT_EQ(filas.Campo(0).toString().toStdString(), c.usuario.toStdString());
    EXPECT_EQ(Sitio().Valor(QStringLiteral("select hab2 from checkin")).toString().toStdString(), c.hab2.toStdString());
    EXPECT_EQ(ValoresConDigitos(Sitio(), numero), QStringList{});
  }
  QByteArray logs;
  for (const QString& nombre : QDir(carpeta.Carpeta()).entryList({QStringLiteral("*.log")}, QDir::Files))
    logs += carpeta.Lee(nombre);
  EXPECT_EQ(logs.count("|TarjetaUsuario|0||RoomNo=101 ;"), std::size(casos)) << logs.toStdString();  // the traces
  for (qsizetype i = 0; i + 4 <= numero.size(); ++i)
    EXPECT_FALSE(logs.contains(numero.mid(i, 4).toLatin1())) << numero.mid(i, 4).toStdString() << "\n" << logs.toStdString();
}

// A card number in each shape a PMS field may carry it, as the workstation (the operator tag
// in log.usuario and the request's trace, a value among others joined by " ;") and as a
// further room, on both engines: the card is made, and neither a row nor a log line holds
// twelve characters of it in a row. 4168765432109872 passes the Luhn check; 4912345678901234
// does not, and is known by its separators alone.
TEST_P(TarjetaUsuarioTest, NoShapeOfACardNumberStaysInRowsOrTheTrace) {
  const QString luhn = QStringLiteral("4168765432109872");
  const QString otro = QStringLiteral("4912345678901234");
  const struct {
    const char* nombre;
    QString valor;
  } casos[] = {
      {"a bare number after letters", QStringLiteral("XX") + luhn},
      {"grouped by blanks", QStringLiteral("4168 7654 3210 9872=2512")},
      {"grouped by dashes", QStringLiteral("4168-7654-3210-9872")},
      {"a tab before =", luhn + QStringLiteral("\t=2512")},
      {"four blanks before ^", luhn + QStringLiteral("    ^DOE/JOHN^2512")},
      {"followed by letters", luhn + QStringLiteral("DOE/JOHN")},
      {"a D cut short by the value's end", otro + QStringLiteral(" D")},
      {"a d cut short by the value's end", otro + QStringLiteral("d")},
      {"a D and part of the expiry", otro + QStringLiteral(" D25")},
      {"a track 2 without its sentinel", otro + QStringLiteral("=25")},
  };
  SitioPrueba& carpeta = Sitio().bd.sitio;
  carpeta.PonMarca(QStringLiteral("debug.txt"));
  carpeta.PonMarca(QStringLiteral("debug2.txt"));
  QString todo;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Sitio().Ejecuta(QStringLiteral("delete from checkin"));
    PeticionHuesped p;
    p.UserHost = c.valor;
    p.RoomNo2 = c.valor;
    ASSERT_EQ(p.EmiteAPI(), 0) << Estado().ErrorUltimoTexto.toStdString();
    for (const QString& consulta : {QStringLiteral("select usuario from log"), QStringLiteral("select hab2 from checkin")})
      for (Recordset filas = Sitio().Consulta(consulta); !filas.Eof(); filas.MoveNext())
        todo += filas.Campo(0).toString() + u'\n';
  }
  for (const QString& nombre : QDir(carpeta.Carpeta()).entryList({QStringLiteral("*.log")}, QDir::Files))
    todo += QString::fromLatin1(carpeta.Lee(nombre));
  EXPECT_EQ(todo.count(QStringLiteral("|TarjetaUsuario|0||RoomNo=101 ;")), std::size(casos)) << todo.toStdString();
  for (const auto& c : casos) {
    const qsizetype primero = c.valor.indexOf(u'4');
    for (qsizetype i = primero; i + 12 <= qMin(c.valor.size(), primero + 19); ++i)
      EXPECT_FALSE(todo.contains(c.valor.mid(i, 12))) << c.nombre << ": " << c.valor.mid(i, 12).toStdString() << "\n"
                                                      << todo.toStdString();
  }
}

// The card is made and the stay recorded, but its log rows cannot go in: the answer says so
// in words, never "Key OK".
TEST_P(TarjetaUsuarioTest, ACardWithoutItsLogRowsIsNoSuccess) {
  Sitio().bd.RechazaFilasNuevas(QStringLiteral("log"));
  PeticionHuesped p;
  EXPECT_EQ(p.Emite(), 99);
  EXPECT_TRUE(p.resultado.palabras.startsWith(u"1 card made, its operation-log rows not recorded: refused by the test"))
      << p.resultado.palabras.toStdString();
  EXPECT_TRUE(p.resultado.error.Vacio());
  EXPECT_EQ(Cuenta(Sitio(), "checkin"), 1);
}

// A stay that overlaps an earlier one replaces it; when its row or one of its nights cannot
// be written the stay is undone whole, the earlier stay survives, and the answer says so:
// never "Key OK" with part of a stay.
TEST_P(TarjetaUsuarioTest, FailedCheckinLeavesTheOldStayIntact) {
  for (const char* tabla : {"checkin", "reservas"}) {
    SCOPED_TRACE(tabla);
    PruebaEmision::TearDown();
    PruebaEmision::SetUp();
    Sitio().Ejecuta(QStringLiteral("insert into reservas (habitacion, camanumero, dia, estado, numreserva) "
                                   "values ('0101', 0, ?, 2, 5), ('0101', 0, ?, 2, 5)"),
                    {QDate(2024, 5, 10), QDate(2024, 5, 11)});
    Sitio().Ejecuta(QStringLiteral("insert into checkin (habitacion, camanumero, fecha_in, numreserva) "
                                   "values ('0101', 0, ?, 5), ('0101', 0, ?, 7)"),
                    {QDate(2024, 5, 9), QDate(2024, 5, 10)});
    Sitio().bd.RechazaFilasNuevas(QLatin1String(tabla));
    PeticionHuesped p;
    EXPECT_EQ(p.Emite(), 99);
    // The card exists and its log rows went in: the answer says what is missing.
    EXPECT_TRUE(p.resultado.palabras.startsWith(u"1 card made, the stay not recorded: refused by the test"))
        << p.resultado.palabras.toStdString();
    EXPECT_TRUE(p.resultado.error.Vacio());
    EXPECT_EQ(Sitio().Valor(QStringLiteral("select count(*) from reservas where numreserva = 5")).toLongLong(), 2);
    EXPECT_EQ(Cuenta(Sitio(), "reservas"), 2);
    EXPECT_EQ(Cuenta(Sitio(), "checkin"), 2);
    // The card was written: the room keeps its new sequence, although it shared the failed
    // stay's transaction.
    EXPECT_EQ(Secuencia(Sitio(), "0101"), CamposTarjeta[9]);
    EXPECT_NE(CamposTarjeta[9], QStringLiteral("00000000"));
  }
}

// Another session on the server holds a row the request needs, and keeps it past the
// waits the request allows: the settings row (before any card) or one night of the stay
// (after the card). Either way the answer says, in words, that another workstation holds
// the lock database; a held night undoes the stay whole, and nothing says "Key OK".
TEST_P(TarjetaUsuarioTest, ARowAnotherSessionHoldsIsSaidInWords) {
  if (GetParam() != MotorBD::MariaDB) GTEST_SKIP() << "rows are held by sessions of a server";
  const ServidorMariaDB& s = Sitio().bd.mariadb->Servidor();
  const QString retenida = QStringLiteral("another workstation holds the lock database on MariaDB at %1:%2")
                               .arg(Ajustes().ServidorMySQL, Ajustes().PuertoMySQL);
  struct Caso {
    const char* nombre;
    const char* retiene;  // what the other session runs and leaves open
    qint16 estado;
    QString palabras;
    qlonglong estancias;  // checkin rows afterwards
  } casos[] = {
      {"the settings row", "SELECT * FROM cfg WHERE codigo = 1 FOR UPDATE", 1,
       QStringLiteral("no card made: ") + retenida, 0},
      {"one night of the stay",
       "INSERT INTO reservas (habitacion, camanumero, dia, estado, numreserva) VALUES ('0101', 0, "
       "'2024-05-11 00:00:00', 2, 1)",
       99, QStringLiteral("1 card made, the stay not recorded: ") + retenida, 0},
  };
  // Another room's stay: the new stay's number is taken above it, away from the held row.
  Sitio().Ejecuta(QStringLiteral("insert into reservas (habitacion, camanumero, dia, estado, numreserva) "
                                 "values ('0102', 0, ?, 2, 50)"),
                  {QDate(2024, 6, 1)});
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    {
      QSqlDatabase otra = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("otraSesion"));
      otra.setHostName(s.host);
      otra.setPort(s.puerto.toInt());
      otra.setUserName(s.usuario);
      otra.setPassword(s.password);
      otra.setDatabaseName(Sitio().bd.mariadb->Nombre());
      ASSERT_TRUE(otra.open()) << otra.lastError().text().toStdString();
      QSqlQuery q(otra);
      ASSERT_TRUE(q.exec(QStringLiteral("START TRANSACTION")));
      ASSERT_TRUE(q.exec(QLatin1String(c.retiene))) << q.lastError().text().toStdString();
      PeticionHuesped p;
      EXPECT_EQ(p.Emite(), c.estado);
      EXPECT_EQ(p.resultado.palabras.toStdString(), c.palabras.toStdString());
      q.exec(QStringLiteral("ROLLBACK"));
      otra.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("otraSesion"));
    EXPECT_EQ(Cuenta(Sitio(), "checkin"), c.estancias);
    EXPECT_EQ(Cuenta(Sitio(), "reservas"), 1);
  }
}

}  // namespace

EN_AMBOS_MOTORES(TarjetaUsuarioTest);
