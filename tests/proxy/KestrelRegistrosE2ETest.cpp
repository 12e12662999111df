// End-to-end: the real Kestrel reads records, not reads. Records that share a write, or
// come over several, each reach their own workstation whole; a workstation's answer
// reaches the PMS only as a whole record; the requests in flight are bounded.

#include "tests/proxy/KestrelReal.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <functional>
#include <map>
#include <string_view>

#include <unistd.h>

namespace {

QByteArray Enmarca(const QByteArray& cuerpo) { return '\x02' + cuerpo + '\x03'; }

TEST_F(KestrelReal, RecordsSharingAWriteEachReachTheirOwnWorkstation) {
  Arranca();
  PuestoKestrel a(QStringLiteral("puestoA"), kA), b(QStringLiteral("puestoB"), kB);
  ASSERT_TRUE(a.Escucha(puertoGrb));
  ASSERT_TRUE(b.Escucha(puertoGrb));
  auto c = Conecta();
  const QByteArray kr1 = "KR|RN101|KC1|WS127.0.0.2|", kr2 = "KR|RN102|KC2|WS127.0.0.3|";
  c->EnviaBytes(Enmarca(kr1) + Enmarca("KD|KC9|") + Enmarca(kr2));
  ASSERT_TRUE(c->EsperaRegistros(3, 5000));
  EXPECT_TRUE(NadaMas(*c));
  const QStringList r = c->Cuerpos();
  EXPECT_TRUE(r[0].startsWith(u"KA|ASOK|CTSuccess|KC9|")) << r[0].toStdString();
  EXPECT_TRUE(r.contains(QString::fromLatin1(a.RespuestaA(kr1).mid(1).chopped(1)))) << r.join(u'\n').toStdString();
  EXPECT_TRUE(r.contains(QString::fromLatin1(b.RespuestaA(kr2).mid(1).chopped(1)))) << r.join(u'\n').toStdString();
  ASSERT_EQ(a.Conexiones().size(), 1u);
  ASSERT_EQ(b.Conexiones().size(), 1u);
  EXPECT_EQ(a.Conexiones()[0]->recibido, Enmarca(kr1));
  EXPECT_EQ(b.Conexiones()[0]->recibido, Enmarca(kr2));
}

TEST_F(KestrelReal, ARecordSplitOverTwoWritesArrivesWhole) {
  Arranca();
  PuestoKestrel a(QStringLiteral("puestoA"), kA), b(QStringLiteral("puestoB"), kB);
  ASSERT_TRUE(a.Escucha(puertoGrb));
  ASSERT_TRUE(b.Escucha(puertoGrb));
  auto c = Conecta();
  const QByteArray registro = Enmarca("KR|RN101|KC5|WS127.0.0.3|G#7|");
  struct Fila {
    const char* nombre;
    qsizetype corte;
  } filas[] = {
      {"after the STX", 1},
      // The first half names 127.0.0.2 as far as it goes.
      {"inside the routing field", registro.indexOf("0.3|")},
      {"before the ETX", registro.size() - 1},
  };
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.nombre);
    const auto antes = static_cast<int>(c->Recibidos().size());
    const size_t conexionesAntes = b.Conexiones().size();
    c->EnviaBytes(registro.left(f.corte));
    EsperaConEventos(100);
    c->EnviaBytes(registro.mid(f.corte));
    ASSERT_TRUE(c->EsperaRegistros(antes + 1, 5000));
    EXPECT_TRUE(c->Cuerpos().last().startsWith(u"KA|ASOK|CTpuestoB|KC5|")) << c->Cuerpos().last().toStdString();
    ASSERT_EQ(b.Conexiones().size(), conexionesAntes + 1);
    EXPECT_EQ(b.Conexiones().back()->recibido, registro);
  }
  EXPECT_TRUE(a.Conexiones().empty());
  EXPECT_TRUE(c->SinMarco().isEmpty());

  // A record whose ETX never comes is taken as it came once the grace is over, as the
  // interface program takes it.
  const auto antes = static_cast<int>(c->Recibidos().size());
  c->EnviaBytes(registro.chopped(1));
  ASSERT_TRUE(c->EsperaRegistros(antes + 1, 5000));
  EXPECT_EQ(b.Conexiones().back()->recibido, registro);
  EXPECT_TRUE(kestrel.Log().contains(QStringLiteral("SrvCli: Record without ETX, taken as it came")));
}

