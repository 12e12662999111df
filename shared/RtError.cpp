/*
 * Builds errors in two ways: from a known number, whose fixed text is looked up, or from the
 * exception in flight, which is rethrown and sorted by type.
 */
#include "shared/RtError.h"

#include <new>
#include <stdexcept>

RtError ErrorEstandar(int numero, const QString& origen) {
  QString texto;
  switch (numero) {
    case Errores::LlamadaNoValida: texto = QStringLiteral("Invalid procedure call or argument"); break;
    case Errores::Desbordamiento: texto = QStringLiteral("Overflow"); break;
    case Errores::SinMemoria: texto = QStringLiteral("Out of memory"); break;
    case Errores::FueraDeIntervalo: texto = QStringLiteral("Subscript out of range"); break;
    case Errores::TiposNoCoinciden: texto = QStringLiteral("Type mismatch"); break;
    case Errores::ObjetoNoFijado: texto = QStringLiteral("Object variable or With block variable not set"); break;
    case Errores::UsoNoValidoDeNull: texto = QStringLiteral("Invalid use of Null"); break;
    // The number given is kept even when it has no text here: 75 stays 75, described as "Internal
    // error".
    default: texto = QStringLiteral("Internal error"); break;
  }
  return RtError(numero, texto, origen);
}

RtError CapturaError() {
  try {
    // Rethrows the exception being handled; with none, the program would terminate. The handlers
    // go from specific to general, since std::exception placed first would catch the others.
    throw;
  } catch (const RtError& e) {
    return e;
  } catch (const std::bad_alloc&) {
    return ErrorEstandar(Errores::SinMemoria);
  } catch (const std::out_of_range& e) {
    return RtError(Errores::FueraDeIntervalo, QString::fromLocal8Bit(e.what()));
  } catch (const std::invalid_argument& e) {
    return RtError(Errores::LlamadaNoValida, QString::fromLocal8Bit(e.what()));
  } catch (const std::exception& e) {
    return RtError(Errores::ErrorInterno, QString::fromLocal8Bit(e.what()));
  } catch (...) {
    return ErrorEstandar(Errores::ErrorInterno);
  }
}
