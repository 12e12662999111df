// End-to-end: the real Habitalis_IFC on a generated demo site, talked to over TCP as a PMS
// would, in real time (the link's own waits: 2 s before an accept, 200 ms between records).

#include "lockdb/SitioDemo.h"
#include "platform/Espera.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/EstadosPantalla.h"
#include "tests/support/GrabadorRetenido.h"
#include "tests/support/HuellasCarpeta.h"
#include "tests/support/ImprimeQt.h"
#include "tests/support/MariaDBPrueba.h"
#include "tests/support/PantallaAusente.h"
#include "tests/support/PMSQueNoLee.h"
#include "tests/support/ProgramaIFC.h"
#include "tests/support/SitioPrueba.h"
#include "tests/support/SitioSinRemedio.h"
#include "tests/support/SoloLectura.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace {

class ProgramaReal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
  }
  void Arranca() {
    ASSERT_TRUE(programa.Arranca());
    ASSERT_TRUE(programa.EsperaEscuchando()) << programa.Salida().toStdString();
  }
  std::unique_ptr<ClientePMS> Conecta() {
    auto c = std::make_unique<ClientePMS>();
    EXPECT_TRUE(c->Conecta(programa.Puerto()));
    return c;
  }
  ProgramaIFC programa;
};

TEST_F(ProgramaReal, SesionDeUnPMS) {
  Arranca();
  auto c = Conecta();
  const QStringList enlace = c->Pide(QStringLiteral("LS|DA240315|TI093000|"), 5);
  ASSERT_EQ(enlace.size(), 5);
  EXPECT_TRUE(enlace[0].startsWith(u"LD|IFDL|V#"));
  EXPECT_EQ(enlace[1], QStringLiteral("LR|RIKR|FLK#KCKTRNWS$2DTG#GAGDGGKOA0DATI|"));
  EXPECT_EQ(enlace[2], QStringLiteral("LR|RIKD|FLKCRNWSG#DATI|"));
  EXPECT_EQ(enlace[3], QStringLiteral("LR|RIKA|FLASCTKCWS$2G#DATI|"));
  EXPECT_TRUE(enlace[4].startsWith(u"LA|DA"));
  c->Envia(QStringLiteral("LA|DA240315|TI093001|"));  // answers the program's LA: no answer

  const QStringList kd = c->Pide(QStringLiteral("KD|KC2|G#75|"), 1);
  ASSERT_EQ(kd.size(), 1);
  EXPECT_TRUE(kd[0].startsWith(u"KA|ASOK|CTSuccess|KC2|G#75|DA")) << kd[0].toStdString();

  EXPECT_EQ(c->Pide(QStringLiteral("EE|"), 1), QStringList{"EE|R11|R20|TE2850|TI1|TT2|CT123456|DT1234|GEOK|"});
  EXPECT_EQ(c->Pide(QStringLiteral("ET|"), 1), QStringList{"ET|TE2678|HU4698|BT34|"});
  EXPECT_EQ(c->Pide(QStringLiteral("ER|"), 1), QStringList{"ER|BT56|"});
  EXPECT_EQ(c->Pide(QStringLiteral("CE|"), 1), QStringList{"CE|CU1|ER0|"});
  EXPECT_EQ(c->Pide(QStringLiteral("ZRHU|") + QString(16, u'|'), 1), QStringList{"ZRRE|25||||"});
  EXPECT_EQ(c->Pide(QStringLiteral("ZRLT|") + QString(12, u'|'), 1), QStringList{"ZRRE|25|"});

  // Unknown records, junk and a 64 KiB record without ETX get nothing, and the link goes on.
  c->Envia(QStringLiteral("XX|A|"));
  c->Envia(QStringLiteral("ZRXX|1|"));
  c->EnviaBytes(QByteArray("\x01\xff junk \x03\x03"));
  c->EnviaBytes('\x02' + QByteArray(64 * 1024, 'x'));
  const QStringList siguiente = c->Pide(QStringLiteral("KD|KC7|"), 1);
  ASSERT_EQ(siguiente.size(), 1);
  EXPECT_TRUE(siguiente[0].startsWith(u"KA|ASOK|CTSuccess|KC7|DA"));

  // The demo's in-memory encoder writes the card at once: the key request succeeds, and
  // the maker's guest-card record gets the serialised card image.
  const QStringList kr = c->Pide(QStringLiteral("KR|RN101|KC1|K#1|GA240315|GD240318|TI140000|DT11:00|G#75|WSPC1|"), 1);
  ASSERT_EQ(kr.size(), 1);
  EXPECT_TRUE(kr[0].startsWith(u"KA|ASOK|CT0000 Key OK|KC1|WSPC1|G#75|DA")) << kr[0].toStdString();
  const QStringList zrhu = c->Pide(QStringLiteral("ZRHU|102|20240315|1400|20240318|1100|0|0|0|11|1|1||N|0|PC1|||"), 1);
  ASSERT_EQ(zrhu.size(), 1);
  EXPECT_TRUE(zrhu[0].startsWith(u"ZRRE|0|PC1||;1,0,")) << zrhu[0].toStdString();

  // Four-letter records with wrong field counts are refused with status 25.
  EXPECT_EQ(c->Pide(QStringLiteral("ZRLH|1|2|"), 1), QStringList{"ZRRE|25|"});

  const QStringList fin = c->Pide(QStringLiteral("LE|DA240315|TI093100|"), 1);
  ASSERT_EQ(fin.size(), 1);
  EXPECT_TRUE(fin[0].startsWith(u"LE|DA"));
  EXPECT_TRUE(c->EsperaCierre(5000));
  EXPECT_TRUE(c->SinMarco().isEmpty());
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
}

TEST_F(ProgramaReal, DosPMSALaVezUnoQueSeVaYSalidaOrdenada) {
  Arranca();
  auto a = Conecta();
  auto b = Conecta();
  auto c = Conecta();
  a->Envia(QStringLiteral("LS|"));
  b->Envia(QStringLiteral("LA|"));  // an LA that answers no LS of the program is answered
  c->EnviaBytes("\x02KD|KC9|G#");  // and leaves in the middle of the record
  c->Cierra();
  ASSERT_TRUE(a->EsperaRegistros(5, 10000));
  ASSERT_TRUE(b->EsperaRegistros(1, 10000));
  EXPECT_TRUE(b->Cuerpos()[0].startsWith(u"LA|DA"));
  b->Envia(QStringLiteral("LS|"));
  ASSERT_TRUE(b->EsperaRegistros(6, 10000));
  EXPECT_TRUE(a->Pide(QStringLiteral("KD|KC1|"), 1).value(0).startsWith(u"KA|ASOK|CTSuccess|KC1|"));
  EXPECT_TRUE(b->Pide(QStringLiteral("KD|KC2|"), 1).value(0).startsWith(u"KA|ASOK|CTSuccess|KC2|"));

  // SIGTERM: LE to every connected PMS, then the end.
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
  ASSERT_TRUE(a->EsperaRegistros(7, 1000));
  ASSERT_TRUE(b->EsperaRegistros(8, 1000));
  EXPECT_TRUE(a->Cuerpos().last().startsWith(u"LE|DA"));
  EXPECT_TRUE(b->Cuerpos().last().startsWith(u"LE|DA"));
}

// A key request for more cards than a front desk ever asks for is refused at once (the
// card loop would hold the program for minutes), and the link goes on.
TEST_F(ProgramaReal, UnKRConMilesDeTarjetasSeRechazaEnSeguida) {
  Arranca();
  auto c = Conecta();
  const QStringList ka = c->Pide(QStringLiteral("KR|RN101|KC1|K#32767|GA240315|GD240318|G#75|"), 1);
  ASSERT_EQ(ka.size(), 1);
  EXPECT_TRUE(ka[0].startsWith(u"KA|ASRY|CT0003 Request refused: K#32767 out of range 1-20|KC1|WS|G#75|DA"))
      << ka[0].toStdString();
  EXPECT_TRUE(c->Pide(QStringLiteral("KD|KC2|"), 1).value(0).startsWith(u"KA|ASOK|CTSuccess|KC2|"));
  c->Cierra();
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
}

