#include "pmslink/api/Pausa.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace {

int g_esperas = 0;

// The timer lives as long as the application object; a new one is made for a new one.
QTimer* TimerPausa() {
  static QPointer<QTimer> timer;
  if (timer.isNull() && QCoreApplication::instance() != nullptr) {
    timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
  }
  return timer.data();
}

std::function<QTimer*()>& FuenteTimer() {
  static std::function<QTimer*()> fuente;
  return fuente;
}

}  // namespace

void FijaTimerPausa(std::function<QTimer*()> fuente) { FuenteTimer() = std::move(fuente); }

void Pausa(int milisegundos) {
  QTimer* timer = FuenteTimer() ? FuenteTimer()() : TimerPausa();
  if (timer == nullptr) return;
  timer->start(qMax(0, milisegundos));
  ++g_esperas;
  QEventLoop bucle;
  const auto conexion = QObject::connect(timer, &QTimer::timeout, &bucle, &QEventLoop::quit);
  // An inner wait may have let the timer tick already: then this wait is over too.
  if (timer->isActive()) bucle.exec();
  QObject::disconnect(conexion);
  --g_esperas;
}

bool PausaEnCurso() { return g_esperas > 0; }
