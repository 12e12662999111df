// End-to-end: the real Kestrel offscreen in a temporary folder, a PMS test client, and
// scripted workstations on 127.0.0.2 and 127.0.0.3 sharing the workstation port.

#include "platform/Espera.h"
#include "proxy/CifradoKestrel.h"
#include "tests/proxy/KestrelReal.h"
#include "tests/support/ImprimeQt.h"
#include "tests/support/ProgramaIFC.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Anchored at the end only, so a record's opening is checked apart with startsWith while this
// checks that it closes with a date and a time of six digits each.
const QRegularExpression kFechaHora(QStringLiteral("DA\\d{6}\\|TI\\d{6}\\|$"));

// The settings are written before the program starts, so each row runs a copy of its own, otro,
// and not the fixture's kestrel.
TEST_F(KestrelReal, HandshakeIsAnsweredLocallyWithTheFieldListsOfTheSettings) {
  struct Fila {
    const char* nombre;
    const char* extra;
    const char* lrKR;
    const char* lrKA;
  };
  // The rows differ by one field code in two of the lists: KR_P2 puts $2 after WS in the KR list,
  // and KA_P2 does the same in the KA list. The values "S" and "s" both switch it on. The KD list
  // is the same in both rows.
  const Fila filas[] = {
      {"without $2", "", "LR|RIKR|FLK#KCKTRNWSDTG#GAGDGGKOA0DATI|", "LR|RIKA|FLASCTKCWSG#DATI|"},
      {"KR_P2 and KA_P2 on", "<KR_P2 value=\"S\"/><KA_P2 value=\"s\"/>", "LR|RIKR|FLK#KCKTRNWS$2DTG#GAGDGGKOA0DATI|",
       "LR|RIKA|FLASCTKCWS$2G#DATI|"},
  };
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.nombre);
    ProgramaKestrel otro;
    ASSERT_TRUE(otro.Prepara());
    otro.EscribeConfig(Config(QString::fromLatin1(f.extra)));
    ASSERT_TRUE(otro.Arranca());
    // Connecting before this line is logged could find nobody on the port.
    ASSERT_TRUE(otro.EsperaEnLog(QStringLiteral("Server: Server listening at")));
    ClientePMS c;
    ASSERT_TRUE(c.Conecta(puertoPMS));
    // One LS brings the whole opening of the link: LD, the three LR in the order KR, KD, KA, and
    // then LA. The checks go by index, so a change of order fails too.
    const QStringList enlace = c.Pide(QStringLiteral("LS|DA240315|TI093000|"), 5);
    ASSERT_EQ(enlace.size(), 5);
    EXPECT_TRUE(enlace[0].startsWith(u"LD|IFDL|V#5.8.0.2 (17.01.25 10:45)|DA")) << enlace[0].toStdString();
    EXPECT_TRUE(kFechaHora.match(enlace[0]).hasMatch());
    EXPECT_EQ(enlace[1], QString::fromLatin1(f.lrKR));
    EXPECT_EQ(enlace[2], QStringLiteral("LR|RIKD|FLKCRNWSG#DATI|"));
    EXPECT_EQ(enlace[3], QString::fromLatin1(f.lrKA));
    EXPECT_TRUE(enlace[4].startsWith(u"LA|DA"));
    // The PMS's answer to the proxy's LA is swallowed; the next LA is echoed.
    c.Envia(QStringLiteral("LA|DA240315|TI093001|"));
    EXPECT_TRUE(NadaMas(c));
    const QStringList la = c.Pide(QStringLiteral("LA|DA240315|TI093002|"), 1);
    ASSERT_EQ(la.size(), 1);
    EXPECT_TRUE(la[0].startsWith(u"LA|DA"));
    // LE is answered with LE and the link stays: a KD after it is still answered.
    const QStringList le = c.Pide(QStringLiteral("LE|DA240315|TI093003|"), 1);
    ASSERT_EQ(le.size(), 1);
    EXPECT_TRUE(le[0].startsWith(u"LE|DA"));
    // The answer gives back KC, WS and G# but not the room: RN101 is in the KD and not in the KA.
    const QStringList kd = c.Pide(QStringLiteral("KD|RN101|KC5|WS127.0.0.2|G#7|"), 1);
    ASSERT_EQ(kd.size(), 1);
    EXPECT_TRUE(kd[0].startsWith(u"KA|ASOK|CTSuccess|KC5|WS127.0.0.2|G#7|DA")) << kd[0].toStdString();
    // A KD without WS and G# still gets both fields in its answer, with nothing after their codes.
    const QStringList sinGN = c.Pide(QStringLiteral("KD|KC6|"), 1);
    ASSERT_EQ(sinGN.size(), 1);
    EXPECT_TRUE(sinGN[0].startsWith(u"KA|ASOK|CTSuccess|KC6|WS|G#|DA")) << sinGN[0].toStdString();
    // The next row's copy listens on the same puertoPMS, so this one has to be gone first.
    EXPECT_EQ(otro.Termina(), 0);
  }
}

