// What became of a request, turned into its status and words: one row for each way a
// request can end, with the words the PMS, the library's host and the operator get.
#include "issuing/DesenlacePeticion.h"

#include "issuing/AnotadorPeticion.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/OyenteBD.h"
#include "shared/RtError.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Parada = DesenlacePeticion::Parada;
using Estancia = DesenlacePeticion::Estancia;

// These texts go in as causes and must come out word for word in the expected sentences of the
// tables below, where they are written out again as literals. Changing one here means changing
// each literal that repeats it.
const QString kLleno = QStringLiteral("database or disk is full");
const QString kPerdida = QStringLiteral("the lock database on MariaDB at 127.0.0.1:3306 cannot be reached");
const QString kRetirada = QStringLiteral("Card or link lost at the lock record (sector 1)");
const QString kRetenida = QStringLiteral("another workstation holds the lock database on MariaDB at 127.0.0.1:3306");

// Sets only how many cards were asked for and which were made. The other fields keep the defaults
// of DesenlacePeticion, so a table row names just what differs from an untroubled request.
DesenlacePeticion Pide(int pedidas, std::initializer_list<TarjetaHecha> hechas = {}) {
  DesenlacePeticion d;
  d.pedidas = pedidas;
  d.hechas = hechas;
  return d;
}

// Takes the outcome by value and hands the copy back, so the helpers nest in one table row. A
// tarjeta of 0 ties the stop to no card: with one card asked for, a cause and tarjeta 0 read "no
// card made: ...", while tarjeta 1 reads "card 1 not written: ...".
DesenlacePeticion Para(DesenlacePeticion d, Parada parada, const QString& porque = {}, int tarjeta = 0) {
  d.parada = parada;
  d.porque = porque;
  d.tarjeta = tarjeta;
  return d;
}

// The trailing underscore keeps the name apart from the alias Estancia above, since a function and
// a type alias cannot share a name in one scope. The cause of the stay goes into a field of its
// own, so it can differ from the cause that stopped the cards.
DesenlacePeticion Estancia_(DesenlacePeticion d, Estancia e, const QString& porque = {}) {
  d.estancia = e;
  d.porqueEstancia = porque;
  return d;
}

// The lost server is a flag beside the stop, not a kind of stop. Card 2 not written gives status 1
// on its own, but 27 once this flag is set, with parada still TarjetaNoEscrita.
DesenlacePeticion Perdida(DesenlacePeticion d) {
  d.baseDatosPerdida = true;
  return d;
}

// Sets the cause alone. Which cards lack their rows is told by the filas of each TarjetaHecha, so
// a row of the table needs both: a card such as t2SinFilas and this cause for it.
DesenlacePeticion SinFilas(DesenlacePeticion d, const QString& porque) {
  d.porqueFilasLog = porque;
  return d;
}

