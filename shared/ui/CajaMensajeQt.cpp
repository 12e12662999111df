/*
 * Maps a packed box style onto a modal QMessageBox, and the button pressed back onto a numeric
 * answer. BotonesDe and IconoDe each mask their own bits of the style. Muestra keeps every created
 * button paired with its code, so that after exec a pointer comparison finds the answer.
 * InstalaCajaMensajeQt registers one box for the whole process, and only if VentanasConPantalla
 * holds at the moment of the call.
 */
#include "shared/ui/CajaMensajeQt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <utility>
#include <vector>

namespace {

using Boton = std::pair<QMessageBox::StandardButton, int>;

// The order of the pairs matters, since Muestra picks the default button by its position here. A
// style with none of the listed values gets a lone OK.
std::vector<Boton> BotonesDe(int estilo) {
  switch (estilo & 7) {
    case Caja::OKCancel: return {{QMessageBox::Ok, Caja::RespOK}, {QMessageBox::Cancel, Caja::RespCancel}};
    case Caja::AbortRetryIgnore:
      return {{QMessageBox::Abort, Caja::RespAbort}, {QMessageBox::Retry, Caja::RespRetry},
              {QMessageBox::Ignore, Caja::RespIgnore}};
    case Caja::YesNoCancel:
      return {{QMessageBox::Yes, Caja::RespYes}, {QMessageBox::No, Caja::RespNo},
              {QMessageBox::Cancel, Caja::RespCancel}};
    case Caja::YesNo: return {{QMessageBox::Yes, Caja::RespYes}, {QMessageBox::No, Caja::RespNo}};
    case Caja::RetryCancel: return {{QMessageBox::Retry, Caja::RespRetry}, {QMessageBox::Cancel, Caja::RespCancel}};
    default: return {{QMessageBox::Ok, Caja::RespOK}};
  }
}

QMessageBox::Icon IconoDe(int estilo) {
  switch (estilo & 0x70) {
    case Caja::Critical: return QMessageBox::Critical;
    case Caja::Question: return QMessageBox::Question;
    case Caja::Exclamation: return QMessageBox::Warning;
    case Caja::Information: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

int CajaMensajeQt::Muestra(const QString& texto, int estilo, const QString& titulo) {
  QMessageBox caja(IconoDe(estilo), titulo, texto);
  caja.setWindowFlag(Qt::WindowStaysOnTopHint);
  const std::vector<Boton> botones = BotonesDe(estilo);
  std::vector<std::pair<QAbstractButton*, int>> respuestas;
  for (const auto& [boton, respuesta] : botones) respuestas.emplace_back(caja.addButton(boton), respuesta);

  // A default past the last button falls back to the first: a third-button default on a YesNo box
  // gives index 2 against size 2, so Yes is used.
  const std::size_t porDefecto = (estilo & Caja::DefaultButton3) ? 2 : (estilo & Caja::DefaultButton2) ? 1 : 0;
  caja.setDefaultButton(static_cast<QPushButton*>(respuestas[porDefecto < respuestas.size() ? porDefecto : 0].first));
  caja.exec();

  QAbstractButton* pulsado = caja.clickedButton();
  if (pulsado == nullptr) pulsado = caja.escapeButton();
  for (const auto& [boton, respuesta] : respuestas) {
    if (boton == pulsado) return respuesta;
  }
  return respuestas.front().second;
}

bool PlataformaSinPantalla() {
  const QString plataforma = QGuiApplication::platformName();
  return plataforma == QLatin1String("offscreen") || plataforma == QLatin1String("minimal");
}

bool VentanasConPantalla() {
  const auto* aplicacion = qobject_cast<QApplication*>(QCoreApplication::instance());
  // The cast yields null when there is no application or it is not a QApplication, so that test
  // must come before thread().
  return aplicacion != nullptr && QThread::currentThread() == aplicacion->thread() && !PlataformaSinPantalla();
}

void InstalaCajaMensajeQt() {
  if (!VentanasConPantalla()) return;
  // Static, because the sink keeps being used through this pointer after the function returns.
  static CajaMensajeQt caja;
  FijaSumideroMensajes(&caja);
}