// While one PMS's KR makes its card (held by the encoder until the test lets it go on),
// another PMS's link records are answered and a new connection is taken after its 2 s; a
// second KR waits for the first and is then served, and what that PMS sent after it
// waits for it, in order.
TEST_F(ProgramaReal, LosEnlacesSiguenMientrasUnKRHaceSusTarjetas) {
  GrabadorRetenido encoder;
  ASSERT_TRUE(encoder.Instala(programa)) << encoder.Error().toStdString();
  Arranca();
  auto a = Conecta();
  auto b = Conecta();
  ASSERT_EQ(a->Pide(QStringLiteral("KD|KC1|"), 1).size(), 1);  // both connections taken
  ASSERT_EQ(b->Pide(QStringLiteral("KD|KC2|"), 1).size(), 1);
  a->Envia(QStringLiteral("KR|RN101|KC1|K#1|GA240315|GD240318|G#75|"));
  ASSERT_TRUE(encoder.EsperaTarjeta()) << programa.Salida().toStdString();
  b->Envia(QStringLiteral("KR|RN102|KC2|K#1|GA240315|GD240318|G#76|"));
  b->Envia(QStringLiteral("EE|"));  // queued behind b's KR: waits for it, in order
  b->Envia(QStringLiteral("LS|"));  // answered as it arrives
  auto c = Conecta();
  c->Envia(QStringLiteral("KD|KC3|"));
  ASSERT_TRUE(c->EsperaRegistros(1, 20000)) << "the new connection's KD waited for the long KR";
  ASSERT_TRUE(b->EsperaRegistros(6, 20000)) << "the LS waited for the long KR";
  EXPECT_TRUE(c->Cuerpos()[0].startsWith(u"KA|ASOK|CTSuccess|KC3|")) << c->Cuerpos()[0].toStdString();
  EXPECT_TRUE(b->Cuerpos()[1].startsWith(u"LD|")) << b->Cuerpos()[1].toStdString();
  EXPECT_EQ(a->Recibidos().size(), 1u) << "the KR was answered while its card was held";
  EXPECT_EQ(encoder.RetenidasEnTotal(), 1);

  // a's card goes on; b's KR then makes its card, which is held in turn.
  ASSERT_TRUE(encoder.Suelta());
  ASSERT_TRUE(encoder.EsperaTarjeta()) << programa.Salida().toStdString();
  ASSERT_TRUE(a->EsperaRegistros(2, 20000)) << "the long KR never answered";
  EXPECT_TRUE(a->Cuerpos()[1].startsWith(u"KA|ASOK|CT0000 ")) << a->Cuerpos()[1].toStdString();
  EXPECT_EQ(b->Recibidos().size(), 6u) << "b's KR or its EE answered before b's card was made";
  encoder.SueltaTodas();
  ASSERT_TRUE(b->EsperaRegistros(8, 20000));
  EXPECT_TRUE(b->Cuerpos()[6].startsWith(u"KA|ASOK|CT0000 ")) << b->Cuerpos()[6].toStdString();
  EXPECT_TRUE(b->Cuerpos()[7].startsWith(u"EE|"));
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
}

// A day-use stay (departure on the arrival date) and then an overnight stay with the same
// start: both cards are answered OK and one stay is left, the overnight one.
TEST_F(ProgramaReal, UnaEstanciaDeDiaYLuegoUnaDeNocheConElMismoInicio) {
  Arranca();
  auto a = Conecta();
  const QStringList dia = a->Pide(QStringLiteral("KR|RN101|KC1|K#1|GA240315|GD240315|G#75|"), 1);
  ASSERT_EQ(dia.size(), 1);
  EXPECT_TRUE(dia[0].startsWith(u"KA|ASOK|CT0000 ")) << dia[0].toStdString();
  const QStringList noche = a->Pide(QStringLiteral("KR|RN101|KC1|K#1|GA240315|GD240317|G#75|"), 1);
  ASSERT_EQ(noche.size(), 1);
  EXPECT_TRUE(noche[0].startsWith(u"KA|ASOK|CT0000 ")) << noche[0].toStdString();
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
  QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("estancias"));
  {
    bd.setDatabaseName(programa.Carpeta() + QStringLiteral("/hotel.mdb"));
    ASSERT_TRUE(bd.open());
    QSqlQuery q(bd);
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*), max(estancia) from checkin where habitacion = '0101'")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toInt(), 2);
  }
  bd.close();
  bd = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("estancias"));
}

// Ten new cards, one KR after another, for a room whose locks count their cards, just below
// the wrap, with a past stay of 250 that arrived as the new stays do (yesterday at
// midnight): the cards go round the wrap and on, and never come back to the numbers below it.
TEST_F(ProgramaReal, DiezTarjetasDeUnContadorPasanLaVueltaSinRepetir) {
  const QDate hoy = QDate::currentDate();
  const QString ayer = hoy.addDays(-1).toString(Qt::ISODate);
  for (const QString& sql :
       {QStringLiteral("update habitacion set tipodispositivo = 'L', secuencia = '00000253' where numhab = '0101'"),
        QStringLiteral("update cfg set controlsecuencia = 1"),
        QStringLiteral("insert into checkinh (habitacion, camanumero, fecha_in, hora_in, fecha_out, hora_out, numsec) "
                       "values ('0101', 0, '%1 00:00:00', '00:00', '%2 00:00:00', '11:00', '250')")
            .arg(ayer, hoy.addDays(1).toString(Qt::ISODate))})
    ASSERT_TRUE(programa.EjecutaSQL(sql)) << programa.Error().toStdString();
  Arranca();
  auto pms = Conecta();
  QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("vuelta"));
  QStringList secuencias;
  {
    bd.setDatabaseName(programa.Carpeta() + QStringLiteral("/hotel.mdb"));
    ASSERT_TRUE(bd.open());
    const QString kr = QStringLiteral("KR|RN0101|KC1|K#1|GA%1|GD%2|TI000000|DT11:00|G#1|WSPC1|")
                           .arg(hoy.addDays(-1).toString(QStringLiteral("yyMMdd")),
                                hoy.addDays(3).toString(QStringLiteral("yyMMdd")));
    for (int i = 0; i < 10; ++i) {
      const QStringList ka = pms->Pide(kr);
      ASSERT_EQ(ka.size(), 1);
      ASSERT_TRUE(ka[0].startsWith(u"KA|ASOK|CT0000 ")) << ka[0].toStdString();
      // Each stay takes the place of the one before: its row holds the new card's number.
      QSqlQuery q(bd);
      ASSERT_TRUE(q.exec(QStringLiteral("select numsec from checkin where habitacion = '0101'")));
      ASSERT_TRUE(q.next());
      secuencias << q.value(0).toString().trimmed();
    }
  }
  bd.close();
  bd = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("vuelta"));
  EXPECT_EQ(secuencias.join(u' ').toStdString(), "254 255 256 2 3 4 5 6 7 8");
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
}