// Each row builds one outcome from the helpers above and states the three things the answer must
// hold. The second half of the table varies the stop, the stay and the log rows against each
// other, because the sentence joins all three and must not repeat a cause that two of them share.
TEST(DesenlacePeticion, EveryEndHasItsStatusAndWords) {
  using Filas = TarjetaHecha::Filas;
  // The third field is left out here, and the expected words treat these cards as having their log
  // rows. Only t1 carries a serial, and no expected sentence shows it: cards are told apart by
  // their number.
  const TarjetaHecha t1{1, QStringLiteral("04A1B2C3")}, t2{2, QString()}, t3{3, QString()};
  // Whether all or just some of the made cards lack their rows changes the words. With both of
  // these the answer says "their operation-log rows"; with t1 and t2SinFilas it names "the
  // operation-log rows of card 2".
  const TarjetaHecha t1SinFilas{1, QString(), Filas::NoEscritas}, t2SinFilas{2, QString(), Filas::NoEscritas};
  // Rows sent to a server lost before it answered: they may be in.
  const TarjetaHecha t1Dudosa{1, QString(), Filas::Inciertas};
  // One kind of stop can lead to several answers, which is why the rows repeat it. Once all the
  // cards are made, whatever could not be stored gives 99, or 27 when the server was lost, since
  // the cards exist and only their record is in question.
  struct Caso {
    const char* nombre;
    DesenlacePeticion d;
    qint16 estado;
    // Empty where the status is the whole answer. A timeout on the only card gives 26 and no
    // words, but the same timeout at card 2 of 3 keeps 26 and has to say that one card was made
    // and has no stay recorded.
    const char* palabras;
    bool solas;
  } casos[] = {
      // No card made.
      {"every card made and recorded", Estancia_(Pide(2, {t1, t2}), Estancia::Guardada), 0, "", false},
      {"room unknown", Para(Pide(1), Parada::HabitacionDesconocida, QStringLiteral("999")), 1,
       "room not found: 999", false},
      {"room private", Para(Pide(1), Parada::HabitacionPrivada, QStringLiteral("0101")), 1, "private room: 0101",
       false},
      {"card count refused", Para(Pide(32767), Parada::CantidadRechazada, QStringLiteral("K#32767 out of range 1-20")),
       3, "K#32767 out of range 1-20", false},
      {"program ending before the request", Para(Pide(1), Parada::Terminando), 1, "the program is ending", false},
      {"another card operation", Para(Pide(1), Parada::OtraOperacion), 99,
       "No card made: another card operation is in progress", true},
      {"no encoder", Para(Pide(1), Parada::SinGrabador, QStringLiteral("Encoder1 in /s/cfg.xml is 0, which names no encoder")),
       1, "no card made: Encoder1 in /s/cfg.xml is 0, which names no encoder", false},
      {"the only card not written", Para(Pide(1), Parada::TarjetaNoEscrita, kRetirada, 1), 1,
       "card 1 not written: Card or link lost at the lock record (sector 1)", false},
      {"the first of three not written", Para(Pide(3), Parada::TarjetaNoEscrita, kRetirada, 1), 1,
       "no card made; card 1 not written: Card or link lost at the lock record (sector 1)", false},
      {"no card presented in time", Para(Pide(1), Parada::TiempoAgotado, {}, 1), 26, "", false},
      {"operator cancelled", Para(Pide(1), Parada::Cancelado, {}, 1), 28, "", false},
      {"database lost", Perdida(Para(Pide(1), Parada::BaseDatosPerdida, kPerdida)), 27,
       "the lock database on MariaDB at 127.0.0.1:3306 cannot be reached", false},
      {"a row another workstation holds", Para(Pide(1), Parada::BloqueoAjeno, kRetenida), 1,
       "no card made: another workstation holds the lock database on MariaDB at 127.0.0.1:3306", false},
      {"settings file unreadable",
       Para(Pide(1), Parada::AjustesIlegibles, QStringLiteral("/s/cfg.xml: not well-formed at line 3")), 27,
       "/s/cfg.xml: not well-formed at line 3", true},
      {"write refused", Para(Pide(1), Parada::FalloInterno, QStringLiteral("the lock database /s/hotel.mdb cannot be written: Read-only file system")),
       99, "No card made: the lock database /s/hotel.mdb cannot be written: Read-only file system", true},
      {"not a guest card", Para(Pide(0), Parada::NoEsTarjetaHuesped), 20, "", false},
      {"maker's record with the wrong field count", Para(Pide(0), Parada::CamposErroneos), 25, "", false},

      // Cards made: how many, which is missing and what of the made ones.
      {"K#3 on a full disk: card 3 not written, the two made without their log rows",
       SinFilas(Para(Pide(3, {t1SinFilas, t2SinFilas}), Parada::TarjetaNoEscrita, kLleno, 3), kLleno), 1,
       "2 of 3 cards made; card 3 not written: database or disk is full; the 2 made are not recorded", true},
      {"K#3 with card 3 pulled", Para(Pide(3, {t1, t2}), Parada::TarjetaNoEscrita, kRetirada, 3), 1,
       "2 of 3 cards made; card 3 not written: Card or link lost at the lock record (sector 1); "
       "no stay recorded for the 2 made",
       true},
      {"K#3, card 2 not written for a reason of its own, card 1 without its rows",
       SinFilas(Para(Pide(3, {t1SinFilas}), Parada::TarjetaNoEscrita, kRetirada, 2), kLleno), 1,
       "1 of 3 cards made; card 2 not written: Card or link lost at the lock record (sector 1); "
       "the 1 made is not recorded: database or disk is full",
       true},
      {"K#3, card 3 not written, card 2 of the two made without its log rows",
       SinFilas(Para(Pide(3, {t1, t2SinFilas}), Parada::TarjetaNoEscrita, kLleno, 3), kLleno), 1,
       "2 of 3 cards made; card 3 not written: database or disk is full; no stay recorded for the 2 made; "
       "the operation-log rows of card 2 not recorded: database or disk is full",
       true},
      {"the stay not stored, the cards' log rows in",
       Estancia_(Pide(3, {t1, t2, t3}), Estancia::NoGuardada, kLleno), 99,
       "3 cards made, the stay not recorded: database or disk is full", true},
      {"neither the stay nor any log row stored",
       SinFilas(Estancia_(Pide(2, {t1SinFilas, t2SinFilas}), Estancia::NoGuardada, kLleno), kLleno), 99,
       "2 cards made and not recorded: database or disk is full", true},
      {"neither the stay nor card 2's log rows stored",
       SinFilas(Estancia_(Pide(2, {t1, t2SinFilas}), Estancia::NoGuardada, kLleno), kLleno), 99,
       "2 cards made, the stay and the operation-log rows of card 2 not recorded: database or disk is full", true},
      {"the stay's commit lost with the server",
       Perdida(Estancia_(Pide(2, {t1, t2}), Estancia::Incierta, kPerdida)), 27,
       "2 cards made and may not be recorded: the lock database on MariaDB at 127.0.0.1:3306 cannot be reached",
       false},
      {"the stay stored, every card without its log rows",
       SinFilas(Estancia_(Pide(2, {t1SinFilas, t2SinFilas}), Estancia::Guardada), kLleno), 99,
       "2 cards made, their operation-log rows not recorded: database or disk is full", true},
      {"the stay stored, card 2 without its log rows",
       SinFilas(Estancia_(Pide(2, {t1, t2SinFilas}), Estancia::Guardada), kLleno), 99,
       "2 cards made, the operation-log rows of card 2 not recorded: database or disk is full", true},
      {"no card presented in time for card 2", Para(Pide(3, {t1}), Parada::TiempoAgotado, {}, 2), 26,
       "1 of 3 cards made; card 2 not written: no card was presented in time; no stay recorded for the 1 made",
       false},
      {"operator cancelled card 2", Para(Pide(2, {t1}), Parada::Cancelado, {}, 2), 28,
       "1 of 2 cards made; card 2 not written: the operator cancelled it; no stay recorded for the 1 made", false},
      {"program ending before card 3", Para(Pide(3, {t1, t2}), Parada::Terminando, {}, 3), 1,
       "2 of 3 cards made; card 3 not made: the program is ending; no stay recorded for the 2 made", true},
      {"database lost at card 2", Perdida(Para(Pide(2, {t1}), Parada::BaseDatosPerdida, kPerdida, 2)), 27,
       "1 of 2 cards made; card 2 not written: the lock database on MariaDB at 127.0.0.1:3306 cannot be reached; "
       "no stay recorded for the 1 made",
       false},
      {"card 2 not written at a step that met the server gone",
       Perdida(Para(Pide(2, {t1}), Parada::TarjetaNoEscrita, kPerdida, 2)), 27,
       "1 of 2 cards made; card 2 not written: the lock database on MariaDB at 127.0.0.1:3306 cannot be reached; "
       "no stay recorded for the 1 made",
       false},
      {"the stay stored, card 1's log rows sent to a server then lost",
       Perdida(SinFilas(Estancia_(Pide(2, {t1Dudosa, t2}), Estancia::Guardada), kPerdida)), 27,
       "2 cards made, the operation-log rows of card 1 may not be recorded: the lock database on MariaDB at "
       "127.0.0.1:3306 cannot be reached",
       false},
      {"the server lost with card 1's log rows, then card 2 not written",
       Perdida(SinFilas(Para(Pide(2, {t1Dudosa}), Parada::TarjetaNoEscrita, kPerdida, 2), kPerdida)), 27,
       "1 of 2 cards made; card 2 not written: the lock database on MariaDB at 127.0.0.1:3306 cannot be reached; "
       "the 1 made may not be recorded",
       false},
      {"the only card's log rows in doubt, its stay not stored",
       Perdida(SinFilas(Estancia_(Pide(1, {t1Dudosa}), Estancia::NoGuardada, kPerdida), kPerdida)), 27,
       "1 card made and may not be recorded: the lock database on MariaDB at 127.0.0.1:3306 cannot be reached", false},
      {"a failure after the last card, before the stay", Para(Pide(2, {t1, t2}), Parada::FalloInterno, kLleno), 99,
       "2 cards made, the stay not recorded: database or disk is full", true},
      {"a night of the stay held by another workstation: the stay undone whole",
       Estancia_(Pide(1, {t1}), Estancia::NoGuardada, kRetenida), 99,
       "1 card made, the stay not recorded: another workstation holds the lock database on MariaDB at 127.0.0.1:3306",
       true},
      {"the server lost at a night of the stay, the connection restored at once",
       Perdida(Estancia_(Pide(3, {t1, t2, t3}), Estancia::NoGuardada, kPerdida)), 27,
       "3 cards made, the stay not recorded: the lock database on MariaDB at 127.0.0.1:3306 cannot be reached", false},
  };
  // The expectations in this loop do not stop it, so one wrong row does not hide the others, and
  // the trace puts the row's name on each failure.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const DichoPeticion dicho = DiceDesenlace(c.d);
    EXPECT_EQ(dicho.estado, c.estado);
    // Converted to a standard string so that the comparison is by content and a failure prints
    // both sentences in readable form.
    EXPECT_EQ(dicho.palabras.toStdString(), c.palabras);
    // Checked apart from the status, which does not settle it: status 1 goes with false when the
    // only card failed and with true when two of three were made. Status 27 goes with false when
    // the server was lost and with true for the unreadable settings file.
    EXPECT_EQ(dicho.solas, c.solas);
  }
}