// Two workstations share one port and differ only in address and name, so a request routed wrongly
// shows twice: in the name inside the answer and in a connection on the workstation that should
// have none.
TEST_F(KestrelReal, RequestsReachTheRightWorkstationAndTheAnswerComesBackByteForByte) {
  struct Fila {
    const char* nombre;
    const char* ajustes;
    const char* cuerpo;
    bool aB;  // 127.0.0.3 rather than 127.0.0.2
  };
  const Fila filas[] = {
      {"KR by KC through the table", "<wskc wskc=\"KC\"/><kclist><kc kc=\"7\" ws=\"127.0.0.3\"/></kclist>",
       "KR|RN101|KC7|K#1|WS127.0.0.2|G#75|", true},
      {"KR by KC not in the table takes WS", "<wskc wskc=\"kc\"/><kclist><kc kc=\"7\" ws=\"127.0.0.3\"/></kclist>",
       "KR|RN101|KC9|WS127.0.0.2|", false},
      {"KR by WS ignores the table", "<kclist><kc kc=\"7\" ws=\"127.0.0.3\"/></kclist>", "KR|RN101|KC7|WS127.0.0.2|",
       false},
      {"ZRLH by its last field", "", "ZRLH|1||||||127.0.0.3|", true},
      {"ZRLT by its last field", "", "ZRLT|1|127.0.0.2|", false},
      {"ZRHU by its last field without a default", "", "ZRHU|101|20240315|1400|127.0.0.3|", true},
      {"ZRHU to the default workstation", "<wsdefault wsdefault=\"127.0.0.2\"/>", "ZRHU|101|20240315|1400|127.0.0.3|",
       false},
  };
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.nombre);
    ProgramaKestrel otro;
    ASSERT_TRUE(otro.Prepara());
    otro.EscribeConfig(Config(QString::fromLatin1(f.ajustes)));
    PuestoKestrel a(QStringLiteral("puestoA"), kA), b(QStringLiteral("puestoB"), kB);
    // Both listen before the proxy starts, so a failed connection cannot be put down to a
    // workstation that was late.
    ASSERT_TRUE(a.Escucha(puertoGrb));
    ASSERT_TRUE(b.Escucha(puertoGrb));
    ASSERT_TRUE(otro.Arranca());
    ASSERT_TRUE(otro.EsperaEnLog(QStringLiteral("Server: Server listening at")));
    ClientePMS c;
    ASSERT_TRUE(c.Conecta(puertoPMS));
    const QByteArray cuerpo(f.cuerpo);
    const QStringList r = c.Pide(QString::fromLatin1(cuerpo), 1);
    PuestoKestrel& destino = f.aB ? b : a;
    PuestoKestrel& otroPuesto = f.aB ? a : b;
    ASSERT_EQ(r.size(), 1);
    // RespuestaA gives the answer with its frame, while Pide gives bodies without one; mid(1)
    // drops the STX and chopped(1) the ETX before the bytes are compared.
    EXPECT_EQ(r[0].toLatin1(), destino.RespuestaA(cuerpo).mid(1).chopped(1));
    ASSERT_EQ(destino.Conexiones().size(), 1u);
    // The request too must arrive unchanged: the same body between one STX and one ETX, with
    // nothing added or reordered.
    EXPECT_EQ(destino.Conexiones()[0]->recibido, '\x02' + cuerpo + '\x03');
    // The proxy's close may be seen a little after the PMS has its answer, so it is waited for and
    // not read once.
    EXPECT_TRUE(EsperaHasta([&] { return destino.Conexiones()[0]->cerradaPorProxy; }, 2000));
    EXPECT_TRUE(otroPuesto.Conexiones().empty());
    // A second request opens a connection of its own.
    ASSERT_EQ(c.Pide(QString::fromLatin1(cuerpo), 1).size(), 1);
    EXPECT_EQ(destino.Conexiones().size(), 2u);
    EXPECT_EQ(otro.Termina(), 0);
  }
}

