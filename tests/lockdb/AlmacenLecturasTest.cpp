/*
 * Tests the store that keeps results of database reads in memory, and above all when it must let
 * them go. A read is found again by its SQL text and its values; a settings table is kept apart,
 * under the number of the request that read it. The tests fill a store, tell it of a write, a
 * rollback, a reopen or a new request, and look for what is left: a null pointer means dropped. No
 * database takes part: rows are made by hand, and a write is only SQL text given to Escritura.
 */
#include "lockdb/AlmacenLecturas.h"

#include "shared/RtError.h"

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

// The row with codigo 1 stands in the middle, so code that took the first or the last row by
// position would be caught.
Recordset FilasCfg() {
  return Recordset({"codigo", "idioma"}, {{qlonglong(0), "ingles"}, {qlonglong(1), "espanol"}, {qlonglong(2), "aleman"}});
}

Recordset UnaFila(const QString& valor) { return Recordset({"valor"}, {{valor}}); }

const QString kFilaCfg = QStringLiteral("SELECT * FROM \"cfg\" WHERE codigo = 1");
const QString kAreas = QStringLiteral("SELECT sector FROM areas WHERE tipodispkey <> ? GROUP BY sector");
const QString kSinTablas = QStringLiteral("PRAGMA page_size");

// What is kept at the start of every row: the settings row (taken from the table's rows),
// the areas' sectors, a read whose tables cannot be told, and the settings table as
// request 1 read it, all at data version 7 (a file) or at none (a server does not tell).
void Llena(AlmacenLecturas& a, std::optional<qint64> version = 7) {
  // Has to come before the reads are kept: it sets the data version and the request under which
  // the store holds them.
  a.Renueva(version, 1);
  a.GuardaDerivada(kFilaCfg, FilaUno("cfg", FilasCfg()), {"cfg"});
  a.Guarda(kAreas, {"L"}, UnaFila("1"));
  a.Guarda(kSinTablas, {}, UnaFila("4096"));
  a.GuardaAjustes("cfg", 1, FilasCfg());
}

struct CasoSuceso {
  const char* nombre;
  std::optional<qint64> version;
  std::function<void(AlmacenLecturas&)> suceso;
  quint64 peticion;  // the request that asks afterwards
  // Whether each of the four things kept by Llena is still found after the event.
  bool filaCfg, areas, sinTablas, ajustes;
};