TEST_F(KestrelReal, AnOverlongRecordIsRefusedAndARecordCutByAStrayMarkIsTakenAsItCame) {
  Arranca();
  PuestoKestrel a(QStringLiteral("puestoA"), kA);
  ASSERT_TRUE(a.Escucha(puertoGrb));
  auto c = Conecta();
  constexpr qsizetype kLimite = 32 * 1024;
  // A KR whose body is n characters long, padded in a field of its own.
  auto KRDe = [](int kc, qsizetype n) {
    const QByteArray cabeza = "KR|RN101|KC" + QByteArray::number(kc) + "|WS127.0.0.2|XX";
    return cabeza + QByteArray(n - cabeza.size() - 1, 'x') + '|';
  };
  struct Fila {
    const char* nombre;
    QByteArray enviado;
    QByteArray alPuesto;  // what the workstation gets; empty: nothing
    QString respuesta;    // the start of the PMS's answer
    QString log;
  };
  const Fila filas[] = {
      {"a record of the bound itself", Enmarca(KRDe(1, kLimite)), Enmarca(KRDe(1, kLimite)),
       QStringLiteral("KA|ASOK|CTpuestoA|KC1|"), QString()},
      {"a KR one byte over the bound", Enmarca(KRDe(2, kLimite + 1)), {},
       QStringLiteral("KA|ASRY|CTRecord too long|KC2|WS127.0.0.2|DA"),
       QStringLiteral("SrvCli: Record longer than 32768 bytes (KR), refused, not forwarded")},
      {"a ZRHU far over the bound", Enmarca("ZRHU|101|" + QByteArray(40 * 1024, 'y') + "|127.0.0.2|"), {},
       QStringLiteral("ZRRE|29|"), QStringLiteral("SrvCli: Record longer than 32768 bytes (ZRHU), refused")},
      {"a KR cut by a stray STX", "\x02KR|RN101|KC3|WS127.0.0.2|\x02GA240315|GD240318|\x03",
       Enmarca("KR|RN101|KC3|WS127.0.0.2|"), QStringLiteral("KA|ASOK|CTpuestoA|KC3|"),
       QStringLiteral("SrvCli: Record cut by the STX of the next one, taken as it came")},
      {"a KR cut by a stray ETX", "\x02KR|RN101|KC4|WS127.0.0.2|\x03GA240315|GD240318|\x03",
       Enmarca("KR|RN101|KC4|WS127.0.0.2|"), QStringLiteral("KA|ASOK|CTpuestoA|KC4|"),
       QStringLiteral("SrvCli: 19 bytes outside any record dropped (after a stray ETX, or before an STX)")},
  };
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.nombre);
    const auto antes = static_cast<int>(c->Recibidos().size());
    const size_t conexiones = a.Conexiones().size();
    c->EnviaBytes(f.enviado);
    ASSERT_TRUE(c->EsperaRegistros(antes + 1, 5000));
    EXPECT_TRUE(NadaMas(*c, 300));
    EXPECT_TRUE(c->Cuerpos().last().startsWith(f.respuesta)) << c->Cuerpos().last().left(200).toStdString();
    if (f.alPuesto.isEmpty()) {
      EXPECT_EQ(a.Conexiones().size(), conexiones);
    } else {
      ASSERT_EQ(a.Conexiones().size(), conexiones + 1);
      EXPECT_EQ(a.Conexiones().back()->recibido, f.alPuesto);
    }
    if (!f.log.isEmpty()) {
      EXPECT_TRUE(kestrel.EsperaEnLog(f.log, 2000)) << f.log.toStdString();
    }
  }
  EXPECT_TRUE(c->SinMarco().isEmpty());
}