// A KR that cannot be served is answered with a KA|ASRY that says why, and the ZRHU and ZRH3 with
// ZRRE|30|. One proxy serves all the rows, so a refusal must also leave it fit to answer the next
// request.
TEST_F(KestrelReal, RefusalsAndUnreachableWorkstationsAreAnsweredAtOnce) {
  Arranca();
  // Listens on the address the ZRH3 row names, to show that the row does not go there: it must end
  // with no connection at all.
  PuestoKestrel a(QStringLiteral("puestoA"), kA);
  ASSERT_TRUE(a.Escucha(puertoGrb));
  auto c = Conecta();
  struct Fila {
    const char* nombre;
    const char* cuerpo;
    const char* inicio;  // of the answer; a KA ends with the date and time
  };
  // The KC comes back only if the request had one: the first row's answer has none, the second's
  // has KC7. With no workstation to name, WS holds Kestrel.
  const Fila filas[] = {
      {"KR without WS or KC", "KR|RN101|K#1|", "KA|ASRY|CTThere is not WS key|WSKestrel|DA"},
      {"KR with a KC and no KC table", "KR|RN101|KC7|", "KA|ASRY|CTThere is not WS key|KC7|WSKestrel|DA"},
      {"KR to a workstation that is not there", "KR|RN101|KC1|WS127.0.0.4|", "KA|ASRY|CTNo connection|KC1|WS127.0.0.4|DA"},
      {"ZRHU to a workstation that is not there", "ZRHU|101|127.0.0.4|", "ZRRE|30|127.0.0.4|"},
      {"ZRH3 goes to this machine, where nothing listens", "ZRH3|1|127.0.0.2|", "ZRRE|30|"},
      {"KR to a name that does not resolve", "KR|KC1|WSno-such-host.invalid|", "KA|ASRY|CTNo connection|KC1|WSno-such-host.invalid|DA"},
  };
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.nombre);
    QElapsedTimer reloj;
    reloj.start();
    // The wait is twice the time allowed below, so an answer that is merely slow fails on its time
    // and not as a missing record.
    const QStringList r = c->Pide(QString::fromLatin1(f.cuerpo), 1, 5000);
    ASSERT_EQ(r.size(), 1);
    EXPECT_TRUE(r[0].startsWith(QString::fromLatin1(f.inicio))) << r[0].toStdString();
    EXPECT_LT(reloj.elapsed(), 2500);
  }
  EXPECT_TRUE(a.Conexiones().empty());
  // The failed connect is followed by a ping, logged only (answered, unanswered or skipped).
  EXPECT_TRUE(kestrel.EsperaEnLog(QStringLiteral("PING 127.0.0.4: ")));
  EXPECT_TRUE(kestrel.Log().contains(QStringLiteral("Address unresolved WS=no-such-host.invalid")));
}

