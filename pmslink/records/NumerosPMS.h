#pragma once

#include "shared/Log.h"
#include "shared/RtError.h"

#include <QString>

#include <optional>

// Numbers in PMS fields, read as the original platform's numeric test and conversions did:
// blanks around, a sign, digits with at most one decimal point, an optional exponent.
std::optional<double> NumeroDeTexto(const QString& texto);

// Rounds halves to the even neighbour into 16 bits; raises Overflow outside -32768..32767.
qint16 Entero16(double valor);

// A 16-bit field value: raises Type mismatch when the text is no number, Overflow when it
// does not fit.
qint16 Entero16DeTexto(const QString& texto);

// A PMS date yymmdd as yyyymmdd (00-29 are 2000-2029; a day or month beyond its range
// rolls over); raises Type mismatch when the value does not start with six digits.
QString FechaPMS(const QString& valor);

// Runs the conversion of one field; a failure is logged under the procedure and the field
// keeps the value it had.
template <typename F>
void LeeCampo(const QString& procedimiento, F&& conversion) {
  try {
    conversion();
  } catch (...) {
    GrabaError(procedimiento, CapturaError());
  }
}
