/*
 * Answers each encoder-service call by raising RtError with the function's name, so no caller
 * receives an invented result.
 */
#include "issuing/ServicioPendiente.h"

#include "shared/RtError.h"

namespace {
// Being noreturn, it lets the non-void functions below end without a return.
[[noreturn]] void NoDisponible(const char* procedimiento) {
  throw RtError(Errores::ErrorInterno, QStringLiteral("The encoder service link is not available"),
                QLatin1String(procedimiento));
}
}  // namespace

void GeneraTareaQuilta() { NoDisponible("GeneraTareaQuilta"); }
bool TareaEncoderServicio(qint16) { NoDisponible("TareaEncoderServicio"); }
QString LeeFicheroResultado() { NoDisponible("LeeFicheroResultado"); }