TEST_F(KestrelReal, ThirtyFiveKeyRequests30msApartAreAllAnsweredNoneCrossed) {
  Arranca();
  PuestoKestrel a(QStringLiteral("puestoA"), kA), b(QStringLiteral("puestoB"), kB);
  ASSERT_TRUE(a.Escucha(puertoGrb));
  ASSERT_TRUE(b.Escucha(puertoGrb));
  auto c = Conecta();
  constexpr int kPeticiones = 35;
  // The link records keep the proxy busy (it leaves 100 ms between its sends to the PMS),
  // so requests pile up and come to it several in one read.
  c->Envia(QStringLiteral("LS|DA240315|TI093000|"));
  int enlace = 5;
  for (int i = 0; i < kPeticiones; ++i) {
    if (i % 10 == 0) {
      c->Envia(QStringLiteral("KD|KC%1|").arg(900 + i));
      ++enlace;
    }
    c->Envia(QStringLiteral("KR|RN%1|KC%2|WS127.0.0.%3|").arg(100 + i).arg(i).arg(i % 2 == 0 ? 2 : 3));
    EsperaConEventos(30);
  }
  ASSERT_TRUE(c->EsperaRegistros(enlace + kPeticiones, 15000)) << c->Recibidos().size();
  EXPECT_TRUE(NadaMas(*c));
  const QRegularExpression forma(QStringLiteral("^KA\\|ASOK\\|CT(puesto[AB])\\|KC(\\d+)\\|WS\\1\\|$"));
  std::map<int, QString> porKC;
  for (const QString& r : c->Cuerpos()) {
    if (!r.startsWith(u"KA|ASOK|CTpuesto")) continue;
    const auto m = forma.match(r);
    ASSERT_TRUE(m.hasMatch()) << r.toStdString();
    EXPECT_TRUE(porKC.emplace(m.captured(2).toInt(), m.captured(1)).second) << "twice: " << r.toStdString();
  }
  ASSERT_EQ(porKC.size(), static_cast<size_t>(kPeticiones));
  for (const auto& [kc, puesto] : porKC) EXPECT_EQ(puesto, kc % 2 == 0 ? u"puestoA" : u"puestoB") << kc;
  EXPECT_TRUE(c->SinMarco().isEmpty());
}

TEST_F(KestrelReal, ABrokenAnswerReachesThePMSAsOneFailureRecordAtOnce) {
  Arranca();
  PuestoKestrel a(QStringLiteral("puestoA"), kA);
  ASSERT_TRUE(a.Escucha(puertoGrb));
  auto c = Conecta();
  using G = PuestoKestrel::Guion;
  struct Fila {
    const char* nombre;
    std::function<G(const QByteArray& respuesta)> guion;  // from the answer a good workstation gives
    bool respondida;  // the answer reaches the PMS whole
  };
  const Fila filas[] = {
      {"garbage", [](const QByteArray&) { return G{{{"hello, this is no record\r\n"}}}; }, false},
      {"garbage before the answer", [](const QByteArray& r) { return G{{{"junk" + r}}}; }, false},
      {"no ETX before the next record",
       [](const QByteArray& r) { return G{{{"\x02KA|ASOK|CTsinETX|"}, {r, 50}}}; }, false},
      {"oversize", [](const QByteArray&) { return G{{{'\x02' + QByteArray(5 * 1024 * 1024, 'x')}}}; }, false},
      {"closed mid-answer", [](const QByteArray& r) { return G{{{r.left(10)}}, true}; }, false},
      {"closed without a word", [](const QByteArray&) { return G{{}, true}; }, false},
      {"dripped a byte at a time",
       [](const QByteArray& r) {
         G g;
         for (const char b : r) g.trozos.push_back({QByteArray(1, b), 10});
         return g;
       },
       true},
  };
  for (size_t i = 0; i < std::size(filas); ++i) {
    const Fila& f = filas[i];
    SCOPED_TRACE(f.nombre);
    a.FijaGuion([&a, &f](const QByteArray& cuerpo) { return f.guion(a.RespuestaA(cuerpo)); });
    const QByteArray kr = "KR|RN101|KC" + QByteArray::number(static_cast<int>(i)) + "|WS127.0.0.2|";
    const auto antes = static_cast<int>(c->Recibidos().size());
    QElapsedTimer reloj;
    reloj.start();
    c->Envia(QString::fromLatin1(kr));
    ASSERT_TRUE(c->EsperaRegistros(antes + 1, 5000));
    EXPECT_LT(reloj.elapsed(), 2500);
    EXPECT_TRUE(NadaMas(*c, 300));
    const QString r = c->Cuerpos().last();
    if (f.respondida) {
      EXPECT_EQ(r, QString::fromLatin1(a.RespuestaA(kr).mid(1).chopped(1)));
    } else {
      const QString fallo = QStringLiteral("KA|ASRY|CTNo connection|KC%1|WS127.0.0.2|DA").arg(i);
      EXPECT_TRUE(r.startsWith(fallo)) << r.toStdString();
    }
  }
  // The PMS's stream holds whole records and nothing else.
  EXPECT_EQ(c->Recibidos().size(), std::size(filas));
  EXPECT_TRUE(c->SinMarco().isEmpty()) << c->SinMarco().left(200).toStdString();
  const QString log = kestrel.Log();
  for (const char* motivo : {"Broken answer, not a record", "Broken answer, a record began before the answer ended",
                             "Broken answer, longer than 32768 bytes", "Broken answer, closed before the answer ended",
                             "Broken answer, closed without an answer"})
    EXPECT_TRUE(log.contains(QString::fromLatin1(motivo))) << motivo;
}

