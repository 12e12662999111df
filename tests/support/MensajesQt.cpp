/*
 * Collects message texts through a process-wide Qt handler, under a mutex because any thread may
 * log. The list and the previous handler are globals, so two objects must not be alive at once;
 * each new one starts empty.
 */
#include "tests/support/MensajesQt.h"

#include <QtGlobal>

#include <mutex>

namespace {

std::mutex g_mutex;
QStringList g_mensajes;
QtMessageHandler g_anterior = nullptr;

void Recoge(QtMsgType tipo, const QMessageLogContext& contexto, const QString& mensaje) {
  {
    std::lock_guard g(g_mutex);
    g_mensajes << mensaje;
  }
  if (g_anterior) g_anterior(tipo, contexto, mensaje);
}

}  // namespace

MensajesQt::MensajesQt() {
  std::lock_guard g(g_mutex);
  g_mensajes.clear();
  g_anterior = qInstallMessageHandler(Recoge);
}

MensajesQt::~MensajesQt() { qInstallMessageHandler(g_anterior); }

QStringList MensajesQt::Mensajes() const {
  std::lock_guard g(g_mutex);
  return g_mensajes;
}