TEST_F(KestrelReal, AnswersGoBackInTheOrderTheWorkstationsFinishAtLeast100msApart) {
  Arranca();
  PuestoKestrel a(QStringLiteral("lento"), kA), b(QStringLiteral("rapido"), kB);
  // The request sent first goes to the slow workstation. If the proxy served one request at a
  // time, KC1 would be answered first; rapido coming first shows that the two run side by side.
  a.FijaRetardo(1500);
  ASSERT_TRUE(a.Escucha(puertoGrb));
  ASSERT_TRUE(b.Escucha(puertoGrb));
  auto c = Conecta();
  c->Envia(QStringLiteral("KR|KC1|WS127.0.0.2|"));
  c->Envia(QStringLiteral("KR|KC2|WS127.0.0.3|"));
  ASSERT_TRUE(c->EsperaRegistros(2, 5000));
  EXPECT_TRUE(c->Cuerpos()[0].startsWith(u"KA|ASOK|CTrapido|"));
  EXPECT_TRUE(c->Cuerpos()[1].startsWith(u"KA|ASOK|CTlento|"));

  // Six requests 60 ms apart to a workstation that answers each after a second: their
  // answers leave the proxy one at a time, spaced by its pause of 100 ms.
  const auto antes = static_cast<int>(c->Recibidos().size());
  a.FijaRetardo(1000);
  for (int i = 0; i < 6; ++i) {
    c->Envia(QStringLiteral("KR|KC%1|WS127.0.0.2|").arg(i));
    EsperaConEventos(60);
  }
  ASSERT_TRUE(c->EsperaRegistros(antes + 6, 5000));
  // Measured over the whole run: a late read here shortens one gap and lengthens the next.
  EXPECT_GE(c->Recibidos()[antes + 5].milisegundos - c->Recibidos()[antes].milisegundos, 5 * 100 - 60);
}

TEST_F(KestrelReal, ANewPMSConnectionEndsTheOldOneWithLE) {
  Arranca();
  auto primero = Conecta();
  // An answered KD proves that the first link is served before the second arrives, and it fixes
  // the count: the LE is then the first client's second record.
  ASSERT_EQ(primero->Pide(QStringLiteral("KD|KC1|"), 1).size(), 1);
  ClientePMS segundo;
  ASSERT_TRUE(segundo.Conecta(puertoPMS));
  ASSERT_TRUE(primero->EsperaRegistros(2, 5000));
  EXPECT_TRUE(primero->Cuerpos()[1].startsWith(u"LE|DA"));
  EXPECT_TRUE(primero->EsperaCierre(5000));
  // The takeover must leave the new link working, not only end the old one.
  const QStringList kd = segundo.Pide(QStringLiteral("KD|KC2|"), 1);
  ASSERT_EQ(kd.size(), 1);
  EXPECT_TRUE(kd[0].startsWith(u"KA|ASOK|CTSuccess|KC2|"));
  EXPECT_TRUE(kestrel.Log().contains(QStringLiteral("Server: Is busy")));
}

TEST_F(KestrelReal, DailyLogFileAndAnOrderlyEndOnSIGTERMWithARequestPending) {
  Arranca();
  // Takes the request and never answers, so the forwarding is still waiting when the signal comes.
  PuestoKestrel mudo(QStringLiteral("mudo"), kA, PuestoKestrel::Modo::Silencio);
  ASSERT_TRUE(mudo.Escucha(puertoGrb));
  auto c = Conecta();
  c->Envia(QStringLiteral("KR|RN101|KC1|WS127.0.0.2|"));
  // The signal must find the request at the workstation, not on its way there, so the wait is for
  // received bytes and not only for a connection. The first condition also guards the index into
  // an empty list.
  ASSERT_TRUE(EsperaHasta([&] { return !mudo.Conexiones().empty() && !mudo.Conexiones()[0]->recibido.isEmpty(); }, 5000));
  QElapsedTimer reloj;
  reloj.start();
  EXPECT_EQ(kestrel.Termina(8000), 0);
  // The forwarding thread was waiting for the silent workstation; it did not hold the exit.
  EXPECT_LT(reloj.elapsed(), 5000);
  const QString log = kestrel.Log();
  // The first and last lines are the file's start and end marks, and the first has no
  // milliseconds. The lines between them carry milliseconds and a tag of five characters, such as
  // SrvOk or Grb<<. At least three lines are asked for, so that the loop below has one to check.
  const QStringList lineas = log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_GE(lineas.size(), 3);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d \\*INI\\* : -{39} $"))
                  .match(lineas.first())
                  .hasMatch())
      << lineas.first().toStdString();
  EXPECT_TRUE(lineas.last().contains(QStringLiteral(" *FIN* : "))) << lineas.last().toStdString();
  const QRegularExpression linea(QStringLiteral("^\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} .{5} : "));
  for (int i = 1; i + 1 < lineas.size(); ++i) EXPECT_TRUE(linea.match(lineas[i]).hasMatch()) << lineas[i].toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("SrvOk : Server: Started")));
  EXPECT_TRUE(log.contains(QStringLiteral("Srv>> : SrvCli: (")));
  EXPECT_TRUE(log.contains(QStringLiteral("GrbOk : GB_000: Connected")));
  EXPECT_TRUE(log.contains(QStringLiteral("Grb<< : GB_000: (")));
  // The summary is logged before the file opens: the screen only.
  EXPECT_FALSE(log.contains(QStringLiteral("Version: ")));
}