// A card's log rows as the log tells them, one fact at a time: a row surely missing is never
// taken back by a later row that is only in doubt, whatever their order, so the answer never
// says "may not be recorded" where "not recorded" is true.
TEST(DesenlacePeticion, ARowSurelyMissingOutweighsARowInDoubtOfTheSameCard) {
  using Filas = TarjetaHecha::Filas;
  // The log failure and the stay failure below carry the same text, so the expected sentence gives
  // the cause once, after both facts.
  const RtError lleno(13, kLleno);
  struct Caso {
    const char* nombre;
    std::vector<bool> filas;  // each row that did not go in: true when it may be in
    Filas queda;
    const char* palabras;
  } casos[] = {
      {"every row in", {}, Filas::Escritas, "1 card made, the stay not recorded: database or disk is full"},
      {"a row in doubt", {true}, Filas::Inciertas, "1 card made and may not be recorded: database or disk is full"},
      {"a row missing, then one in doubt", {false, true}, Filas::NoEscritas,
       "1 card made and not recorded: database or disk is full"},
      {"a row in doubt, then one missing", {true, false}, Filas::NoEscritas,
       "1 card made and not recorded: database or disk is full"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Declared outside the inner block because the annotator writes into it and it is read after
    // the annotator is gone.
    DesenlacePeticion d = Pide(1);
    {
      // AvisaFilaLogFallida is not told which request it concerns, so its notices can reach this
      // outcome only while the annotator lives. The block ends it before the result is read.
      AnotadorPeticion anotador(d);
      anotador.Empieza(1);
      // The notices must fall between Empieza and Hecha to count for card 1. For the filas {true,
      // false} the card is first in doubt and then surely without a row, and Hecha must store it
      // as NoEscritas.
      for (const bool incierta : c.filas) AvisaFilaLogFallida(lleno, incierta);
      anotador.Hecha(QStringLiteral("04A1B2C3"));
    }
    // Stops the test here if no card was recorded, since the next line reads the first element.
    ASSERT_EQ(d.hechas.size(), 1u);
    EXPECT_EQ(d.hechas[0].filas, c.queda);
    // A stay that was not stored makes the three states of the rows visible in the words: rows in
    // give "the stay not recorded", rows in doubt "may not be recorded", and rows missing "not
    // recorded" for the card as a whole.
    d = Estancia_(d, Estancia::NoGuardada, kLleno);
    EXPECT_EQ(DiceDesenlace(d).palabras.toStdString(), c.palabras);
  }
}

}  // namespace