// KRs to workstations 127.0.0.(2 + i % n), KC desde ... desde + cuantas - 1, in one write.
QByteArray Rafaga(int desde, int cuantas, int puestos) {
  QByteArray lote;
  for (int i = desde; i < desde + cuantas; ++i)
    lote += Enmarca("KR|RN101|KC" + QByteArray::number(i) + "|WS127.0.0." + QByteArray::number(2 + i % puestos) + "|");
  return lote;
}

// A silent workstation and a burst of 300 KRs to it: most are refused, and the refusals
// leave 100 ms apart, but they do not hold back the PMS's next records nor the answers of a
// workstation that works.
TEST_F(KestrelReal, AKDAndAKRBehindARefusedBurstAreAnsweredWithinFiveSeconds) {
  Arranca();
  PuestoKestrel mudo(QStringLiteral("mudo"), kA, PuestoKestrel::Modo::Silencio), b(QStringLiteral("puestoB"), kB);
  ASSERT_TRUE(mudo.Escucha(puertoGrb));
  ASSERT_TRUE(b.Escucha(puertoGrb));
  auto c = Conecta();
  c->EnviaBytes(Rafaga(0, 300, 1));
  EsperaConEventos(200);
  const qint64 enviado = c->Transcurrido();
  c->Envia(QStringLiteral("KD|KC900|G#5|"));
  c->Envia(QStringLiteral("KR|RN102|KC901|WS127.0.0.3|"));
  auto Llegada = [&](const QString& inicio) -> qint64 {
    for (const auto& r : c->Recibidos())
      if (r.cuerpo.startsWith(inicio)) return r.milisegundos;
    return -1;
  };
  ASSERT_TRUE(EsperaHasta([&] { return Llegada(QStringLiteral("KA|ASOK|CTSuccess|KC900|")) >= 0 &&
                                       Llegada(QStringLiteral("KA|ASOK|CTpuestoB|KC901|")) >= 0; },
                          8000))
      << c->Recibidos().size();
  EXPECT_LT(Llegada(QStringLiteral("KA|ASOK|CTSuccess|KC900|")) - enviado, 5000);
  EXPECT_LT(Llegada(QStringLiteral("KA|ASOK|CTpuestoB|KC901|")) - enviado, 5000);
  // The refusals keep coming, each one once.
  EXPECT_TRUE(c->Cuerpos().filter(QStringLiteral("KA|ASRY|CTNo thread|KC")).size() > 0);
  EXPECT_EQ(kestrel.Termina(8000), 0);
}