// Cards of a counting lock's room made by the program (ZRHU hands back their image) and read
// back from that image (ZRLT's StringToDecode) once the room's counter stands elsewhere: a
// card of the lap before is no longer current, however its number compares with the
// counter's. A card ahead of the counter is one made after the database was set back, unless
// the room's latest stay arrived after the card's start: then it is a lap old. A card made
// now starts a minute before it was made, so a stay of the minute it was made, or later, has
// arrived after its start. SeqNo keeps the card's digits read as hex digits.
TEST_F(ProgramaReal, UnaTarjetaDeLaVueltaAnteriorNoEsVigente) {
  ASSERT_TRUE(programa.EjecutaSQL(QStringLiteral("update cfg set controlsecuencia = 1")));
  Arranca();
  auto pms = Conecta();
  const QDate hoy = QDate::currentDate();
  const QString desde = hoy.addDays(-1).toString(QStringLiteral("yyyyMMdd"));
  const QString hasta = hoy.addDays(3).toString(QStringLiteral("yyyyMMdd"));
  // The counter, and the room's one stay of that number when it arrived; none brings the
  // counter forward.
  const auto contador = [&](int numero, const QDateTime& llegada = {}) {
    const bool hecho =
        programa.EjecutaSQL(QStringLiteral("update habitacion set secuencia = '%1' where numhab = '0105'")
                                .arg(numero, 8, 10, QLatin1Char('0'))) &&
        programa.EjecutaSQL(QStringLiteral("delete from checkin")) &&
        programa.EjecutaSQL(QStringLiteral("delete from checkinh"));
    if (!hecho || !llegada.isValid()) return hecho;
    return programa.EjecutaSQL(QStringLiteral("insert into checkinh (habitacion, camanumero, fecha_in, hora_in, numsec) "
                                              "values ('0105', 0, '%1 00:00:00', '%2', '%3')")
                                   .arg(llegada.date().toString(Qt::ISODate),
                                        llegada.time().toString(QStringLiteral("hh:mm")), QString::number(numero)));
  };
  const auto lee = [&](const QString& imagen) {
    return pms->Pide(QStringLiteral("ZRLT|1|0|0|0|0|0|0|0|0|0||PC1|%1|").arg(imagen)).value(0).split(u'|');
  };
  QMap<int, QString> imagenes;
  QMap<int, QDateTime> inicios;
  for (const int numero : {2, 3, 130, 250, 251, 255, 256}) {
    ASSERT_TRUE(contador(numero - 1)) << programa.Error().toStdString();
    const QString zrre =
        pms->Pide(QStringLiteral("ZRHU|105|%1|0000|%2|1100|0|0|0||1|1||N|0|PC1|||").arg(desde, hasta)).value(0);
    ASSERT_TRUE(zrre.startsWith(u"ZRRE|0|PC1||;")) << zrre.toStdString();
    imagenes[numero] = zrre.split(u'|').value(4);
    const QStringList leido = lee(imagenes[numero]);
    inicios[numero] = QDateTime::fromString(leido.value(7) + leido.value(8), QStringLiteral("yyyyMMddHHmm"));
    ASSERT_TRUE(inicios[numero].isValid()) << leido.join(u'|').toStdString();
  }
  const struct {
    const char* nombre;
    int contador;
    std::optional<int> llegada;  // the latest stay's arrival, minutes after the card's start
    int tarjeta;
    const char* valida;
  } filas[] = {
      {"counter 3, a card 250 of the lap before", 3, std::nullopt, 250, "0"},
      {"counter 3, the card before its own", 3, std::nullopt, 2, "0"},
      {"counter 3, its own card", 3, std::nullopt, 3, "1"},
      {"counter 3, its own card, its stay arrived after the card's start", 3, 1, 3, "1"},
      {"counter 250, a card a step ahead", 250, std::nullopt, 251, "1"},
      {"counter 256, its own card", 256, std::nullopt, 256, "1"},
      {"counter 256, the card before its own", 256, std::nullopt, 255, "0"},
      {"counter 2, the card 256 before its own", 2, std::nullopt, 256, "0"},
      {"counter 3, a card 128 older, no stays: made after a restore", 3, std::nullopt, 130, "1"},
      {"counter 3, a card 128 older, the latest stay arrived after its start", 3, 1, 130, "0"},
      {"counter 3, a card 128 older, the latest stay arrived at its start", 3, 0, 130, "1"},
      {"counter 3, a card 128 older, the latest stay arrived before its start", 3, -24 * 60, 130, "1"},
      {"counter 250, a card 248 older across the wrap, the latest stay arrived after", 250, 1, 2, "0"},
      {"counter 250, a card 254 older, the latest stay arrived after", 250, 1, 251, "0"},
      {"counter 250, a card a step ahead, the latest stay arrived before", 250, -24 * 60, 251, "1"},
  };
  for (const auto& f : filas) {
    SCOPED_TRACE(f.nombre);
    ASSERT_TRUE(contador(f.contador, f.llegada ? inicios[f.tarjeta].addSecs(60 * *f.llegada) : QDateTime()))
        << programa.Error().toStdString();
    const QStringList campos = lee(imagenes[f.tarjeta]);
    ASSERT_EQ(campos.mid(0, 5).join(u'|').toStdString(), "ZRRE|0|1|0|0105") << campos.join(u'|').toStdString();
    EXPECT_EQ(campos.value(5).toStdString(), f.valida);
    EXPECT_EQ(campos.value(6), QString::number(QString::number(f.tarjeta).toInt(nullptr, 16)));
  }
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
}

// Two past stays of a counting lock's room arrived on one day, the later one kept with its
// day alone (as another tool may write a day): the new card follows the later one.
TEST_F(ProgramaReal, LaUltimaEstanciaDelDiaEsLaDeHoraMasTardiaComoSeGuardeElDia) {
  const QDate hoy = QDate::currentDate();
  const QString ayer = hoy.addDays(-1).toString(Qt::ISODate);
  for (const QString& sql :
       {QStringLiteral("update habitacion set secuencia = '00000150' where numhab = '0105'"),
        QStringLiteral("update cfg set controlsecuencia = 1"),
        QStringLiteral("insert into checkinh (habitacion, camanumero, fecha_in, hora_in, numsec) "
                       "values ('0105', 0, '%1 00:00:00', '00:00', '185'), ('0105', 0, '%1', '01:00', '190')")
            .arg(ayer)})
    ASSERT_TRUE(programa.EjecutaSQL(sql)) << programa.Error().toStdString();
  Arranca();
  auto pms = Conecta();
  const QString ka = pms->Pide(QStringLiteral("KR|RN105|KC1|K#1|GA%1|GD%2|TI020000|DT11:00|G#1|WSPC1|")
                                   .arg(hoy.addDays(-1).toString(QStringLiteral("yyMMdd")),
                                        hoy.addDays(3).toString(QStringLiteral("yyMMdd"))))
                         .value(0);
  ASSERT_TRUE(ka.startsWith(u"KA|ASOK|CT0000 ")) << ka.toStdString();
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
  QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mismodia"));
  {
    bd.setDatabaseName(programa.Carpeta() + QStringLiteral("/hotel.mdb"));
    ASSERT_TRUE(bd.open());
    QSqlQuery q(bd);
    ASSERT_TRUE(q.exec(QStringLiteral("select numsec from checkin where habitacion = '0105'")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString().trimmed().toStdString(), "191");
  }
  bd.close();
  bd = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("mismodia"));
}

// A past stay of a counting lock's room whose time of arrival cannot be read: the KR is
// refused in words that name the room, the table and the value; no card is made, no stay
// recorded and the counter stays.
TEST_F(ProgramaReal, UnaHoraDeLlegadaIlegibleRehusaLaTarjetaConPalabras) {
  const QString ayer = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
  for (const QString& sql :
       {QStringLiteral("update habitacion set secuencia = '00000150' where numhab = '0105'"),
        QStringLiteral("update cfg set controlsecuencia = 1"),
        QStringLiteral("insert into checkinh (habitacion, camanumero, fecha_in, hora_in, numsec) "
                       "values ('0105', 0, '%1 00:00:00', '00:00', '185'), ('0105', 1, '%1 00:00:00', '25:00', '190')")
            .arg(ayer)})
    ASSERT_TRUE(programa.EjecutaSQL(sql)) << programa.Error().toStdString();
  Arranca();
  auto pms = Conecta();
  const QString ka = pms->Pide(QStringLiteral("KR|RN105|KC1|K#1|GA%1|GD%2|TI020000|DT11:00|G#1|WSPC1|")
                                   .arg(QDate::currentDate().addDays(-1).toString(QStringLiteral("yyMMdd")),
                                        QDate::currentDate().addDays(3).toString(QStringLiteral("yyMMdd"))))
                         .value(0);
  EXPECT_FALSE(ka.startsWith(u"KA|ASOK|")) << ka.toStdString();
  for (const char* dicho : {"0105", "checkinh", "25:00"})
    EXPECT_TRUE(ka.contains(QLatin1String(dicho))) << ka.toStdString() << " lacks " << dicho;
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
  QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ilegible"));
  {
    bd.setDatabaseName(programa.Carpeta() + QStringLiteral("/hotel.mdb"));
    ASSERT_TRUE(bd.open());
    QSqlQuery q(bd);
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from checkin")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    ASSERT_TRUE(q.exec(QStringLiteral("select secuencia from habitacion where numhab = '0105'")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString().toStdString(), "00000150");
  }
  bd.close();
  bd = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("ilegible"));
}

