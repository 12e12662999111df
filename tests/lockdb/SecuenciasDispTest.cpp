/*
 * Drives the per-owner counters of secuenciasdisp on both engines. Lee_Secuencias_Disp creates an
 * owner's row if there is none; mode "N" advances the named device's counter in an existing row,
 * and "D" returns what is stored. Fila plants rows at chosen values, so a test can start one step
 * before a limit and then read back with "D" what was really saved.
 */
#include "lockdb/AbreBD.h"
#include "lockdb/SecuenciasDisp.h"
#include "lockdb/ZR_DB.h"
#include "shared/RtError.h"
#include "tests/support/SitioBD.h"

namespace {

class SecuenciasDispositivo : public PruebaBD {
 protected:
  void Fila(const char* tipo, const char* codigo, int c, int cil, int asc, int cilsec, int qtl) {
    Ejecuta("INSERT INTO secuenciasdisp (tipotabla, codigotabla, codigo, codigocil, secuenciaascensor, "
            "secuenciacilindro, secuenciaquilta) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {tipo, codigo, c, cil, asc, cilsec, qtl});
  }
};
EN_AMBOS_MOTORES(SecuenciasDispositivo);

// Creating the row does not advance it: the first "N" answers 1, the second 2, and "D" still reads
// 2.
TEST_P(SecuenciasDispositivo, AnOwnerGetsItsRowOnFirstUseAndAdvancesOnNewCards) {
  const SecuenciaDisp primera = Lee_Secuencias_Disp("H", "101", "N", "ASC");
  EXPECT_EQ(primera.codigo, 1);
  EXPECT_EQ(primera.codigocil, 1);
  EXPECT_EQ(primera.secuenciaascensor, 1);
  EXPECT_EQ(primera.secuenciacilindro, 1);
  EXPECT_EQ(primera.secuenciaquilta, 1);
  EXPECT_EQ(Lee_Secuencias_Disp("H", "101", "N", "ASC").secuenciaascensor, 2);
  EXPECT_EQ(Lee_Secuencias_Disp("H", "101", "D", "ASC").secuenciaascensor, 2);
}

// The highest code, 7, gives 8, and the new row's cylinder code is that same 8. Asked for "CIL",
// the next code comes from the highest cylinder code instead: 12 gives 13.
TEST_P(SecuenciasDispositivo, NewOwnersTakeTheNextCode) {
  Fila("H", "1", 7, 12, 1, 1, 1);
  Fila("S", "2", 3, 4, 1, 1, 1);
  const SecuenciaDisp r = Lee_Secuencias_Disp("G", "5", "D", "QTL");
  EXPECT_EQ(r.codigo, 8);
  EXPECT_EQ(r.codigocil, 8);
  EXPECT_EQ(Siguiente_Codigo_Secuencia("CIL"), 13);
}

struct CasoAvance {
  const char* nombre;
  const char* dispositivo;
  int secuencia;  // the starting value of the kind's sequence
  int esperada;
  int codigocil;  // the cylinder code expected afterwards
};

TEST_P(SecuenciasDispositivo, SequencesWrapOrRenewTheirCode) {
  const CasoAvance casos[] = {{"ServiceAt125Wraps", "QTL", 125, 1, 12}, {"ServiceAt124", "QTL", 124, 125, 12},
                              {"CylinderAt254NewCode", "CIL", 254, 0, 21}, {"CylinderAt253", "CIL", 253, 254, 12}};
  for (const CasoAvance& c : casos) {
    SCOPED_TRACE(c.nombre);
    Ejecuta("DELETE FROM secuenciasdisp");
    Fila("H", "0101", 7, 12, 1, c.secuencia, c.secuencia);
    // This row holds the highest cylinder code, so a renewed code is 20 + 1 = 21, not 12 + 1 = 13.
    Fila("S", "9", 9, 20, 1, 1, 1);
    const SecuenciaDisp r = Lee_Secuencias_Disp("H", "0101", "N", c.dispositivo);
    EXPECT_EQ(QString(c.dispositivo) == "CIL" ? r.secuenciacilindro : r.secuenciaquilta, c.esperada);
    EXPECT_EQ(r.codigocil, c.codigocil);
    const SecuenciaDisp guardada = Lee_Secuencias_Disp("H", "0101", "D", c.dispositivo);
    EXPECT_EQ(guardada.secuenciacilindro, r.secuenciacilindro);
    EXPECT_EQ(guardada.secuenciaquilta, r.secuenciaquilta);
    EXPECT_EQ(guardada.codigocil, r.codigocil);
  }
}

// 32767 is the largest signed 16-bit value. The refused advance must leave the row at that value
// and no transaction open.
TEST_P(SecuenciasDispositivo, TheLiftSequenceNeverWrapsAndAnOverflowChangesNothing) {
  Fila("H", "0101", 7, 12, 32767, 1, 1);
  EXPECT_THROW(Lee_Secuencias_Disp("H", "0101", "N", "ASC"), RtError);
  EXPECT_EQ(Lee_Secuencias_Disp("H", "0101", "D", "ASC").secuenciaascensor, 32767);
  EXPECT_FALSE(BaseDatosActual().EnTransaccion());
}

TEST_P(SecuenciasDispositivo, OwnersAreFoundByTheirCodeOnly) {
  Fila("H", "0101", 7, 12, 1, 1, 1);
  QString tipo, codigo;
  Lee_Secuencia_Codigo(7, tipo, codigo);
  EXPECT_EQ(tipo, "H");
  EXPECT_EQ(codigo, "0101");
  // 12 is the row's cylinder code, not its owner code, so both outputs, still holding the previous
  // answer, must come back empty.
  Lee_Secuencia_Codigo(12, tipo, codigo);
  EXPECT_EQ(tipo, "");
  EXPECT_EQ(codigo, "");
}

// A missing row is created with ones, but a NULL in a row that exists is not replaced by a
// default.
TEST_P(SecuenciasDispositivo, ANullInAnExistingRowIsAFailure) {
  Fila("H", "0101", 7, 12, 1, 1, 1);
  Ejecuta("UPDATE secuenciasdisp SET secuenciaquilta = NULL");
  EXPECT_THROW(Lee_Secuencias_Disp("H", "0101", "N", "QTL"), RtError);
}

}  // namespace
