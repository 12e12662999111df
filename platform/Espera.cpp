/*
 * Waits by running a local event loop that a single-shot timer quits. Without a QCoreApplication
 * no loop runs and the functions return at once, EsperaHasta after testing the condition once
 * more.
 */
#include "platform/Espera.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

void EsperaConEventos(int milisegundos) {
  if (milisegundos <= 0 || QCoreApplication::instance() == nullptr) return;
  QEventLoop bucle;
  QTimer::singleShot(milisegundos, &bucle, &QEventLoop::quit);
  bucle.exec();
}

bool EsperaHasta(const std::function<bool()>& condicion, int milisegundos) {
  QDeadlineTimer plazo(milisegundos);
  while (!condicion()) {
    if (plazo.hasExpired()) return false;
    if (QCoreApplication::instance() == nullptr) return condicion();
    QEventLoop bucle;
    // A pass lasts 1 to 10 ms: with 4 ms left, 4.
    QTimer::singleShot(qMin<qint64>(10, qMax<qint64>(1, plazo.remainingTime())), &bucle, &QEventLoop::quit);
    bucle.exec();
  }
  return true;
}

void AtiendeEventosPendientes() {
  if (QCoreApplication::instance() == nullptr) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}