// A PMS that sends far more than can be answered in time: past 1000 records waiting to be
// sent it is not read (its writes wait in the system), and what was taken is still answered.
TEST_F(KestrelReal, APMSThatFloodsTheLinkIsNotReadWhileTooMuchWaitsToBeSent) {
  Arranca();
  auto c = Conecta();
  QByteArray lote;
  for (int i = 0; i < 3000; ++i) lote += Enmarca("KR|RN101|KC" + QByteArray::number(i) + "|");
  c->EnviaBytes(lote);
  ASSERT_TRUE(kestrel.EsperaEnLog(QStringLiteral(" records wait to be sent, the PMS is not read until they leave")));
  ASSERT_TRUE(c->EsperaRegistros(5, 5000));
  for (const QString& r : c->Cuerpos())
    EXPECT_TRUE(r.startsWith(u"KA|ASRY|CTThere is not WS key|KC")) << r.toStdString();
  EXPECT_EQ(kestrel.Termina(8000), 0);
}

// Three workstations that answer at once and 600 KRs in one write: every KC gets exactly
// one record back, and every answer a workstation gave reaches the PMS. At 100 ms a record
// the last one leaves after about a minute.
TEST_F(KestrelReal, SlowA600KRBurstToThreeWorkstationsGetsEveryKCAnsweredExactlyOnce) {
  constexpr int kPeticiones = 600;
  const QList<QHostAddress> direcciones{kA, kB, QHostAddress(QStringLiteral("127.0.0.4"))};
  puertoGrb = PuertoLibreEn(direcciones);
  ASSERT_NE(puertoGrb, 0);
  std::vector<std::unique_ptr<PuestoKestrel>> puestos;
  for (const QHostAddress& d : direcciones) {
    puestos.push_back(std::make_unique<PuestoKestrel>(d.toString(), d));
    ASSERT_TRUE(puestos.back()->Escucha(puertoGrb));
  }
  Arranca();
  auto c = Conecta();
  c->EnviaBytes(Rafaga(0, kPeticiones, 3));
  ASSERT_TRUE(c->EsperaRegistros(kPeticiones, 120000)) << c->Recibidos().size();
  EXPECT_TRUE(NadaMas(*c));
  const QRegularExpression forma(
      QStringLiteral("^KA\\|(?:ASOK\\|CT(127\\.0\\.0\\.\\d)\\|KC(\\d+)\\|WS\\1\\||ASRY\\|CTNo thread\\|KC(\\d+)\\|WS127\\.0\\.0\\.\\d\\|DA)"));
  std::map<int, bool> porKC;  // KC -> answered by its workstation
  for (const QString& r : c->Cuerpos()) {
    const auto m = forma.match(r);
    ASSERT_TRUE(m.hasMatch()) << r.toStdString();
    const bool respondida = m.hasCaptured(2);
    const int kc = (respondida ? m.captured(2) : m.captured(3)).toInt();
    if (respondida) {
      EXPECT_EQ(m.captured(1), QStringLiteral("127.0.0.%1").arg(2 + kc % 3)) << r.toStdString();
    }
    EXPECT_TRUE(porKC.emplace(kc, respondida).second) << "twice: " << r.toStdString();
  }
  EXPECT_EQ(porKC.size(), static_cast<size_t>(kPeticiones));
  // Each request a workstation saw was answered to the PMS.
  size_t vistas = 0, respondidas = 0;
  for (const auto& p : puestos) vistas += p->Conexiones().size();
  for (const auto& [kc, respondida] : porKC) respondidas += respondida ? 1 : 0;
  EXPECT_EQ(respondidas, vistas);
  EXPECT_GE(respondidas, 3u * 64);
  EXPECT_FALSE(kestrel.Log().contains(QStringLiteral("not notify")));
  EXPECT_TRUE(c->SinMarco().isEmpty());
}

// The sockets the program holds open.
int Sockets(qint64 pid) {
  int n = 0;
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
    char destino[64] = {};
    if (::readlink(QFile::encodeName(fds.filePath(fd)).constData(), destino, sizeof destino - 1) > 0 &&
        std::string_view(destino).starts_with("socket:"))
      ++n;
  }
  return n;
}

