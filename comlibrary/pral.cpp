#include "comlibrary/pral.h"

#include "encoders/MSR100.h"
#include "lockdb/AbreBD.h"
#include "lockdb/ZR_DB.h"
#include "pmslink/api/Pausa.h"
#include "shared/EstadoPrograma.h"
#include "shared/Log.h"
#include "shared/RtError.h"

#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace {

thread_local std::unique_ptr<pral> t_pral;
// The calling thread's call asked to end: its databases close as the call returns.
thread_local bool t_cierrePedido = false;

std::function<void()>& CierraTodoInstalado() {
  static std::function<void()> cierra;
  return cierra;
}

// Where the program would end: the operation makes no further card (as in the program,
// which ends once the operation is over) and the close waits for the end of the call, since
// the code that asked still holds the database object.
void PideCierre() {
  Estado().SalidaPedida = true;
  t_cierrePedido = true;
}

}  // namespace

pral::pral() : TimerPausa(new QTimer(this)) {
  // A host thread that Qt did not start has no event dispatcher until an event loop is
  // made in it; the timer needs one before its first start.
  { QEventLoop preparaHilo; }
  TimerPausa->setObjectName(QStringLiteral("TimerPausa"));
  TimerPausa->setInterval(350);
  TimerPausa->setSingleShot(true);
  TimerPausa->setTimerType(Qt::PreciseTimer);
}

pral::~pral() = default;

pral& Pral() {
  if (!t_pral) t_pral = std::make_unique<pral>();
  return *t_pral;
}

bool PralCargado() { return t_pral != nullptr; }

void DescargaPral() { t_pral.reset(); }

void InstalaHostLibreria(std::function<void()> cierraTodo) {
  CierraTodoInstalado() = std::move(cierraTodo);
  FijaTimerPausa([] { return Pral().TimerPausa; });
  FijaControlPuertoMSR100({[] { return Pral().MSComm1.CommPort(); },
                           [](qint16 puerto) { Pral().MSComm1.setCommPort(puerto); }});
  FijaAccionSalida(PideCierre);
  FijaAccionConexionPerdida(PideCierre);
}

void TrasLlamadaLibreria() {
  if (!t_cierrePedido) {
    // Between calls the host keeps only what the next call needs: the lock database stays
    // open, without the pages its engine cached during the call.
    try {
      if (ZR_DB* bd = BaseDatos()) bd->SueltaMemoria();
    } catch (...) {
    }
    return;
  }
  t_cierrePedido = false;
  Estado().SalidaPedida = false;
  try {
    GrabaLog(QStringLiteral("CierraTodo"), QStringLiteral("the call asked to end: the databases are closed"));
    if (CierraTodoInstalado()) CierraTodoInstalado()();
  } catch (...) {
    try {
      GrabaError(QStringLiteral("CierraTodo"), CapturaError());
    } catch (...) {
    }
  }
}
