#pragma once

#include <QString>

#include <exception>
#include <string>

// A run-time error of the system: the number and description that the logs and the
// PMS answer texts carry, and the procedure that raised it. Procedures that trap their
// own errors catch it (and any std::exception, through CapturaError) and turn it into
// a status; it never crosses a subsystem's public function, a Qt slot or a thread.
struct RtError : std::exception {
  int Numero = 0;
  QString Descripcion;
  QString Origen;
  // The error log holds this failure already (a lost server, said where it was first met):
  // the handlers it reaches keep it as the last error without a second line.
  bool Dicho = false;
  // The statement never reached the server (there was no connection to send it on), so
  // whatever it would have written is surely not there.
  bool SinEnviar = false;

  RtError() = default;
  RtError(int numero, QString descripcion, QString origen = QString())
      : Numero(numero), Descripcion(std::move(descripcion)), Origen(std::move(origen)) {
    mensaje_ = (QString::number(Numero) + u' ' + Descripcion).toStdString();
  }

  const char* what() const noexcept override { return mensaje_.c_str(); }

 private:
  std::string mensaje_;
};

// Well-known numbers, with the platform's usual descriptions.
namespace Errores {
constexpr int LlamadaNoValida = 5;       // "Invalid procedure call or argument"
constexpr int Desbordamiento = 6;        // "Overflow"
constexpr int SinMemoria = 7;            // "Out of memory"
constexpr int FueraDeIntervalo = 9;      // "Subscript out of range"
constexpr int TiposNoCoinciden = 13;     // "Type mismatch"
constexpr int ErrorInterno = 51;         // "Internal error"
constexpr int ObjetoNoFijado = 91;       // "Object variable or With block variable not set"
constexpr int UsoNoValidoDeNull = 94;    // "Invalid use of Null"
}  // namespace Errores

// Builds the error of a standard description for a well-known number.
RtError ErrorEstandar(int numero, const QString& origen = QString());

// To be called inside a catch block: the exception being handled as an RtError
// (other exceptions become number 51, 7 for memory, 9 for out_of_range, 5 for
// invalid_argument, keeping their what() text).
RtError CapturaError();
