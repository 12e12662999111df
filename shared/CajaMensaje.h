#pragma once

#include <QString>

// The platform's message box, behind a replaceable sink: a window on a desktop, and on
// a server or in CI (no display) a sink that logs the text and answers with the box's
// default button. Callers normally go through Mensaje, which also honours MostrarMensajes.

// Button sets, icons and default-button bits of a box style, and the answer codes.
namespace Caja {
constexpr int OK = 0, OKCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5;
constexpr int Critical = 16, Question = 32, Exclamation = 48, Information = 64;
constexpr int DefaultButton2 = 256, DefaultButton3 = 512, SystemModal = 4096;
constexpr int RespOK = 1, RespCancel = 2, RespAbort = 3, RespRetry = 4, RespIgnore = 5, RespYes = 6, RespNo = 7;
}  // namespace Caja

class SumideroMensajes {
 public:
  virtual ~SumideroMensajes() = default;
  // Shows the box and returns the answer code of the button pressed.
  virtual int Muestra(const QString& texto, int estilo, const QString& titulo) = 0;
  // Whether a person reads the boxes and picks the answer; a sink that answers by itself
  // says no, so that nothing keeps asking it again.
  virtual bool RespondePersona() const = 0;
};

// Shows a box through the installed sink, whatever MostrarMensajes says.
int MuestraCaja(const QString& texto, int estilo, const QString& titulo);

// Installs a sink (not owned); nullptr returns to the headless sink.
void FijaSumideroMensajes(SumideroMensajes* sumidero);

// Whether a person answers the boxes of the installed sink. A loop that repeats a step on
// the operator's answer (Retry) repeats it at most IntentosSinPersona times when nobody
// can answer, or when messages are off.
bool CajasConPersona();
inline constexpr int IntentosSinPersona = 3;

// The answer of the default button of a style (first, second or third button).
int RespuestaPorDefecto(int estilo);

// The title boxes get when the caller gives none: the program's name unless set.
QString TituloAplicacion();
void FijaTituloAplicacion(const QString& titulo);
