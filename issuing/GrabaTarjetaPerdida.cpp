/*
 * Turns a loss noted by the card operations into a failed card, and looks for the card once more
 * after the writes. ConfirmaTarjeta only notes what it finds; the PerdidaEn call that follows it
 * fails the card and reports why. The report is made once per card, at the first step that asks.
 */
#include "encoders/ControladorGrabador.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/FalloGrabador.h"
#include "encoders/OperacionesTarjeta.h"
#include "issuing/AnotadorPeticion.h"
#include "issuing/GrabaTarjetaPasos.h"
#include "shared/EstadoPrograma.h"
#include "shared/Log.h"
#include "shared/RtError.h"

bool PerdidaEn(TarjetaEnCurso& t, const char* paso) {
  const PerdidaTarjeta& p = TarjetaPerdida();
  if (p.resultado == 0) return false;
  if (t.perdida) return true;
  t.perdida = true;
  // An earlier failure stays in r, while the log entry carries the loss's own result.
  if (t.r == 0) t.r = p.resultado;
  const QString donde = QLatin1String(paso) + (p.sector >= 0 ? QStringLiteral(" (sector %1)").arg(p.sector) : QString());
  // The operation's result text, the request and the error log say the same.
  Estado().TextoResultadoOperacion = QStringLiteral("Card or link lost at the %1").arg(donde);
  AnotaPorqueTarjeta(Estado().TextoResultadoOperacion);
  GrabaError(QStringLiteral("Escribe_Tarjeta"), RtError(p.resultado, p.motivo), Estado().TextoResultadoOperacion);
  return true;
}

void ConfirmaTarjeta() {
  // An encoder that cannot look for the card leaves the write as its results say.
  if (!CapacidadesGrabadorActual().buscaTarjeta) return;
  const EstadoGrabador& e = Grabador();
  // Copied before the detection, because e is a live reference and UIDTarjeta may change under it.
  const QString uid = e.UIDEnCurso.value_or(QString()).isEmpty() ? e.UIDTarjeta : *e.UIDEnCurso;
  const qint16 d = RF_DetectaTarjeta();
  // Two empty UIDs also match, so a card without a known UID passes on detection alone.
  if (d == 0 && e.UIDTarjeta == uid) return;
  if (d != 0)
    AnotaPerdidaTarjeta(d, -1, QStringLiteral("the card no longer answers"));
  else if (e.UIDTarjeta.isEmpty())
    AnotaPerdidaTarjeta(ResultadoTarjeta::TarjetaDeOtroTipo, -1, QStringLiteral("no card answered where the card was"));
  else
    AnotaPerdidaTarjeta(ResultadoTarjeta::TarjetaDeOtroTipo, -1,
                        QStringLiteral("another card (UID %1) stands where the card was").arg(e.UIDTarjeta));
}
