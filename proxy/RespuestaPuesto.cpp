/*
 * Assembles one answer from reads of any size, as a small state machine. Anade takes bytes while
 * the state is Incompleta, Cierra and Vence turn an unfinished answer into a broken one, and Rompe
 * is the one path to Rota. Completa and Rota are final.
 */
#include "proxy/RespuestaPuesto.h"

namespace {
constexpr char kSTX = '\x02';
constexpr char kETX = '\x03';
}  // namespace

RespuestaPuesto::Estado RespuestaPuesto::Rompe(const QString& motivo) {
  motivo_ = motivo;
  estado_ = Estado::Rota;
  return estado_;
}

RespuestaPuesto::Estado RespuestaPuesto::Anade(const char* datos, qsizetype largo) {
  if (estado_ != Estado::Incompleta || largo <= 0) return estado_;
  recibidos_ += largo;
  for (qsizetype i = 0; i < largo; ++i) {
    const char c = datos[i];
    if (registro_.isEmpty()) {
      if (c != kSTX) {
        // Keeps up to kPrincipio of the stray bytes so that Principio has something to show;
        // registro_ then holds no record.
        registro_.append(datos + i, qMin(largo - i, kPrincipio));
        return Rompe(QStringLiteral("not a record"));
      }
      registro_.append(c);
      continue;
    }
    if (c == kSTX) {
      registro_.append(c);
      return Rompe(QStringLiteral("a record began before the answer ended"));
    }
    registro_.append(c);
    if (c == kETX) {
      estado_ = Estado::Completa;
      return estado_;
    }
    // Tested at each byte, so however large the read, registro_ ends at most one byte past
    // limite_.
    if (registro_.size() > limite_) return Rompe(QStringLiteral("longer than %1 bytes").arg(limite_));
  }
  return estado_;
}

RespuestaPuesto::Estado RespuestaPuesto::Cierra() {
  if (estado_ != Estado::Incompleta) return estado_;
  return Rompe(Vacia() ? QStringLiteral("closed without an answer") : QStringLiteral("closed before the answer ended"));
}

RespuestaPuesto::Estado RespuestaPuesto::Vence() {
  // Silence is not a broken answer: with no byte received the state stays Incompleta, and the
  // caller can tell the two apart.
  if (estado_ != Estado::Incompleta || Vacia()) return estado_;
  return Rompe(QStringLiteral("the answer did not end within the wait"));
}