// A guest's card number in each shape a PMS field may carry it, sent by the PMS in the
// workstation (which goes into the operation log's user and into the request's trace, a
// value among others), in G# and in a field the program does not read (the last one ending
// the record), and as a ZRHU's workstation: the cards are made, and no log file (traffic,
// errors with debug.txt and debug2.txt), no column `filas` gives and nothing the program
// printed holds twelve characters of the number in a row. 4168765432109872 passes the Luhn
// check and is masked in any shape; 4168765432109876 does not, and is known by its
// separators ("=", "^", "D" and its expiry, cut short where the value ends), in one run or
// in groups, with any blanks or tabs before "=" or "^".
void NingunaFormaQuedaEnLogsNiFilas(ProgramaIFC& programa, const std::function<QString()>& filas) {
  const QString luhn = QStringLiteral("4168765432109872");
  const QString otro = QStringLiteral("4168765432109876");
  const QString formas[] = {
      QStringLiteral("B") + otro + QStringLiteral("^DOE/JOHN^2512101?"),
      otro + QStringLiteral("^DOE/JOHN^2512101?"),
      QStringLiteral("%b") + otro + QStringLiteral("^DOE/JOHN^2512101?"),
      otro + QStringLiteral("d2512101"),
      otro + QStringLiteral(" D 2512"),
      otro + QStringLiteral("="),
      otro + QStringLiteral("=25"),
      otro + QStringLiteral(" D"),
      otro + QStringLiteral("d"),
      otro + QStringLiteral(" D25"),
      QStringLiteral("4168 7654 3210 9876=2512"),
      QStringLiteral("4168-7654-3210-9876^DOE"),
      otro + QStringLiteral("\t=2512"),
      otro + QStringLiteral("    =2512"),
      otro + QStringLiteral("\t^"),
      QStringLiteral("XX") + luhn,
      luhn,
      QStringLiteral("4168 7654 3210 9872=2512"),
      QStringLiteral("4168-7654-3210-9872=2512"),
      luhn + QStringLiteral("\t=2512"),
      luhn + QStringLiteral("    =2512"),
      luhn + QStringLiteral("\t^DOE/JOHN^2512"),
      luhn + QStringLiteral("    ^DOE/JOHN^2512"),
      luhn + QStringLiteral("DOE/JOHN"),
  };
  for (const char* marca : {"debug.txt", "debug2.txt"}) {
    QFile f(programa.Carpeta() + u'/' + QLatin1String(marca));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(programa.Arranca());
  ASSERT_TRUE(programa.EsperaEscuchando()) << programa.Salida().toStdString();
  ClientePMS pms;
  ASSERT_TRUE(pms.Conecta(programa.Puerto()));
  const QDate hoy = QDate::currentDate();
  int respuestas = 0;
  for (const QString& forma : formas) {
    SCOPED_TRACE(forma.toStdString());
    pms.EnviaBytes('\x02' +
                   QStringLiteral("KR|RN101|KC1|K#1|GA%1|GD%2|G#%3|WS%3|ZZ%3")
                       .arg(hoy.toString(QStringLiteral("yyMMdd")), hoy.addDays(2).toString(QStringLiteral("yyMMdd")),
                            forma)
                       .toLatin1() +
                   '\x03');
    ASSERT_TRUE(pms.EsperaRegistros(++respuestas, 20000));
    EXPECT_TRUE(pms.Recibidos().back().cuerpo.startsWith(u"KA|ASOK|CT0000 ")) << pms.Recibidos().back().cuerpo.toStdString();
    pms.Envia(QStringLiteral("ZRHU|102|%1|1400|%2|1100|0|0|0|11|1|1||N|0|%3|||")
                  .arg(hoy.toString(QStringLiteral("yyyyMMdd")), hoy.addDays(2).toString(QStringLiteral("yyyyMMdd")),
                       forma));
    ASSERT_TRUE(pms.EsperaRegistros(++respuestas, 20000));
    EXPECT_TRUE(pms.Recibidos().back().cuerpo.startsWith(u"ZRRE|0|")) << pms.Recibidos().back().cuerpo.toStdString();
  }
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();

  // Everything the program wrote or printed, as text.
  QStringList lugares;
  QString todo = programa.Salida();
  QDirIterator ficheros(programa.Carpeta(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
  while (ficheros.hasNext()) {
    QFile f(ficheros.next());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    lugares << f.fileName();
    todo += QString::fromLatin1(f.readAll());
  }
  ASSERT_GE(lugares.size(), 2) << "the error and traffic logs";
  EXPECT_GE(todo.count(QStringLiteral("|TarjetaUsuario|0||RoomNo=")), 2 * std::size(formas)) << "the requests' traces";
  const QString columnas = filas();
  EXPECT_GE(columnas.count(QStringLiteral("IFC_")), 2 * std::size(formas)) << "the cards' log rows";
  todo += columnas;
  for (const QString& forma : formas) {
    const qsizetype primero = forma.indexOf(u'4');
    for (qsizetype i = primero; i + 12 <= qMin(forma.size(), primero + 19); ++i) {
      const qsizetype donde = todo.indexOf(forma.mid(i, 12));
      EXPECT_LT(donde, 0) << forma.mid(i, 12).toStdString() << " in: " << todo.mid(qMax<qsizetype>(0, donde - 80), 200).toStdString();
    }
  }
}

TEST_F(ProgramaReal, NingunaFormaDeLaPistaQuedaEnLogsNiFilas) {
  NingunaFormaQuedaEnLogsNiFilas(programa, [&] {
    QString todo;
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("formas"));
    {
      bd.setDatabaseName(programa.Carpeta() + QStringLiteral("/hotel.mdb"));
      EXPECT_TRUE(bd.open());
      for (const QString& tabla : bd.tables()) {
        QSqlQuery q(bd);
        EXPECT_TRUE(q.exec(QStringLiteral("select * from \"%1\"").arg(tabla)));
        while (q.next())
          for (int i = 0; i < q.record().count(); ++i)
            todo += u'\n' + tabla + u'.' + q.record().fieldName(i) + u'=' + q.value(i).toString();
      }
    }
    bd.close();
    bd = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("formas"));
    return todo;
  });
}

// The same on a MariaDB site: the columns a PMS field goes into (the operator in
// log.usuario, the further rooms in checkin.hab2) hold no twelve characters of it either.
TEST(ProgramaMariaDB, NingunaFormaDeLaPistaQuedaEnLogsNiFilas) {
  SALTA_SIN_MARIADB();
  ProgramaIFC programa;
  if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
  // The scrambled password the demo writes is made with the test's own secrets.
  SitioPrueba secretos;
  BaseMariaDBPrueba base;
  const ServidorMariaDB& s = base.Servidor();
  CreaSitioDemo(programa.Carpeta(), BaseDemoMySQL{s.host, s.puerto, s.usuario, s.password, base.Nombre()});
  ASSERT_TRUE(base.Ejecuta(QStringLiteral("UPDATE `%1`.cfg SET puerto_socket = %2").arg(base.Nombre()).arg(programa.Puerto())));
  NingunaFormaQuedaEnLogsNiFilas(programa, [&] {
    QString todo;
    for (const char* consulta : {"select group_concat(usuario separator '\\n') from `%1`.log",
                                 "select group_concat(concat('hab2=', coalesce(hab2, '')) separator '\\n') from `%1`.checkin"})
      todo += u'\n' + base.Valor(QString::fromLatin1(consulta).arg(base.Nombre())).toString();
    return todo;
  });
}

// A stop that arrives while a KR makes its cards ends the request with a failure for the
// cards not made, answered before the LE, and then the program. The card requests another
// PMS queued meanwhile are not run: each fails at once, before that PMS's LE, and no stay
// is recorded for them; its other requests are answered as usual.
TEST_F(ProgramaReal, UnaParadaEnMedioDeUnKRNoEsUnExitoNiHaceMasTarjetas) {
  GrabadorRetenido encoder;
  ASSERT_TRUE(encoder.Instala(programa)) << encoder.Error().toStdString();
  Arranca();
  auto a = Conecta();
  auto b = Conecta();
  ASSERT_EQ(a->Pide(QStringLiteral("KD|KC1|"), 1).size(), 1);  // both connections taken
  ASSERT_EQ(b->Pide(QStringLiteral("KD|KC2|"), 1).size(), 1);
  a->Envia(QStringLiteral("KR|RN101|KC1|K#20|GA240315|GD240318|G#75|"));
  ASSERT_TRUE(encoder.EsperaTarjeta()) << programa.Salida().toStdString();
  b->Envia(QStringLiteral("KR|RN102|KC2|K#1|GA240315|GD240318|G#76|WSPC2|"));
  b->Envia(QStringLiteral("ZRHU|103|20240315|1400|20240318|1100|0|0|0|11|1|1||N|0|PC2|||"));
  b->Envia(QStringLiteral("KD|KC3|"));
  // Answered as it arrives: once it is, the program holds every record b sent before it.
  b->Envia(QStringLiteral("LS|"));
  ASSERT_TRUE(b->EsperaRegistros(6, 20000));
  programa.PideFin();
  // The card held goes on. The program hears the stop during that card, or during a later
  // card's hold, which is let go on in turn: either way it ends the KR there.
  while (a->Recibidos().size() < 2) {
    ASSERT_TRUE(encoder.Suelta()) << a->Cuerpos().join(u'\n').toStdString();
    ASSERT_TRUE(EsperaHasta([&] { return a->Recibidos().size() >= 2 || encoder.Retenidas() > 0; }, 20000))
        << programa.Salida().toStdString();
  }
  EXPECT_LT(encoder.RetenidasEnTotal(), 20) << "every card of the KR was made";
  EXPECT_EQ(programa.EsperaFin(20000), 0) << programa.Salida().toStdString();
  ASSERT_TRUE(a->EsperaRegistros(3, 5000));
  EXPECT_TRUE(a->Cuerpos()[1].startsWith(u"KA|ASRY|CT0001 ")) << a->Cuerpos()[1].toStdString();
  EXPECT_TRUE(a->Cuerpos()[2].startsWith(u"LE|DA"));
  ASSERT_TRUE(b->EsperaRegistros(10, 5000)) << b->Cuerpos().join(u'\n').toStdString();
  EXPECT_TRUE(b->Cuerpos()[6].startsWith(u"KA|ASRY|CT0001 Room refused: the program is ending|KC2|WSPC2|G#76|DA"))
      << b->Cuerpos()[6].toStdString();
  EXPECT_EQ(b->Cuerpos()[7], QStringLiteral("ZRRE|1|PC2|||"));
  EXPECT_TRUE(b->Cuerpos()[8].startsWith(u"KA|ASOK|CTSuccess|KC3|DA")) << b->Cuerpos()[8].toStdString();
  EXPECT_TRUE(b->Cuerpos()[9].startsWith(u"LE|DA")) << b->Cuerpos()[9].toStdString();

  QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("parada"));
  {
    bd.setDatabaseName(programa.Carpeta() + QStringLiteral("/hotel.mdb"));
    ASSERT_TRUE(bd.open());
    QSqlQuery q(bd);
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from checkin where habitacion in ('0101', '0102', '0103')")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
  }
  bd.close();
  bd = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("parada"));
}