TEST_F(KestrelReal, TheDailyLogIsOwnerOnlyAndKeepsTrack2OutOfEveryRecord) {
  Arranca();
  PuestoKestrel a(QStringLiteral("puestoA"), kA);
  ASSERT_TRUE(a.Escucha(puertoGrb));
  auto c = Conecta();
  // A good request, one without STX (dropped, but logged as it came) and one with a stray
  // ETX after the room (its room part is refused: it names no workstation).
  c->EnviaBytes("\x02KR|RN101|KC1|$2;4111=99?|WS127.0.0.2|\x03"
                "KR|RN102|KC2|$2;4222=88?|WS127.0.0.2|\x03"
                "\x02KR|RN103\x03|$2;4333=77?|KC3|WS127.0.0.2|\x03");
  // Two answers for three requests: the KA of the first and the refusal of the third. The one
  // without STX gets none, so waiting for three would run out.
  ASSERT_TRUE(c->EsperaRegistros(2, 5000));
  ASSERT_TRUE(kestrel.EsperaEnLog(QStringLiteral("Sucessful and notify")));
  ASSERT_EQ(a.Conexiones().size(), 1u);
  // The track is kept from the log only; the workstation must still get it whole.
  EXPECT_TRUE(a.Conexiones()[0]->recibido.contains("$2;4111=99?"));
  // The log is read after the exit, so the lines written while stopping are searched for the
  // tracks too.
  EXPECT_EQ(kestrel.Termina(), 0);
  const QString log = kestrel.Log();
  // The tracks' digits with what follows them: a port or a process number may hold "4333".
  for (const char* pista : {"4111=", "4222=", "4333="}) EXPECT_FALSE(log.contains(QString::fromLatin1(pista))) << pista;
  // The mask replaces the value up to the next bar and leaves the rest of the record readable.
  EXPECT_TRUE(log.contains(QStringLiteral("KR|RN102|KC2|$2****|"))) << log.toStdString();
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(kestrel.RutaLog()).constData(), &st), 0);
  // The mask 0777 drops the file type bits that stat returns with the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(KestrelReal, HelpAndVersionStartNothingAndASecondCopyOnTheSameSettingsSaysWhyItEnds) {
  kestrel.EscribeConfig(Config(QString()));
  const struct {
    const char* opcion;
    const char* salida;
  } opciones[] = {{"--help", "usage: Kestrel"}, {"--version", "Kestrel 5.8.0.2 (17.01.25 10:45)\n"}};
  for (const auto& o : opciones) {
    SCOPED_TRACE(o.opcion);
    const Salida s = Ejecuta(kestrel, {QString::fromLatin1(o.opcion)});
    EXPECT_EQ(s.codigo, 0);
    EXPECT_TRUE(s.err.isEmpty()) << s.err.toStdString();
    EXPECT_TRUE(s.out.startsWith(QString::fromLatin1(o.salida))) << s.out.toStdString();
  }
  // Nothing started: no daily log, nobody listening on the PMS port.
  EXPECT_TRUE(QDir(kestrel.CarpetaLog()).isEmpty(QDir::Files));
  // Listening here succeeds only if no one else holds the port. It has to be closed again before
  // the proxy starts, which needs the same port.
  QTcpServer puerto;
  EXPECT_TRUE(puerto.listen(QHostAddress::AnyIPv4, puertoPMS));
  puerto.close();

  Arranca();
  // No argument and ./Kestrel.xml lead to the same file. Both must be refused with the same full
  // path and the process number of the copy that runs, so another spelling of the path does not
  // start a second one.
  for (const QStringList& argumentos : {QStringList{}, QStringList{QStringLiteral("./Kestrel.xml")}}) {
    const Salida s = Ejecuta(kestrel, argumentos);
    EXPECT_EQ(s.codigo, 3);
    EXPECT_TRUE(s.out.isEmpty()) << s.out.toStdString();
    EXPECT_TRUE(s.err.contains(QStringLiteral("another copy already runs on the settings ") + kestrel.Carpeta() +
                               QStringLiteral("/Kestrel.xml (process %1)").arg(kestrel.Pid())))
        << s.err.toStdString();
  }
  // The first copy goes on.
  auto c = Conecta();
  EXPECT_EQ(c->Pide(QStringLiteral("KD|KC1|"), 1).size(), 1);
}