// The store drops too much rather than too little. A write that plainly names one table drops the
// reads of that table, whatever its quotes or letter case, and those without a known table. If the
// text starts with a comment or joins tables, the target cannot be told and everything goes, the
// settings copy included.
TEST(AlmacenLecturas, WhatDropsWhat) {
  const CasoSuceso casos[] = {
      {"NothingHappens", 7, [](AlmacenLecturas&) {}, 1, true, true, true, true},
      {"AWriteToAnotherTable", 7, [](AlmacenLecturas& a) { a.Escritura("INSERT INTO log (tipo) VALUES (?)"); }, 1, true,
       true, false, true},
      {"AWriteToTheSettingsTable", 7, [](AlmacenLecturas& a) { a.Escritura("UPDATE cfg SET idioma = ? WHERE codigo = 1"); },
       1, false, true, false, false},
      {"AWriteToTheSettingsTableInAnotherCase", 7, [](AlmacenLecturas& a) { a.Escritura("update `CFG` set idioma = ?"); },
       1, false, true, false, false},
      {"AWriteToTheAreas", 7, [](AlmacenLecturas& a) { a.Escritura("delete from areas where codigo = ?"); }, 1, true, false,
       false, true},
      {"AWriteWhoseTableCannotBeTold", 7, [](AlmacenLecturas& a) { a.Escritura("/* x */ update log set tipo = tipo"); }, 1,
       false, false, false, false},
      {"AWriteThatJoinsTables", 7,
       [](AlmacenLecturas& a) { a.Escritura("UPDATE checkin JOIN reservas ON 1 = 1 SET estado = 2"); }, 1, false, false,
       false, false},
      {"ARollback", 7, [](AlmacenLecturas& a) { a.Deshecho(); }, 1, false, false, false, false},
      {"TheKeptReadsForgotten", 7, [](AlmacenLecturas& a) { a.OlvidaLecturas(); }, 1, false, false, false, true},
      {"AReopen", 7, [](AlmacenLecturas& a) { a.Reinicia(); }, 1, false, false, false, false},
      {"ANewRequestWithTheSameDataVersion", 7, [](AlmacenLecturas& a) { a.Renueva(7, 2); }, 2, true, true, true, true},
      {"ANewRequestAfterAnotherConnectionChangedTheData", 7, [](AlmacenLecturas& a) { a.Renueva(8, 2); }, 2, false, false,
       false, false},
      {"ANewRequestWhereTheVersionCannotBeKnown", 7, [](AlmacenLecturas& a) { a.Renueva(std::nullopt, 2); }, 2, false,
       false, false, false},
      {"AReopenForgetsTheVersionItWasKeptAt", 7,
       [](AlmacenLecturas& a) {
         // Reinicia forgets version 7, so the read kept after it belongs to no known version. When
         // Renueva brings 7 again, the store cannot tell that nothing changed in between, and
         // drops the read.
         a.Reinicia();
         a.Guarda(kAreas, {"L"}, UnaFila("1"));
         a.Renueva(7, 2);
       },
       2, false, false, false, false},
      {"TheSettingsTableOfAnEarlierRequestIsNotThisOnes", 7, [](AlmacenLecturas&) {}, 2, true, true, true, false},
      {"EveryNewRequestOnAServerReadsAgain", std::nullopt, [](AlmacenLecturas& a) { a.Renueva(std::nullopt, 2); }, 2,
       false, false, false, false},
  };
  for (const CasoSuceso& c : casos) {
    SCOPED_TRACE(c.nombre);
    AlmacenLecturas a;
    Llena(a, c.version);
    c.suceso(a);
    EXPECT_EQ(a.Busca(kFilaCfg) != nullptr, c.filaCfg);
    EXPECT_EQ(a.Busca(kAreas, {"L"}) != nullptr, c.areas);
    EXPECT_EQ(a.Busca(kSinTablas) != nullptr, c.sinTablas);
    // The request number counts here even without an event: a copy read by request 1 is not found
    // for request 2, while the other three reads still are.
    EXPECT_EQ(a.AjustesDe("cfg", c.peticion) != nullptr, c.ajustes);
  }
}

// Type and text of the values are both part of the key: the number 1 finds its read, the text "1"
// does not, and neither does the same SQL without values.
TEST(AlmacenLecturas, AReadIsKeptForItsOwnValues) {
  AlmacenLecturas a;
  a.Guarda(kAreas, {"L"}, UnaFila("L"));
  a.Guarda(kAreas, {1}, UnaFila("one"));
  ASSERT_NE(a.Busca(kAreas, {"L"}), nullptr);
  EXPECT_EQ(a.Busca(kAreas, {"L"})->Campo(0).toString(), "L");
  EXPECT_EQ(a.Busca(kAreas, {1})->Campo(0).toString(), "one");
  EXPECT_EQ(a.Busca(kAreas, {"1"}), nullptr);  // the same text, another type
  EXPECT_EQ(a.Busca(kAreas, {"C"}), nullptr);
  EXPECT_EQ(a.Busca(kAreas), nullptr);
  // A Null compares with nothing in SQL, an empty text with an empty text: never the same read.
  a.Guarda(kAreas, {QVariant(QString())}, UnaFila("null"));
  EXPECT_EQ(a.Busca(kAreas, {QVariant(QStringLiteral(""))}), nullptr);
  a.Guarda(kAreas, {QVariant(QStringLiteral(""))}, UnaFila("empty"));
  EXPECT_EQ(a.Busca(kAreas, {QVariant(QString())})->Campo(0).toString(), "null");
  // A QVariant of type QString without a value is the same Null to the store as one that holds a
  // null QString.
  EXPECT_EQ(a.Busca(kAreas, {QVariant(QMetaType::fromType<QString>())})->Campo(0).toString(), "null");
  // Kept reads stay where callers point while others are added.
  const Recordset* primera = a.Busca(kAreas, {"L"});
  // Fifty more entries would make a container that moves its elements as it grows do so; the equal
  // pointer below shows that the first entry stayed in place.
  for (int i = 0; i < 50; ++i) a.Guarda(kAreas, {QStringLiteral("x%1").arg(i)}, UnaFila("x"));
  EXPECT_EQ(a.Busca(kAreas, {"L"}), primera);
}