// A PMS that floods link starts and never reads the answers is cut off once its queues
// pass their bound: the program's memory stays where it was, and the other PMS is served.
TEST_F(ProgramaReal, UnPMSQueNoLeeSeCortaSinQueCrezcaLaMemoria) {
  Arranca();
  auto otro = Conecta();
  PMSQueNoLee par(programa.Puerto());
  ASSERT_TRUE(par.Pide("\x02KD|\x03"));
  const qint64 antes = MemoriaResidenteKB(programa.Pid());
  ASSERT_GT(antes, 0);
  // Each 5-byte LS queues five answers of about 40 characters each: without a bound the
  // program grows by hundreds of megabytes within a few of them. The flood stops when
  // the program passes the bound this test allows, or after 64 MB.
  const qint64 margenKB = 64 * 1024;
  qint64 mayor = antes;
  const bool cortado = par.EnviaHastaQueLeCorten(QByteArray("\x02LS|\x03").repeated(20000), [&] {
    mayor = qMax(mayor, MemoriaResidenteKB(programa.Pid()));
    return mayor - antes < margenKB && par.Enviados() < (qint64(64) << 20);
  });
  EXPECT_TRUE(cortado) << "sent " << par.Enviados() << " bytes without being cut off";
  mayor = qMax(mayor, MemoriaResidenteKB(programa.Pid()));
  EXPECT_LT(mayor - antes, margenKB) << "VmRSS " << antes << " kB before, up to " << mayor << " kB";
  EXPECT_TRUE(otro->Pide(QStringLiteral("KD|KC3|"), 1).value(0).startsWith(u"KA|ASOK|CTSuccess|KC3|"));
  otro->Cierra();
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
}

// After many connections, some still up and most gone, SIGTERM says LE to the connected
// PMS and ends after one farewell wait, not one wait per slot the program ever made.
TEST_F(ProgramaReal, SalidaConMuchosSlotsEsUnaSolaEspera) {
  Arranca();
  std::vector<std::unique_ptr<ClientePMS>> pms;
  for (int i = 0; i < 24; ++i) pms.push_back(Conecta());
  for (auto& c : pms) c->Envia(QStringLiteral("KD|"));
  for (auto& c : pms) ASSERT_TRUE(c->EsperaRegistros(1, 10000));  // each in a slot of its own
  for (size_t i = 4; i < pms.size(); ++i) pms[i]->Cierra();
  EXPECT_EQ(programa.Termina(8000), 0) << programa.Salida().toStdString();
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(pms[i]->EsperaRegistros(2, 1000)) << i;
    EXPECT_TRUE(pms[i]->Cuerpos().last().startsWith(u"LE|DA")) << i;
  }
}

// A settings file that breaks while the program runs fails the requests that read it with
// status 27, as a lost database does, but the answer names the file and its fault instead
// of a lost database; mended, it is read again by the next request.
TEST_F(ProgramaReal, UnFicheroDeAjustesQueSeRompeSeNombraEnLaRespuesta) {
  Arranca();
  auto pms = Conecta();
  const QString carpeta = programa.Carpeta();
  const auto lee = [](const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const auto escribe = [](const QString& ruta, const QByteArray& contenido) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << ruta.toStdString();
    f.write(contenido);
  };
  const struct {
    const char* fichero;
    QByteArray roto;
    const char* fallo;
  } casos[] = {
      {"cfg.xml", "<Habitalis>\n<DBmode>0</DBmode>\n", "not well-formed XML at line 2: the element of line 1 is not closed"},
      {"secrets.xml", "not xml\n", "not well-formed XML at line 1"},
  };
  // A key request refused for its card count, once the settings are read: it writes no card.
  const QString kr = QStringLiteral("KR|RN101|KC1|K#0|KO1|");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.fichero);
    const QString ruta = carpeta + u'/' + QLatin1String(c.fichero);
    const QByteArray bueno = lee(ruta);
    ASSERT_FALSE(bueno.isEmpty());
    escribe(ruta, c.roto);
    const QStringList roto = pms->Pide(kr, 1);
    ASSERT_EQ(roto.size(), 1);
    EXPECT_TRUE(roto[0].startsWith(QStringLiteral("KA|ASUR|CT0027 %1: %2").arg(ruta, QLatin1String(c.fallo))))
        << roto[0].toStdString();
    escribe(ruta, bueno);
    const QStringList sano = pms->Pide(kr, 1);
    ASSERT_EQ(sano.size(), 1);
    EXPECT_TRUE(sano[0].startsWith(u"KA|ASRY|CT0003 ")) << sano[0].toStdString();
  }
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
}