// Whether the database file can be written is asked while SQLite may hold locks on it in
// this process (a write it refused, a request's start): the question must leave them held,
// or another workstation could write in the middle of this one's transaction.
TEST(DesenlacePeticion, AskingWhetherTheFileCanBeWrittenKeepsTheLocksHeld) {
  QTemporaryDir carpeta;
  ASSERT_TRUE(carpeta.isValid());
  const QString fichero = carpeta.filePath(QStringLiteral("hotel.mdb"));
  // The question looks at the file named in the settings only when the engine is not MySQL. The
  // path set on the next line must be the one the connection opens, or the check would touch a
  // file that nobody has locked.
  FijaModoMySQL(false);
  Ajustes().FicheroBD = fichero;
  {
    // The inner block makes the connection handle and the query go out of scope before
    // removeDatabase is called, because Qt warns of a connection still in use when a handle to it
    // is alive.
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cerrojo"));
    bd.setDatabaseName(fichero);
    ASSERT_TRUE(bd.open());
    QSqlQuery q(bd);
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE t (a INTEGER)")));
    // IMMEDIATE takes SQLite's write lock at once instead of at the first write. The table was
    // created before it, outside the transaction, so the other process finds a table to insert
    // into and can fail only on the lock.
    ASSERT_TRUE(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO t VALUES (1)")));

    // An empty answer means nothing was found against writing. On POSIX systems, closing any
    // descriptor of a file drops all the locks the process holds on it, so a check that opened and
    // closed the file would release SQLite's locks without SQLite noticing.
    EXPECT_EQ(FicheroBDNoEscribible(), QString());

    // Another process: the file is still locked against its write.
    QProcess otro;
    // The lock has to be tried from outside, as the question is whether another process is still
    // kept out. This needs the sqlite3 command to be found on the path; if it cannot be started,
    // the wait below fails and ends the test.
    otro.start(QStringLiteral("sqlite3"), {fichero, QStringLiteral("INSERT INTO t VALUES (2);")});
    ASSERT_TRUE(otro.waitForFinished(10000));
    EXPECT_NE(otro.exitCode(), 0) << "another process wrote while this one held the file";
    // A failing exit code alone could come from a bad path or a missing table. The message shows
    // that the lock was the reason.
    EXPECT_TRUE(otro.readAllStandardError().contains("locked"));
    // The transaction must still be whole after the check and the refused write, so its commit has
    // to succeed.
    ASSERT_TRUE(q.exec(QStringLiteral("COMMIT")));
    bd.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("cerrojo"));
  // The settings are shared by the whole process, and the temporary directory goes away with this
  // test, so its path must not stay behind.
  Ajustes().FicheroBD.clear();
}