// Two chores in turn: /CONFIG writes a file of default settings, then /kestrel rewrites a file
// that has its FTP values in plain text with those values enciphered.
TEST_F(KestrelReal, CommandLineChoresWriteTheSettingsFileOwnerOnly) {
  ASSERT_EQ(kestrel.Ejecuta({QStringLiteral("/CONFIG")}), 0);
  const QString ruta = kestrel.Carpeta() + QStringLiteral("/Kestrel.xml");
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(ruta).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const QString escrito = QString::fromUtf8(kestrel.Lee(QStringLiteral("Kestrel.xml")));
  for (const char* parte :
       {"<Version version=\"1\"/>", "<PrtSrv server=\"\" port=\"5070\"/>", "<PrtGrb port=\"5071\"/>",
        "<NivDbg Scr=\"9\" Fch=\"9\"/>", "<Autostart value=\"N\"/>", "<HidxClo value=\"N\"/>",
        "<FTP server=\"\" user=\"\" pass=\"\"/>", "<KR_P2 value=\"N\"/>", "<wskc wskc=\"ws\"/>",
        "<kc kc=\"\" ws=\"\"/>"})
    EXPECT_TRUE(escrito.contains(QString::fromLatin1(parte))) << parte;
  EXPECT_FALSE(escrito.startsWith(u"<?xml"));

  // The password holds an XML entity on purpose: s3cret&amp;x must decipher to s3cret&x, which
  // shows that the value is read as XML before it is enciphered.
  kestrel.EscribeConfig(QStringLiteral("<FTP server=\"ftp.example.net\" user=\"hotel\" pass=\"s3cret&amp;x\"/>"
                                       "<PrtGrb port=\"6001\"/>"));
  ASSERT_EQ(kestrel.Ejecuta({QStringLiteral("/kestrel")}), 0);
  const QString cifrado = QString::fromUtf8(kestrel.Lee(QStringLiteral("Kestrel.xml")));
  EXPECT_FALSE(cifrado.contains(QStringLiteral("s3cret")));
  EXPECT_FALSE(cifrado.contains(QStringLiteral("hotel")));
  // Settings other than the FTP ones must come through the rewrite as they were.
  EXPECT_TRUE(cifrado.contains(QStringLiteral("<PrtGrb port=\"6001\"/>")));
  const QRegularExpression ftp(QStringLiteral("<FTP server=\"([^\"]*)\" user=\"([^\"]*)\" pass=\"([^\"]*)\"/>"));
  const auto m = ftp.match(cifrado);
  ASSERT_TRUE(m.hasMatch());
  // The default keys (the copied program's secrets.xml holds them).
  QByteArray servidor, usuario, password;
  // The server, the user and the password each have a key of their own, so a value enciphered with
  // another's key would not give back its text here.
  DecryptText(m.captured(1).toLatin1(), "qTw7vN2,hpRe5sXb9yUc3mK", servidor);
  DecryptText(m.captured(2).toLatin1(), "5&4(2aWqPzeXtrBn", usuario);
  DecryptText(m.captured(3).toLatin1(), "xy82&=,.6pQrTbnv3kLwZfh", password);
  EXPECT_EQ(servidor, "ftp.example.net");
  EXPECT_EQ(usuario, "hotel");
  EXPECT_EQ(password, "s3cret&x");
  // Looked at again because the file has been rewritten since the first check.
  ASSERT_EQ(::stat(QFile::encodeName(ruta).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(KestrelReal, ClientModeReconnectsAtOnceAfterADropAndSixSecondsAfterARefusal) {
  // A server name in the settings turns the roles round: the proxy connects to the PMS, and the
  // test has to listen.
  kestrel.EscribeConfig(Config(QString()).replace(QStringLiteral("server=\"\""), QStringLiteral("server=\"127.0.0.1\"")));
  ASSERT_TRUE(kestrel.Arranca());
  // Nothing listens yet: the first attempt is refused, the next comes about 6 s later.
  ASSERT_TRUE(kestrel.EsperaEnLog(QStringLiteral("SrvCli: connection error 111 (Contador = 60)"), 10000));
  QElapsedTimer reloj;
  reloj.start();
  QTcpServer pms;
  ASSERT_TRUE(pms.listen(QHostAddress::LocalHost, puertoPMS));
  ASSERT_TRUE(EsperaHasta([&] { return pms.hasPendingConnections(); }, 10000));
  // The clock starts when the log line is seen, a little after the refusal itself, so the wait
  // measured can be somewhat under 6 s; the bounds leave about 1.5 s on each side.
  EXPECT_GT(reloj.elapsed(), 4500);
  EXPECT_LT(reloj.elapsed(), 7500);
  // The server object owns the sockets it hands out, so neither this one nor the next is deleted
  // here.
  QTcpSocket* primera = pms.nextPendingConnection();
  ASSERT_TRUE(kestrel.EsperaEnLog(QStringLiteral("Cliente: Client connected to 127.0.0.1")));
  // The PMS drops the link: the proxy is back at once.
  reloj.restart();
  primera->abort();
  ASSERT_TRUE(EsperaHasta([&] { return pms.hasPendingConnections(); }, 5000));
  // Far below the 6 s that follow a refusal, so a dropped link cannot have gone through that wait.
  EXPECT_LT(reloj.elapsed(), 1500);
  QTcpSocket* segunda = pms.nextPendingConnection();
  // And the new link works: KD answered.
  segunda->write("\x02KD|KC3|\x03");
  ASSERT_TRUE(EsperaHasta([&] { return segunda->bytesAvailable() > 0; }, 5000));
  EXPECT_TRUE(segunda->readAll().startsWith("\x02KA|ASOK|CTSuccess|KC3|"));
}

// The README's example, sent through the proxy: both requests name the workstation
// 127.0.0.1, where the interface program listens on the proxy's workstation port.
TEST_F(KestrelReal, AKeyRequestThroughTheProxyIsIssuedByARealInterfaceProgram) {
  ProgramaIFC ifc;
  if (!ifc.Prepara()) GTEST_SKIP() << ifc.Error().toStdString();
  ASSERT_TRUE(ifc.Arranca());
  ASSERT_TRUE(ifc.EsperaEscuchando()) << ifc.Salida().toStdString();
  // The interface program has a port of its own, so the proxy's workstation port is changed to
  // that one before the start. The replacement goes by the exact text of the setting, and a change
  // in how Config writes it would leave the old port in place.
  kestrel.EscribeConfig(Config(QString()).replace(QStringLiteral("<PrtGrb port=\"%1\"/>").arg(puertoGrb),
                                                  QStringLiteral("<PrtGrb port=\"%1\"/>").arg(ifc.Puerto())));
  ASSERT_TRUE(kestrel.Arranca());
  ASSERT_TRUE(kestrel.EsperaEnLog(QStringLiteral("Server: Server listening at")));
  auto c = Conecta();
  const QStringList kr =
      c->Pide(QStringLiteral("KR|RN101|KC1|K#1|GA240315|GD240318|TI140000|DT11:00|G#75|WS127.0.0.1|"), 1, 20000);
  ASSERT_EQ(kr.size(), 1);
  EXPECT_TRUE(kr[0].startsWith(u"KA|ASOK|CT0000 Key OK|KC1|WS127.0.0.1|G#75|DA")) << kr[0].toStdString();
  const QStringList zrhu =
      c->Pide(QStringLiteral("ZRHU|101|20240315|1400|20240318|1100|||0|000000000|1|1||N|0|127.0.0.1|"), 1, 20000);
  ASSERT_EQ(zrhu.size(), 1);
  EXPECT_TRUE(zrhu[0].startsWith(u"ZRRE|0|127.0.0.1||;1,0,")) << zrhu[0].toStdString();
}

// Slow: a workstation that takes the connection and never answers holds a ZRHU about
// 35 s and a KR about 70 s (its LA check after the first 35 s); one that drips its answer a
// byte every 50 ms and never ends it holds its KR no longer than the 35 s.
TEST_F(KestrelReal, SlowASilentOrDrippingWorkstationEndsInFailureRecordsAfter35And70Seconds) {
  Arranca();
  PuestoKestrel mudo(QStringLiteral("mudo"), kA, PuestoKestrel::Modo::Silencio);
  PuestoKestrel goteo(QStringLiteral("goteo"), kB);
  // The opening of a good KA and then 1600 single bytes 50 ms apart make 80 s without an ETX. That
  // is well past the 35 s, so it is the proxy that has to end the wait, and a limit that began
  // again with each byte would not.
  goteo.FijaGuion([](const QByteArray&) {
    PuestoKestrel::Guion g;
    g.trozos.push_back({"\x02KA|ASOK|CT", 50});
    for (int i = 0; i < 1600; ++i) g.trozos.push_back({"x", 50});  // 80 s
    return g;
  });
  ASSERT_TRUE(mudo.Escucha(puertoGrb));
  ASSERT_TRUE(goteo.Escucha(puertoGrb));
  auto c = Conecta();
  // Taken from the client's own clock, the one its records are stamped with, so the two can be
  // subtracted.
  const qint64 inicio = c->Transcurrido();
  // Both requests for the silent workstation are sent at once and timed from the same start.
  // Served one after the other, the KR would end at about 105 s, beyond the 90 s waited for below.
  c->Envia(QStringLiteral("ZRHU|101|20240315|127.0.0.2|"));
  c->Envia(QStringLiteral("KR|RN101|KC4|WS127.0.0.2|"));
  c->Envia(QStringLiteral("KR|RN102|KC5|WS127.0.0.3|"));
  ASSERT_TRUE(c->EsperaRegistros(3, 90000));
  auto Llegada = [&](const QString& inicioRegistro) -> qint64 {
    for (const auto& r : c->Recibidos())
      if (r.cuerpo.startsWith(inicioRegistro)) return r.milisegundos - inicio;
    // For a record that did not come, -1 lies outside all the ranges below and fails the check by
    // itself.
    return -1;
  };
  EXPECT_NEAR(Llegada(QStringLiteral("ZRRE|30|127.0.0.2|")), 35000, 3000);
  EXPECT_NEAR(Llegada(QStringLiteral("KA|ASRY|CTNo connection|KC5|WS127.0.0.3|DA")), 35000, 3000);
  EXPECT_NEAR(Llegada(QStringLiteral("KA|ASRY|CTNo connection|KC4|WS127.0.0.2|DA")), 70000, 5000);
  EXPECT_TRUE(kestrel.Log().contains(QStringLiteral("Broken answer, the answer did not end within the wait")));
  // The KR's connection saw the request and then an LA.
  bool conLA = false;
  // The ZRHU has a connection here too, and the order of the two is not fixed, so all are
  // searched. The LA must follow the KR's ETX on the same connection; one on a connection of its
  // own would not count.
  for (const auto& conexion : mudo.Conexiones())
    conLA = conLA || (conexion->recibido.startsWith("\x02KR|") && conexion->recibido.contains("\x03\x02LA|DA"));
  EXPECT_TRUE(conLA);
}

}  // namespace