TEST_F(ProgramaReal, SinPuertoTerminaConError) {
  QTcpServer ocupante;
  ASSERT_TRUE(ocupante.listen(QHostAddress::Any, 0));
  ASSERT_TRUE(programa.FijaPuerto(ocupante.serverPort()));
  ASSERT_TRUE(programa.Arranca());
  EXPECT_EQ(programa.EsperaFin(), 2) << programa.Salida().toStdString();
  EXPECT_TRUE(programa.Salida().contains(
      QStringLiteral("%1: cannot start: PMS port %2 (column puerto_socket of the settings row in %3/hotel.mdb): ")
          .arg(ProgramaIFC::NombreCopia())
          .arg(ocupante.serverPort())
          .arg(programa.Carpeta())))
      << programa.Salida().toStdString();
}

// A variable of this process's environment for as long as the object lives.
class VariableTemporal final {
 public:
  VariableTemporal(const char* nombre, const QByteArray& valor) : nombre_(nombre), antes_(qgetenv(nombre)) {
    habia_ = qEnvironmentVariableIsSet(nombre);
    qputenv(nombre, valor);
  }
  ~VariableTemporal() {
    if (habia_) {
      qputenv(nombre_, antes_);
    } else {
      qunsetenv(nombre_);
    }
  }
  Q_DISABLE_COPY_MOVE(VariableTemporal)

 private:
  const char* nombre_;
  QByteArray antes_;
  bool habia_ = false;
};

// A start that fails says on standard error which file, server or port failed, where and
// why, in one line of one form (the program's name, "cannot start", then the file and its
// fault), with no debug.txt, and leaves the site and its parent folder (where LANG.GLF may
// also lie) as they were: no file created, written back or renamed, and no folder's time
// changed. The last row fails only once the translations are open and the settings read
// (their keys and secrets would be written back), at the port. The status tells a service
// manager whether a new start may help: a settings file, the translations or Qt's MySQL
// driver wait for a person (78), a database or a port may come back (1, 2).
TEST(ArranqueFallido, DiceQueFicheroOServidorFallaDondeYPorQueSinCambiarNingunFichero) {
  QTcpServer ocupante;
  ASSERT_TRUE(ocupante.listen(QHostAddress::Any, 0));
  // A file the test writes anew is its owner's alone, as the programs make theirs: one that
  // others may read would add its warning to the line of the failed start.
  const auto escribe = [](const QString& ruta, const QByteArray& contenido) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << ruta.toStdString();
    f.write(contenido);
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  };
  const auto corta = [](const QString& ruta, int lineas, const QByteArray& resto) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> todas = f.readAll().split('\n');
    f.close();
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(todas.mid(0, lineas).join('\n') + '\n' + resto);
  };
  const auto sql = [](ProgramaIFC& p, const char* sentencia) {
    ASSERT_TRUE(p.EjecutaSQL(QString::fromLatin1(sentencia))) << p.Error().toStdString();
  };
  // Every page of a database but the first (its header and its list of tables) overwritten.
  const auto dana = [](const QString& ruta) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray cabecera = f.read(100);
    const int pagina = (static_cast<quint8>(cabecera[16]) << 8) | static_cast<quint8>(cabecera[17]);
    ASSERT_GT(f.size(), pagina);
    ASSERT_TRUE(f.seek(pagina));
    f.write(QByteArray(f.size() - pagina, '\xa5'));
  };
  // Bytes of no file format, the same at every run.
  QByteArray azar(4096, '\0');
  quint32 semilla = 12345;
  for (char& b : azar) {
    semilla = semilla * 1103515245u + 12345u;
    b = static_cast<char>(semilla >> 24);
  }
  // The default settings name localhost, which the client reaches through its socket: one
  // that nothing serves, whatever runs on this machine.
  QTemporaryDir sinServidor;
  const VariableTemporal socket("MYSQL_UNIX_PORT", QFile::encodeName(sinServidor.filePath(QStringLiteral("mysqld.sock"))));

  const struct {
    const char* nombre;
    std::function<void(ProgramaIFC&, const QString& carpeta)> prepara;
    int estado;
    // The start of the line after "<program>: cannot start: ", from the site folder and its parent.
    std::function<QString(const QString& carpeta, const QString& padre)> mensaje;
  } casos[] = {
      {"cfg.xml cut short",
       [&](ProgramaIFC&, const QString& c) { corta(c + "/cfg.xml", 9, {}); }, 78,
       [](const QString& c, const QString&) {
         return c + "/cfg.xml: not well-formed XML at line 9: the element of line 1 is not closed by the end of the file";
       }},
      {"hotel.mdb that is no database",
       [&](ProgramaIFC&, const QString& c) { escribe(c + "/hotel.mdb", QByteArray(4096, '\x5a')); }, 1,
       [](const QString& c, const QString&) { return c + "/hotel.mdb: not a database"; }},
      {"empty hotel.mdb", [&](ProgramaIFC&, const QString& c) { escribe(c + "/hotel.mdb", {}); }, 1,
       [](const QString& c, const QString&) { return c + "/hotel.mdb: empty file, no table cfg in it"; }},
      {"hotel.mdb without its table cfg", [&](ProgramaIFC& p, const QString&) { sql(p, "DROP TABLE cfg"); }, 1,
       [](const QString& c, const QString&) { return c + "/hotel.mdb: no table cfg"; }},
      {"no hotel.mdb", [](ProgramaIFC&, const QString& c) { ASSERT_TRUE(QFile::remove(c + "/hotel.mdb")); }, 1,
       [](const QString& c, const QString&) { return "Database not found: " + c + "/hotel.mdb"; }},
      {"no LANG.GLF", [](ProgramaIFC&, const QString& c) { ASSERT_TRUE(QFile::remove(c + "/LANG.GLF")); }, 78,
       [](const QString& c, const QString& padre) {
         return "LANG.GLF not found in " + c + " or " + padre + ", nor LANG.BTV";
       }},
      {"LANG.GLF cut short",
       [&](ProgramaIFC&, const QString& c) {
         QFile f(c + "/LANG.GLF");
         ASSERT_TRUE(f.resize(f.size() / 2));
       },
       78, [](const QString& c, const QString&) { return c + "/LANG.GLF: cut short: "; }},
      {"LANG.GLF of text", [&](ProgramaIFC&, const QString& c) { escribe(c + "/LANG.GLF", "idiomas\nEnglish\n"); }, 78,
       [](const QString& c, const QString&) { return c + "/LANG.GLF: not a database"; }},
      {"LANG.GLF of random bytes", [&](ProgramaIFC&, const QString& c) { escribe(c + "/LANG.GLF", azar); }, 78,
       [](const QString& c, const QString&) { return c + "/LANG.GLF: not a database"; }},
      {"empty LANG.GLF", [&](ProgramaIFC&, const QString& c) { escribe(c + "/LANG.GLF", {}); }, 78,
       [](const QString& c, const QString&) { return c + "/LANG.GLF: empty file, no table idiomas in it"; }},
      {"secrets.xml that is not XML",
       [&](ProgramaIFC&, const QString& c) { escribe(c + "/secrets.xml", "not xml\n"); }, 78,
       [](const QString& c, const QString&) { return c + "/secrets.xml: not well-formed XML at line 1"; }},
      {"secrets.xml of another root element",
       [&](ProgramaIFC&, const QString& c) { escribe(c + "/secrets.xml", "<Otro/>\n"); }, 78,
       [](const QString& c, const QString&) { return c + "/secrets.xml: its root element is Otro, not Habitalis"; }},
      {"cfg.xml of another root element",
       [&](ProgramaIFC&, const QString& c) { escribe(c + "/cfg.xml", "<Otro><DBmode>0</DBmode></Otro>\n"); }, 78,
       [](const QString& c, const QString&) { return c + "/cfg.xml: its root element is Otro, not Habitalis"; }},
      {"no cfg.xml beside a good hotel.mdb",
       [](ProgramaIFC&, const QString& c) { ASSERT_TRUE(QFile::remove(c + "/cfg.xml")); }, 1,
       [](const QString& c, const QString&) {
         return "cfg.xml not found in " + c + "; its defaults name MariaDB at localhost:3312: ";
       }},
      {"a folder with only the program, whose default settings name a MariaDB that is not there",
       [](ProgramaIFC&, const QString& c) {
         for (const char* f : {"cfg.xml", "hotel.mdb", "LANG.GLF"}) ASSERT_TRUE(QFile::remove(c + '/' + f));
       },
       1, [](const QString& c, const QString&) {
         return "cfg.xml not found in " + c + "; its defaults name MariaDB at localhost:3312: connection refused (";
       }},
      {"a PMS port of text", [&](ProgramaIFC& p, const QString&) { sql(p, "UPDATE cfg SET puerto_socket = 'abc'"); },
       1,
       [](const QString& c, const QString&) {
         return c + "/hotel.mdb: column puerto_socket of the settings row holds 'abc', not a whole number (Type mismatch)";
       }},
      {"a PMS port with a fraction",
       [&](ProgramaIFC& p, const QString&) { sql(p, "UPDATE cfg SET puerto_socket = 24401.5"); }, 1,
       [](const QString& c, const QString&) {
         return c + "/hotel.mdb: column puerto_socket of the settings row holds '24401.5', not a whole number (Type "
                    "mismatch)\n";
       }},
      {"a settings row without one of its columns",
       [&](ProgramaIFC& p, const QString&) { sql(p, "ALTER TABLE cfg DROP COLUMN puerto_socket"); }, 1,
       [](const QString& c, const QString&) { return c + "/hotel.mdb: the settings row has no column puerto_socket\n"; }},
      {"hotel.mdb that is a folder",
       [](ProgramaIFC&, const QString& c) {
         ASSERT_TRUE(QFile::remove(c + "/hotel.mdb"));
         ASSERT_TRUE(QDir(c).mkdir("hotel.mdb"));
       },
       1, [](const QString& c, const QString&) { return "Database not found: " + c + "/hotel.mdb: a folder, not a file\n"; }},
      {"LANG.GLF that is a folder",
       [](ProgramaIFC&, const QString& c) {
         ASSERT_TRUE(QFile::remove(c + "/LANG.GLF"));
         ASSERT_TRUE(QDir(c).mkdir("LANG.GLF"));
       },
       78, [](const QString& c, const QString&) { return c + "/LANG.GLF: a folder, not a file"; }},
      {"LANG.GLF that cannot be read (as a service account meets one that root made)",
       [](ProgramaIFC& p, const QString& c) { ASSERT_TRUE(SinLectura(p, c + "/LANG.GLF")); }, 78,
       [](const QString& c, const QString&) { return c + "/LANG.GLF: cannot be read (Permission denied)\n"; }},
      {"a MariaDB site on a machine without Qt's MySQL driver",
       [&](ProgramaIFC& p, const QString& c) {
         ASSERT_TRUE(p.FijaAjuste(QStringLiteral("DBmode"), QStringLiteral("1")));
         ASSERT_TRUE(SinControladorMySQL(c));
       },
       78, [](const QString&, const QString&) {
         return "MariaDB at localhost:3312: Qt's MySQL driver (QMYSQL) is not installed: the package libqt6sql6-mysql "
                "brings it\n";
       }},
      {"hotel.mdb without its table areas, read after the settings row",
       [&](ProgramaIFC& p, const QString&) { sql(p, "DROP TABLE areas"); }, 1,
       [](const QString& c, const QString&) { return c + "/hotel.mdb: no such table: areas\n"; }},
      {"hotel.mdb damaged past its first page", [&](ProgramaIFC&, const QString& c) { dana(c + "/hotel.mdb"); }, 1,
       [](const QString& c, const QString&) { return c + "/hotel.mdb: damaged (database disk image is malformed)"; }},
      {"the port taken, with LANG.BTV to rename, no secrets.xml and keys to write back",
       [&](ProgramaIFC& p, const QString& c) {
         ASSERT_TRUE(QFile::rename(c + "/LANG.GLF", c + "/LANG.BTV"));
         ASSERT_TRUE(p.FijaPuerto(ocupante.serverPort()));
       },
       2, [&](const QString& c, const QString&) {
         return QStringLiteral("PMS port %1 (column puerto_socket of the settings row in %2/hotel.mdb): ")
             .arg(ocupante.serverPort())
             .arg(c);
       }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    ProgramaIFC programa(QStringLiteral("site"));
    if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
    const QString carpeta = QFileInfo(programa.Carpeta()).canonicalFilePath();
    const QString padre = QFileInfo(carpeta).path();
    caso.prepara(programa, carpeta);
    ASSERT_FALSE(QFileInfo::exists(carpeta + "/debug.txt"));
    const QMap<QString, QString> antes = HuellasCarpeta(padre, true);

    ASSERT_TRUE(programa.Arranca());
    EXPECT_EQ(programa.EsperaFin(), caso.estado) << programa.Salida().toStdString();
    const QString salida = programa.Salida();
    const QString esperado = ProgramaIFC::NombreCopia() + QStringLiteral(": cannot start: ") + caso.mensaje(carpeta, padre);
    EXPECT_TRUE(salida.startsWith(esperado)) << "expected: " << esperado.toStdString() << "\nprinted: " << salida.toStdString();
    EXPECT_EQ(salida.trimmed().count(u'\n'), 0) << "one line only: " << salida.toStdString();
    EXPECT_EQ(HuellasCarpeta(padre, true), antes);
  }
}