// The request's own write keeps its copy of the settings table, holding the new value in
// row codigo = 1 only; what else kept the table goes.
TEST(AlmacenLecturas, TheRequestsOwnSettingsWriteKeepsItsCopyInStep) {
  AlmacenLecturas a;
  Llena(a);
  AlmacenLecturas::AjustesPeticion* copia = a.AjustesDe("cfg", 1);
  ASSERT_NE(copia, nullptr);
  // The copy can also hold row 1 ready taken out. It is filled here so that the write has two
  // places to bring up to date.
  copia->fila = FilaUno("cfg", copia->filas);
  // The write itself is passed in as a function, and its row count is handed back. On its own, the
  // Escritura inside would drop the settings copy, as in WhatDropsWhat; EscribeAjuste is what
  // keeps the copy and puts "frances" into it.
  const int filas = a.EscribeAjuste("cfg", 1, "idioma", "frances", [&] {
    a.Escritura("UPDATE \"cfg\" SET \"idioma\" = ? WHERE codigo = 1");
    return 1;
  });
  EXPECT_EQ(filas, 1);
  EXPECT_EQ(a.Busca(kFilaCfg), nullptr);
  copia = a.AjustesDe("cfg", 1);
  ASSERT_NE(copia, nullptr);
  QStringList idiomas;
  for (copia->filas.MoveFirst(); !copia->filas.Eof(); copia->filas.MoveNext())
    idiomas << copia->filas.Campo("idioma").toString();
  EXPECT_EQ(idiomas.join(u','), "ingles,frances,aleman");
  ASSERT_TRUE(copia->fila.has_value());
  EXPECT_EQ(copia->fila->Campo("idioma").toString(), "frances");
}

TEST(AlmacenLecturas, AnotherRequestsCopyOrAFailedWriteDropsTheCopy) {
  // Request 2 may not update a copy that request 1 read, so the copy goes. After a failed write
  // nobody can tell from here what the table holds, so the copy goes too, and the exception still
  // reaches the caller.
  const struct {
    const char* nombre;
    quint64 peticion;
    bool falla;
  } casos[] = {{"TheCopyOfAnEarlierRequest", 2, false}, {"AWriteThatFails", 1, true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    AlmacenLecturas a;
    Llena(a);
    const auto escribe = [&] {
      a.Escritura("UPDATE cfg SET idioma = ? WHERE codigo = 1");
      if (c.falla) throw std::runtime_error("disk full");
      return 1;
    };
    if (c.falla) {
      EXPECT_THROW(a.EscribeAjuste("cfg", c.peticion, "idioma", "frances", escribe), std::runtime_error);
    } else {
      a.EscribeAjuste("cfg", c.peticion, "idioma", "frances", escribe);
    }
    EXPECT_EQ(a.AjustesDe("cfg", 1), nullptr);
    EXPECT_EQ(a.AjustesDe("cfg", 2), nullptr);
  }
}

// The row is chosen by codigo, not by position. A table without a row 1 gives an empty Recordset,
// which is no error; a table without the codigo column is one.
TEST(AlmacenLecturas, RowOneOfASettingsTable) {
  const Recordset fila = FilaUno("cfg", FilasCfg());
  ASSERT_EQ(fila.RecordCount(), 1);
  EXPECT_EQ(fila.Campo("idioma").toString(), "espanol");
  EXPECT_EQ(FilaUno("cfg", Recordset({"codigo"}, {{qlonglong(3)}})).RecordCount(), 0);
  try {
    // Caught by hand instead of with EXPECT_THROW, because the origin and the text of the error
    // are checked as well.
    FilaUno("cfg_especial", UnaFila("x"));
    ADD_FAILURE() << "a table without codigo gave a row";
  } catch (const RtError& e) {
    EXPECT_EQ(e.Origen, "ZR_DB.FilaAjustes");
    EXPECT_TRUE(e.Descripcion.contains("cfg_especial"));
  }
}

}  // namespace