TEST_F(KestrelReal, RequestsInFlightAreBoundedPerWorkstationAndInAllThreadsCountedFromProc) {
  constexpr int kPorPuesto = 64, kTotal = 256;
  QList<QHostAddress> direcciones;
  for (int i = 2; i <= 6; ++i) direcciones << QHostAddress(QStringLiteral("127.0.0.%1").arg(i));
  puertoGrb = PuertoLibreEn(direcciones);
  ASSERT_NE(puertoGrb, 0);
  std::vector<std::unique_ptr<PuestoKestrel>> mudos;
  for (const QHostAddress& d : direcciones) {
    mudos.push_back(std::make_unique<PuestoKestrel>(d.toString(), d, PuestoKestrel::Modo::Silencio));
    ASSERT_TRUE(mudos.back()->Escucha(puertoGrb));
  }
  Arranca();
  auto c = Conecta();
  ASSERT_EQ(c->Pide(QStringLiteral("KD|KC0|"), 1).size(), 1);
  // The log-shipping run that the daily file starts is over.
  ASSERT_TRUE(kestrel.EsperaEnLog(QStringLiteral("Log process END")));
  ASSERT_TRUE(EsperaHasta([&] { return HilosDeReenvio(kestrel.Pid()) == 0; }, 5000));
  const int sockets = Sockets(kestrel.Pid());
  auto Lote = [](int desde, int cuantas, int puesto) {
    QByteArray lote;
    for (int i = desde; i < desde + cuantas; ++i)
      lote += Enmarca("KR|RN101|KC" + QByteArray::number(i) + "|WS127.0.0." + QByteArray::number(puesto) + "|");
    return lote;
  };
  auto Conexiones = [&] {
    size_t n = 0;
    for (const auto& m : mudos) n += m->Conexiones().size();
    return n;
  };

  // One workstation: past its bound each request is refused at once.
  c->EnviaBytes(Lote(0, kPorPuesto + 6, 2));
  ASSERT_TRUE(c->EsperaRegistros(1 + 6, 10000));
  for (int i = 0; i < 6; ++i) {
    const QString esperado = QStringLiteral("KA|ASRY|CTNo thread|KC%1|WS127.0.0.2|DA").arg(kPorPuesto + i);
    EXPECT_TRUE(c->Cuerpos()[1 + i].startsWith(esperado)) << c->Cuerpos()[1 + i].toStdString();
  }
  ASSERT_TRUE(EsperaHasta([&] { return Conexiones() == kPorPuesto; }, 10000)) << Conexiones();
  EXPECT_EQ(HilosDeReenvio(kestrel.Pid()), kPorPuesto);

  // Five workstations: past the bound in all, the rest is refused whatever the workstation.
  const int enTres = 60;
  c->EnviaBytes(Lote(100, enTres, 3) + Lote(200, enTres, 4) + Lote(300, enTres, 5) + Lote(400, 20, 6));
  const int aceptadas = kTotal - kPorPuesto - 3 * enTres;
  ASSERT_TRUE(c->EsperaRegistros(1 + 6 + (20 - aceptadas), 10000));
  EXPECT_TRUE(NadaMas(*c, 300));
  for (int i = 1 + 6; i < static_cast<int>(c->Recibidos().size()); ++i) {
    const QString esperado = QStringLiteral("KA|ASRY|CTNo thread|KC%1|WS127.0.0.6|DA").arg(400 + aceptadas + i - 7);
    EXPECT_TRUE(c->Cuerpos()[i].startsWith(esperado)) << c->Cuerpos()[i].toStdString();
  }
  ASSERT_TRUE(EsperaHasta([&] { return Conexiones() == kTotal; }, 10000)) << Conexiones();
  EXPECT_EQ(HilosDeReenvio(kestrel.Pid()), kTotal);
  EXPECT_EQ(Sockets(kestrel.Pid()), sockets + kTotal);

  const QString log = kestrel.Log();
  EXPECT_TRUE(log.contains(QStringLiteral("SrvCli: Too many requests in flight to 127.0.0.2 (64), refused")));
  EXPECT_TRUE(log.contains(QStringLiteral("SrvCli: Too many requests in flight (256), refused for 127.0.0.6")));
  EXPECT_EQ(kestrel.Termina(8000), 0);
}

}  // namespace
