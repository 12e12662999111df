#pragma once

#include <QString>

// Device codes and running sequences of each card owner (table secuenciasdisp, keyed by
// owner kind and owner number). Several workstations share the database: every
// read-advance-write runs in one transaction with the owner's row locked, and the new
// codes of a new row or cylinder code are taken under the same lock.
struct SecuenciaDisp {
  QString tipotabla;
  QString codigotabla;
  qint16 codigo = 0;
  qint16 codigocil = 0;
  qint16 secuenciaascensor = 0;
  qint16 secuenciaquilta = 0;
  qint16 secuenciacilindro = 0;
};

// The owner's row: created on first use (codes one above the greatest codigo, all three
// sequences 1, not advanced); with mode "N" the sequence of the device kind advances and
// is stored: "ASC" by one (never wrapped: 32767 raises 6 and changes nothing), "CIL" by
// one and past 254 a new cylinder code with sequence 0, any other kind by one and past
// 125 back to 1. Other modes only read. Failures raise RtError.
SecuenciaDisp Lee_Secuencias_Disp(const QString& tipotabla, const QString& codigotabla, const QString& modo,
                                  const QString& dispositivo);
// Writes the record's row, adding it when missing.
void Guarda_Secuencias_Disp(const SecuenciaDisp& registro);
// One above the greatest codigocil ("CIL") or codigo (any other kind); 1 for an empty table.
qint16 Siguiente_Codigo_Secuencia(const QString& dispositivo);
// The owner of the first row with that codigo; both "" when none has it.
void Lee_Secuencia_Codigo(qint16 codigo, QString& tipotabla, QString& codigotabla);