// On a MariaDB site the PMS port may sit in a column made DECIMAL: a fraction there fails
// the start as on the file database, in the same one line, and no file of the site changes.
TEST(ArranqueFallido, UnPuertoConFraccionEnMariaDBLoNombra) {
  SALTA_SIN_MARIADB();
  ProgramaIFC programa(QStringLiteral("site"));
  if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
  // The scrambled password the demo writes is made with the test's own secrets.
  SitioPrueba secretos;
  BaseMariaDBPrueba base;
  const ServidorMariaDB& s = base.Servidor();
  CreaSitioDemo(programa.Carpeta(), BaseDemoMySQL{s.host, s.puerto, s.usuario, s.password, base.Nombre()});
  ASSERT_TRUE(base.Ejecuta(QStringLiteral("ALTER TABLE `%1`.cfg MODIFY puerto_socket DECIMAL(9,1)").arg(base.Nombre())));
  ASSERT_TRUE(base.Ejecuta(QStringLiteral("UPDATE `%1`.cfg SET puerto_socket = 24401.5").arg(base.Nombre())));
  const QString padre = QFileInfo(programa.Carpeta()).path();
  const QMap<QString, QString> antes = HuellasCarpeta(padre, true);

  ASSERT_TRUE(programa.Arranca());
  EXPECT_EQ(programa.EsperaFin(), 1) << programa.Salida().toStdString();
  EXPECT_EQ(programa.Salida(), QStringLiteral("%1: cannot start: MariaDB at %2:%3: column puerto_socket of the "
                                              "settings row holds '24401.5', not a whole number (Type mismatch)\n")
                                   .arg(ProgramaIFC::NombreCopia(), s.host, s.puerto));
  EXPECT_EQ(HuellasCarpeta(padre, true), antes);
}

// What a start writes back waits for the start to succeed, and is then written: the missing
// keys of cfg.xml, a new secrets.xml, LANG.BTV renamed to LANG.GLF in the parent folder.
TEST(ArranqueLogrado, EscribeLoQueElArranqueTeniaRetenido) {
  ProgramaIFC programa(QStringLiteral("site"));
  if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
  const QString carpeta = programa.Carpeta();
  const QString padre = QFileInfo(carpeta).path();
  ASSERT_TRUE(QFile::rename(carpeta + "/LANG.GLF", carpeta + "/LANG.BTV"));
  ASSERT_FALSE(QFileInfo::exists(carpeta + "/secrets.xml"));
  ASSERT_TRUE(programa.Arranca());
  ASSERT_TRUE(programa.EsperaEscuchando()) << programa.Salida().toStdString();
  QFile cfg(carpeta + "/cfg.xml");
  ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
  EXPECT_TRUE(cfg.readAll().contains("<Printer>(Null)</Printer>"));
  EXPECT_TRUE(QFileInfo::exists(carpeta + "/secrets.xml"));
  const QFileDevice::Permissions otros = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                         QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  EXPECT_FALSE(QFile::permissions(carpeta + "/secrets.xml") & otros);
  EXPECT_TRUE(QFileInfo::exists(padre + "/LANG.GLF"));
  EXPECT_FALSE(QFileInfo::exists(carpeta + "/LANG.BTV"));
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
}

