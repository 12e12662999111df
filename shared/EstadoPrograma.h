#pragma once

#include <QString>

#include <functional>

// Program-wide state of the card operation in progress and of the last error, shared by
// the PMS link, the card-issuing core and the helpers that show messages. One instance
// per process; tests start each case from ReiniciaEstadoPrograma().
struct EstadoPrograma {
  // "0" shows no message box and no insert-card prompt; anything else shows them.
  QString MostrarMensajes;
  // An error text appended to the next message box shown, then emptied.
  QString ErrorPendiente;
  bool TiempoAgotado = false;
  bool Cancelado = false;
  bool AvisoTarjetaMostrado = false;
  QString UsuarioActual;
  QString HabitacionActual;
  QString TextoResultadoOperacion;

  // The program was asked to end: a card operation that runs makes no further card and
  // ends with a failure, no further one starts (its request fails at once), then the
  // program ends.
  bool SalidaPedida = false;

  // The last error logged with GrabaError, read by the PMS answer builder.
  QString ErrorUltimoNumero;
  QString ErrorUltimoTexto;
  QString ErrorUltimoProcedimiento;
};

EstadoPrograma& Estado();
void ReiniciaEstadoPrograma();

// Ends the program in order (the interface program's shutdown), for code below the program
// that must stop it after the operator chose Abort. The program installs the action at
// start; without one (a library host, a test) the request is only logged.
void FijaAccionSalida(std::function<void()> accion);
void PideSalida();
