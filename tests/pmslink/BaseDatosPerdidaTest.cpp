// The MariaDB server gone under the program, wherever a request meets it: the program tries
// to restore the connection as every request does at its start; when it cannot, the request
// that found the server gone is answered with its failure before the LE, and the program
// ends for the watchdog (status 1). The error log says the loss once, in words naming the
// server, and Qt's driver says nothing. The server is reached through a relay the test stops.

#include "issuing/CamposTarjeta.h"
#include "issuing/OperacionTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/ZR_DB.h"
#include "pmslink/Principal.h"
#include "pmslink/slForm.h"
#include "shared/CfgXml.h"
#include "shared/Log.h"
#include "tests/pmslink/IntervalosPrueba.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/MensajesQt.h"
#include "tests/support/ProxyTcp.h"
#include "tests/support/SitioEmision.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The demo site on the test server, reached through a relay, and the program's link and
// end as its entry installs them.
class Programa {
 public:
  Programa() {
    ReiniciaPrincipal();
    FijaFinProceso([this](int codigo) { codigos.push_back(codigo); });
    const ServidorMariaDB& s = sitio.bd.mariadb->Servidor();
    proxy = std::make_unique<ProxyTcp>(s.host, static_cast<quint16>(s.puerto.toUInt()));
    const QString cfg = sitio.bd.sitio.Ruta(QStringLiteral("cfg.xml"));
    DocumentoXml doc;
    EXPECT_TRUE(CfgXml_Cargar(doc, cfg));
    CfgXml_Escribir(doc, QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
    CfgXml_Escribir(doc, QStringLiteral("Port"), proxy->Puerto());
    CfgXml_Guardar(doc, cfg);
    sitio.Recarga();
    sitio.bd.sitio.PonMarca(QStringLiteral("debug.txt"));
    FijaFormularioPrincipal(&form, nullptr);
    FijaAccionConexionPerdida([] { Salir_App(CodigoSalida::SinBaseDatos); });
    EXPECT_TRUE(form.Escucha(0));
    EXPECT_TRUE(pms.Conecta(form.Puerto()));
  }
  ~Programa() {
    FijaObservadorSentencias({});
    ReiniciaPrincipal();
  }

  // The lines of the error log that name the server, and those that hold what only the
  // program's inside or Qt's driver would say.
  QStringList LineasDelServidor() const {
    return LineasError().filter(QStringLiteral("127.0.0.1:%1").arg(proxy->Puerto()));
  }
  QStringList LineasInternas() const {
    QStringList internas;
    for (const QString& l : LineasError() + qt.Mensajes())
      for (const char* texto : {"Object variable", "not open", "QSqlQuery", "QMYSQL"})
        if (l.contains(QLatin1String(texto))) internas << l;
    return internas;
  }
  QStringList LineasError() const {
    const QString log = QString::fromLatin1(sitio.bd.sitio.Lee(QStringLiteral("Habitalis_IFC2405_log.log")));
    return log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  }

  SitioEmision sitio{MotorBD::MariaDB};
  std::unique_ptr<ProxyTcp> proxy;
  slForm form{IntervalosRapidos()};
  ClientePMS pms;
  std::vector<int> codigos;
  MensajesQt qt;
};

TEST(BaseDatosPerdida, TheRequestThatFindsTheServerGoneIsAnsweredBeforeTheProgramEnds) {
  SALTA_SIN_MARIADB();
  struct Caso {
    const char* nombre;
    std::function<void(Programa&)> corte;  // before the KR
    bool vuelve;                           // the connection can be restored
  } casos[] = {
      {"gone while idle and back before the request",
       [](Programa& p) {
         p.proxy->Detiene();
         ASSERT_TRUE(p.proxy->Reanuda());
       },
       true},
      {"gone while idle", [](Programa& p) { p.proxy->Detiene(); }, false},
      {"gone inside the card operation",
       [](Programa& p) {
         FijaObservadorSentencias([&p, cortado = false](const QString& sql, const QVariantList&) mutable {
           if (cortado || !OperacionTarjetaEnCurso() || !sql.contains(QLatin1String("FROM habitacion"))) return;
           cortado = true;
           p.proxy->Detiene();
         });
       },
       false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Programa p;
    ASSERT_TRUE(p.pms.Pide(QStringLiteral("KR|RN101|K#1|GA240510|GD240512|KO11|G#1|"), 1).value(0).startsWith(
        u"KA|ASOK|CT0000 "));
    c.corte(p);
    // Without KO: the room's doors are read from the database as well.
    p.pms.Envia(QStringLiteral("KR|RN102|K#1|GA240510|GD240512|G#2|"));
    ASSERT_TRUE(p.pms.EsperaRegistros(c.vuelve ? 2 : 3, 10000)) << p.pms.Cuerpos().join(u'\n').toStdString();
    const QStringList cuerpos = p.pms.Cuerpos();
    EXPECT_EQ(p.LineasDelServidor().size(), c.vuelve ? 0 : 1) << p.LineasError().join(u'\n').toStdString();
    EXPECT_TRUE(p.LineasInternas().isEmpty()) << p.LineasInternas().join(u'\n').toStdString();
    if (c.vuelve) {
      EXPECT_TRUE(cuerpos[1].startsWith(u"KA|ASOK|CT0000 ")) << cuerpos[1].toStdString();
      EXPECT_TRUE(p.codigos.empty());
      continue;
    }
    // The words after the status name the server that was lost.
    EXPECT_TRUE(cuerpos[1].startsWith(QStringLiteral("KA|ASUR|CT0027 Lost connection to database: ")))
        << cuerpos[1].toStdString();
    EXPECT_TRUE(cuerpos[1].contains(QStringLiteral("MariaDB at 127.0.0.1:%1").arg(p.proxy->Puerto())))
        << cuerpos[1].toStdString();
    EXPECT_TRUE(cuerpos[1].contains(u"|KC|WS|G#2|")) << cuerpos[1].toStdString();
    EXPECT_TRUE(cuerpos[2].startsWith(u"LE|DA")) << cuerpos[2].toStdString();
    EXPECT_EQ(p.codigos, std::vector<int>{CodigoSalida::SinBaseDatos});
    EXPECT_TRUE(p.pms.EsperaCierre(2000));
  }
}

// The server goes away at one step or another of a K#2 KR for an L room, before or after
// its first card was made: whichever step meets it, the request is answered as a lost
// connection (the cards made named in words after it), then LE, and the program ends.
TEST(BaseDatosPerdida, AServerLostAtAnyStepOfTheCardOperationIsAnsweredAsALostConnection) {
  SALTA_SIN_MARIADB();
  struct Caso {
    const char* nombre;
    const char* sentencia;  // the step: the n-th statement holding this text
    int vez;
  } casos[] = {
      {"taking the room's sequence", "START TRANSACTION", 1},
      {"the second card's RF serial", "FROM cfg WHERE codigo = 1 FOR UPDATE", 2},
      {"the first card's log rows", "insert into log", 1},
      {"the second card's log rows", "insert into log", 2},
      {"the stay", "insert into checkin", 1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Programa p;
    ASSERT_TRUE(p.pms.Pide(QStringLiteral("KR|RN101|K#1|GA240510|GD240512|KO11|G#1|"), 1).value(0).startsWith(
        u"KA|ASOK|CT0000 "));
    FijaObservadorSentencias([&p, &c, vistas = 0](const QString& sql, const QVariantList&) mutable {
      if (!OperacionTarjetaEnCurso() || !sql.contains(QLatin1String(c.sentencia))) return;
      if (++vistas == c.vez) p.proxy->Detiene();
    });
    p.pms.Envia(QStringLiteral("KR|RN105|K#2|KTN|GA240510|GD240512|G#2|"));
    EXPECT_TRUE(p.pms.EsperaRegistros(3, 10000)) << p.pms.Cuerpos().join(u'\n').toStdString();
    const QStringList cuerpos = p.pms.Cuerpos();
    EXPECT_TRUE(cuerpos.value(1).startsWith(u"KA|ASUR|CT0027 Lost connection to database"))
        << cuerpos.value(1).toStdString();
    EXPECT_TRUE(cuerpos.value(2).startsWith(u"LE|DA")) << cuerpos.value(2).toStdString();
    EXPECT_EQ(p.codigos, std::vector<int>{CodigoSalida::SinBaseDatos});
    EXPECT_EQ(p.LineasDelServidor().size(), 1) << p.LineasError().join(u'\n').toStdString();
    EXPECT_TRUE(p.LineasInternas().isEmpty()) << p.LineasInternas().join(u'\n').toStdString();
  }
}

// The server lost at the stay's COMMIT: nobody can tell whether the stay went in, so the
// answer says the cards made may not be recorded, never that they are not.
TEST(BaseDatosPerdida, AStayLostAtItsCommitMayBeRecorded) {
  SALTA_SIN_MARIADB();
  Programa p;
  ASSERT_TRUE(p.pms.Pide(QStringLiteral("KR|RN101|K#1|GA240510|GD240512|KO11|G#1|"), 1).value(0).startsWith(
      u"KA|ASOK|CT0000 "));
  FijaObservadorSentencias([&p, estancia = false](const QString& sql, const QVariantList&) mutable {
    if (!OperacionTarjetaEnCurso()) return;
    if (sql.contains(QLatin1String("insert into checkin"))) estancia = true;
    if (estancia && sql == QLatin1String("COMMIT")) {
      estancia = false;
      p.proxy->Detiene();
    }
  });
  p.pms.Envia(QStringLiteral("KR|RN105|K#2|KTN|GA240510|GD240512|G#2|"));
  EXPECT_TRUE(p.pms.EsperaRegistros(3, 10000)) << p.pms.Cuerpos().join(u'\n').toStdString();
  const QStringList cuerpos = p.pms.Cuerpos();
  EXPECT_TRUE(cuerpos.value(1).startsWith(
      QStringLiteral("KA|ASUR|CT0027 Lost connection to database: 2 cards made and may not be recorded: the lock "
                     "database on MariaDB at 127.0.0.1:%1 cannot be reached|")
          .arg(p.proxy->Puerto())))
      << cuerpos.value(1).toStdString();
  EXPECT_TRUE(cuerpos.value(2).startsWith(u"LE|DA")) << cuerpos.value(2).toStdString();
}

// What a lost server is called in the answer after the cards made: the place the
// settings give, the relay's port.
QString ServidorPerdido(const Programa& p) {
  return QStringLiteral("the lock database on MariaDB at 127.0.0.1:%1 cannot be reached").arg(p.proxy->Puerto());
}

// A statement of the request's n-th one holding this text, from inside the card operation.
std::function<bool(const QString&)> Vez(const char* texto, int vez) {
  return [texto, vez, vistas = 0](const QString& sql) mutable {
    return OperacionTarjetaEnCurso() && sql.contains(QLatin1String(texto)) && ++vistas == vez;
  };
}

// The connections cut under one statement of a K#2's second card (a KR that keeps the room's
// sequence: nothing is written after a card not made), both sides reset, and the program
// free to connect again at once: whatever the reconnection does afterwards, the
// request lost the server on the way and is answered as a lost connection, with the cards
// made in words. The program goes on, and its next request makes its card.
TEST(BaseDatosPerdida, ACutUnderTheSecondCardIsALostConnectionWhateverTheReconnectionDoes) {
  SALTA_SIN_MARIADB();
  const char* sinSegunda = "1 of 2 cards made; card 2 not written: %1; no stay recorded for the 1 made";
  struct Caso {
    const char* nombre;
    const char* sentencia;
    int vez;
    const char* palabras;  // %1: the server lost
  } casos[] = {
      {"the start of its serial's transaction", "START TRANSACTION", 2, sinSegunda},
      {"its serial", "FOR UPDATE", 2, sinSegunda},
      {"the commit of its serial", "COMMIT", 2, sinSegunda},
      {"its log rows", "insert into log", 2, "2 cards made, the operation-log rows of card 2 may not be recorded: %1"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Programa p;
    ASSERT_TRUE(p.pms.Pide(QStringLiteral("KR|RN101|K#1|GA240510|GD240512|KO11|G#1|"), 1).value(0).startsWith(
        u"KA|ASOK|CT0000 "));
    FijaObservadorSentencias([&p, corta = Vez(c.sentencia, c.vez)](const QString& sql, const QVariantList&) mutable {
      if (corta(sql)) p.proxy->CortaConexiones();
    });
    const QString ka = p.pms.Pide(QStringLiteral("KR|RN101|K#2|GA240510|GD240512|G#2|"), 1).value(0);
    EXPECT_TRUE(ka.startsWith(QStringLiteral("KA|ASUR|CT0027 Lost connection to database: ") +
                              QString::fromLatin1(c.palabras).arg(ServidorPerdido(p)) + u'|'))
        << ka.toStdString();
    FijaObservadorSentencias({});
    EXPECT_TRUE(p.codigos.empty());
    const QString siguiente = p.pms.Pide(QStringLiteral("KR|RN102|K#1|GA240510|GD240512|G#3|"), 1).value(0);
    EXPECT_TRUE(siguiente.startsWith(u"KA|ASOK|CT0000 ")) << siguiente.toStdString();
  }
}

// The server does what the first card's log insert asked and its reply is lost with the line:
// the card's rows may be in, so the answer says it may not be recorded (never that it is
// not), and the rows are not sent again, which would count the card twice. With the line
// back at once the request goes on; with the server gone for good, the program ends after it.
TEST(BaseDatosPerdida, ALogRowWhoseReplyIsLostMayBeRecorded) {
  SALTA_SIN_MARIADB();
  struct Caso {
    const char* nombre;
    bool detiene;
    const char* palabras;  // %1: the server lost
    int filas;             // guest rows in the log afterwards
  } casos[] = {
      {"the line back at once", false,
       "2 cards made, the operation-log rows of card 1 may not be recorded: %1|", 3},
      {"the server gone", true, "1 of 2 cards made; card 2 not made: the program is ending; the 1 made may not be "
       "recorded: %1|", 2},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Programa p;
    ASSERT_TRUE(p.pms.Pide(QStringLiteral("KR|RN101|K#1|GA240510|GD240512|KO11|G#1|"), 1).value(0).startsWith(
        u"KA|ASOK|CT0000 "));
    FijaObservadorSentencias([&p, &c, pierde = Vez("insert into log", 1)](const QString& sql,
                                                                           const QVariantList&) mutable {
      if (pierde(sql)) p.proxy->PierdeRespuesta(c.detiene);
    });
    // The program that lost its server for good says LE after the answer, and ends.
    const QStringList respuestas =
        p.pms.Pide(QStringLiteral("KR|RN101|K#2|KTN|GA240510|GD240512|G#2|"), c.detiene ? 2 : 1);
    const QString ka = respuestas.value(0);
    EXPECT_TRUE(ka.startsWith(QStringLiteral("KA|ASUR|CT0027 Lost connection to database: ") +
                              QString::fromLatin1(c.palabras).arg(ServidorPerdido(p))))
        << ka.toStdString();
    BaseMariaDBPrueba& base = *p.sitio.bd.mariadb;
    EXPECT_EQ(base.Valor(QStringLiteral("select count(*) from `%1`.log where tipo = 'G'").arg(base.Nombre())).toInt(),
              c.filas);
    EXPECT_EQ(p.codigos.empty(), !c.detiene);
    if (c.detiene) {
      EXPECT_TRUE(respuestas.value(1).startsWith(u"LE|DA")) << respuestas.value(1).toStdString();
    }
  }
}

// The stay's transaction lost with the server after it raised the room's sequence (a new card
// for a room that counts minutes): the rollback undid the sequence with the stay, and nothing
// could write it again, so each card's line names both missing; the room keeps its sequence.
TEST(BaseDatosPerdida, AStayLostAfterItsSequenceNamesTheSequenceMissingToo) {
  SALTA_SIN_MARIADB();
  struct Caso {
    const char* nombre;
    const char* sentencia;
    int vez;
    const char* como;
  } casos[] = {
      {"at the stay's row", "insert into checkin", 1, "made and not recorded"},
      {"at its nights", "insert into reservas", 1, "made and not recorded"},
      {"at its commit", "COMMIT", 3, "made and may not be recorded"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Programa p;
    p.sitio.bd.sitio.PonMarca(QStringLiteral("debug.txt"));
    BaseMariaDBPrueba& base = *p.sitio.bd.mariadb;
    const QString secuencia =
        QStringLiteral("select secuencia from `%1`.habitacion where numhab = '0101'").arg(base.Nombre());
    const QVariant antes = base.Valor(secuencia);
    FijaObservadorSentencias([&p, detiene = Vez(c.sentencia, c.vez)](const QString& sql, const QVariantList&) mutable {
      if (detiene(sql)) p.proxy->Detiene();
    });
    const QStringList respuestas = p.pms.Pide(QStringLiteral("KR|RN101|K#2|KTN|GA240510|GD240512|G#2|"), 2);
    EXPECT_TRUE(respuestas.value(0).startsWith(u"KA|ASUR|CT0027 Lost connection to database: 2 cards made"))
        << respuestas.value(0).toStdString();
    EXPECT_TRUE(respuestas.value(1).startsWith(u"LE|DA")) << respuestas.value(1).toStdString();
    EXPECT_EQ(base.Valor(secuencia), antes);
    const QString log = QString::fromLatin1(p.sitio.bd.sitio.Lee(QFileInfo(FicheroLog()).fileName()));
    for (int n = 1; n <= 2; ++n)
      EXPECT_TRUE(log.contains(QStringLiteral("Card %1 of 2 %2 (the stay and the room's sequence): room 0101")
                                   .arg(n)
                                   .arg(QLatin1String(c.como))))
          << log.toStdString();
  }
}

// The connections cut at the nights of a K#3's stay (one statement writes them all), both
// sides reset and the program free to connect again at once: the server undid the stay's
// transaction with its connection, so nothing of the transaction may run on the connection
// that replaces it (a COMMIT there would call the stay written). The answer says what a cut
// at the stay's own row says (the stay in doubt only when its COMMIT went out on the cut
// line), the error log names the server and each card, and the server keeps the three
// cards' rows and no stay.
TEST(BaseDatosPerdida, AStayCutAtANightIsNotRecordedWhateverTheReconnectionDoes) {
  SALTA_SIN_MARIADB();
  // The statement that writes the nights (n = 1), or (n = 2) the statement after it.
  const auto noches = [](int n) {
    return [n, vistas = 0](const QString& sql) mutable {
      if (!OperacionTarjetaEnCurso()) return false;
      if (vistas == 1) return ++vistas == n;
      return sql.contains(QLatin1String("insert into reservas")) && ++vistas == n;
    };
  };
  struct Caso {
    const char* nombre;
    std::function<bool(const QString&)> donde;  // the statement the cut comes at
    bool pierdeRespuesta;  // the statement reaches the server and its reply is lost
    const char* como;      // what the answer and the cards' lines say of the stay
  } casos[] = {
      {"at the stay's row", Vez("insert into checkin", 1), false, "not recorded"},
      {"before the nights", noches(1), false, "not recorded"},
      {"the nights' reply lost", noches(1), true, "not recorded"},
      // The COMMIT goes out on the cut line: nobody can tell whether it arrived.
      {"after the nights", noches(2), false, "may not be recorded"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Programa p;
    BaseMariaDBPrueba& base = *p.sitio.bd.mariadb;
    const auto valor = [&](const char* sql) {
      return base.Valor(QString::fromLatin1(sql).arg(base.Nombre())).toLongLong();
    };
    const qlonglong rf = valor("select contadorrf from `%1`.cfg where codigo = 1");
    FijaObservadorSentencias([&p, &c, corta = c.donde](const QString& sql, const QVariantList&) mutable {
      if (!corta(sql)) return;
      if (c.pierdeRespuesta)
        p.proxy->PierdeRespuesta(false);
      else
        p.proxy->CortaConexiones();
    });
    const QString ka = p.pms.Pide(QStringLiteral("KR|RN101|K#3|KTN|GA240510|GD240513|G#2|"), 1).value(0);
    FijaObservadorSentencias({});
    const QString como = QLatin1String(c.como);
    const QString dicho = como == u"not recorded" ? QStringLiteral("3 cards made, the stay not recorded: ")
                                                  : QStringLiteral("3 cards made and may not be recorded: ");
    EXPECT_TRUE(ka.startsWith(QStringLiteral("KA|ASUR|CT0027 Lost connection to database: ") + dicho +
                              ServidorPerdido(p) + u'|'))
        << ka.toStdString();
    EXPECT_EQ(valor("select count(*) from `%1`.checkin"), 0);
    EXPECT_EQ(valor("select count(*) from `%1`.reservas"), 0);
    EXPECT_EQ(valor("select count(*) from `%1`.log where tipo = 'G'"), 3);
    EXPECT_EQ(valor("select contadorrf from `%1`.cfg where codigo = 1"), rf + 3);
    const QString log = p.LineasError().join(u'\n');
    EXPECT_FALSE(p.LineasDelServidor().isEmpty()) << log.toStdString();
    for (int n = 1; n <= 3; ++n) {
      EXPECT_TRUE(log.contains(QStringLiteral("Card %1 of 3 made and %2 (the stay): room 0101").arg(n).arg(como)))
          << log.toStdString();
    }
    // The cards' new sequence went in on its own once the stay failed.
    EXPECT_EQ(base.Valor(QStringLiteral("select secuencia from `%1`.habitacion where numhab = '0101'").arg(base.Nombre()))
                  .toString(),
              CamposTarjeta[9]);
    EXPECT_TRUE(p.LineasInternas().isEmpty()) << p.LineasInternas().join(u'\n').toStdString();
    EXPECT_TRUE(p.codigos.empty());
  }
}

}  // namespace