TEST_F(ProgramaReal, SinBaseDeDatosLoDiceYTermina) {
  const QString ruta = programa.Carpeta() + QStringLiteral("/hotel.mdb");
  ASSERT_TRUE(QFile::remove(ruta));
  ASSERT_TRUE(programa.Arranca());
  EXPECT_EQ(programa.EsperaFin(5000), 1) << programa.Salida().toStdString();
  // Without a display nobody sees the box: the one line of a failed start says it.
  EXPECT_EQ(programa.Salida(),
            ProgramaIFC::NombreCopia() + QStringLiteral(": cannot start: Database not found: ") + ruta + u'\n');
}

// The second copy says which copy runs already, and where, so the operator can find it.
TEST_F(ProgramaReal, NoCorreDosVeces) {
  Arranca();
  ProgramaIFC segundo;
  ASSERT_TRUE(segundo.Prepara());
  ASSERT_TRUE(segundo.Arranca());
  EXPECT_EQ(segundo.EsperaFin(), 3) << segundo.Salida().toStdString();
  EXPECT_FALSE(segundo.Salida().contains(u"Working in port"));
  const QString primero = QStringLiteral("is already running (process %1 in %2)")
                              .arg(programa.Pid())
                              .arg(QFileInfo(programa.Carpeta()).canonicalFilePath());
  EXPECT_TRUE(segundo.Salida().contains(primero)) << segundo.Salida().toStdString();
  EXPECT_EQ(programa.Termina(), 0);
}

// Under a service manager there is neither a display nor a session's runtime folder, or a
// DISPLAY inherited from a session long gone names an X server that is not there, refuses
// the program, closes the connection or never answers: the program runs headless and says
// only that it listens.
TEST_F(ProgramaReal, SinSesionSoloDiceQueEscucha) {
  const PantallasQueNoAbren pantallas;
  ASSERT_TRUE(pantallas.Error().isEmpty()) << pantallas.Error().toStdString();
  // A site with its secrets.xml: a start that makes one says so.
  {
    QFile secretos(programa.Carpeta() + QStringLiteral("/secrets.xml"));
    ASSERT_TRUE(secretos.open(QIODevice::WriteOnly));
    secretos.write("<Habitalis/>\n");
    secretos.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
  for (const PantallaQueNoAbre& pantalla : pantallas.Filas()) {
    SCOPED_TRACE(pantalla.nombre);
    QStringList sin = {QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("WAYLAND_DISPLAY"),
                       QStringLiteral("QT_QPA_PLATFORM")};
    if (pantalla.display.isEmpty()) sin << QStringLiteral("DISPLAY");
    programa.FijaVariable(QStringLiteral("DISPLAY"), pantalla.display);
    ASSERT_TRUE(programa.Arranca({}, sin));
    ASSERT_TRUE(programa.EsperaEscuchando()) << programa.Salida().toStdString();
    EXPECT_EQ(programa.Salida().trimmed(), QStringLiteral("Working in port %1").arg(programa.Puerto()));
    EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
  }
}

// --help and --version answer on standard output and end; nothing listens.
TEST_F(ProgramaReal, AyudaYVersionNoArrancan) {
  const struct {
    const char* opcion;
    const char* comienzo;
  } casos[] = {{"--help", "usage: Habitalis_IFC"}, {"-h", "usage: Habitalis_IFC"}, {"--version", "Habitalis_IFC 1."}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.opcion);
    ASSERT_TRUE(programa.Arranca({QString::fromLatin1(c.opcion)}));
    EXPECT_EQ(programa.EsperaFin(5000), 0) << programa.Salida().toStdString();
    EXPECT_TRUE(programa.Salida().startsWith(QLatin1String(c.comienzo))) << programa.Salida().toStdString();
    EXPECT_FALSE(programa.Salida().contains(u"Working in port"));
  }
}

// A program folder or lock database that cannot be written is refused at start, with the
// reason, instead of failing the first check-in; a new start would meet it again, so a
// service manager is told to wait for a person. The tests run as root, whom permission
// bits do not stop: the place is made immutable.
TEST_F(ProgramaReal, SinEscrituraLoDiceYTermina) {
  const QString carpeta = QFileInfo(programa.Carpeta()).canonicalFilePath();
  const struct {
    const char* nombre;
    QString bloqueada;
    QString texto;
  } casos[] = {
      {"program folder", carpeta,
       ProgramaIFC::NombreCopia() + ": cannot start: Program folder cannot be written: " + carpeta + " ("},
      {"lock database file", carpeta + "/hotel.mdb",
       ProgramaIFC::NombreCopia() + ": cannot start: Database cannot be written: " + carpeta + "/hotel.mdb ("},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    SoloLectura bloqueo(c.bloqueada);
    if (!bloqueo.Aplicado()) GTEST_SKIP() << bloqueo.Motivo().toStdString();
    ASSERT_TRUE(programa.Arranca());
    EXPECT_EQ(programa.EsperaFin(), 78) << programa.Salida().toStdString();
    EXPECT_TRUE(programa.Salida().contains(c.texto)) << programa.Salida().toStdString();
    EXPECT_FALSE(programa.Salida().contains(u"Working in port")) << programa.Salida().toStdString();
  }
}

// Every platform a person may name, in every display state: the program listens within 10
// seconds (never Qt's abort, never a wait without end on a display that does not answer), and
// where the platform named cannot start it runs headless and says why in one line.
TEST(ProgramaPlataformas, EnCadaPlataformaYPantallaEscuchaEnDiezSegundos) {
  SALTA_SIN_XVFB();
  const EstadosPantalla estados;
  ASSERT_TRUE(estados.Error().isEmpty()) << estados.Error().toStdString();
  // A site and a copy of its own per platform, so that the copies of one state run at once.
  std::vector<std::unique_ptr<ProgramaIFC>> programas;
  for (size_t i = 0; i < std::size(kFilasPlataforma); ++i) {
    programas.push_back(std::make_unique<ProgramaIFC>(QString(), QStringLiteral("_%1").arg(i)));
    ASSERT_TRUE(programas.back()->Prepara()) << programas.back()->Error().toStdString();
  }
  for (const auto& estado : kEstadosPantalla) {
    QElapsedTimer reloj;
    reloj.start();
    for (size_t i = 0; i < programas.size(); ++i) {
      programas[i]->FijaEntorno(estados.Entorno(estado.estado, QString::fromLatin1(kFilasPlataforma[i].plataforma)));
      ASSERT_TRUE(programas[i]->Arranca());
    }
    for (size_t i = 0; i < programas.size(); ++i) {
      const FilaPlataforma& fila = kFilasPlataforma[i];
      SCOPED_TRACE(std::string(fila.nombre) + ", " + estado.nombre);
      ProgramaIFC& programa = *programas[i];
      // 10 seconds, and some for a machine loaded with the other copies.
      EXPECT_TRUE(programa.EsperaEscuchando(static_cast<int>(std::max<qint64>(1, 15000 - reloj.elapsed()))))
          << programa.Salida().toStdString();
      const QString salida = programa.Salida();
      if (const QString linea = estados.Linea(fila, estado.estado); !linea.isEmpty()) {
        EXPECT_TRUE(salida.contains(QStringLiteral("Habitalis_IFC: ") + linea)) << salida.toStdString();
        EXPECT_TRUE(salida.contains(QStringLiteral("); it runs headless\n"))) << salida.toStdString();
      } else {
        EXPECT_FALSE(salida.contains(QStringLiteral("names no platform"))) << salida.toStdString();
      }
      EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
    }
  }
}

}  // namespace
