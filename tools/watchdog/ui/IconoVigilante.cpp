/*
 * Shows a tray icon whose clicks pop up a small menu, and passes the Exit choice to the callback
 * given at construction.
 */
#include "tools/watchdog/ui/IconoVigilante.h"

#include <QApplication>
#include <QCursor>
#include <QStyle>

IconoVigilante::IconoVigilante(std::function<void()> salir) {
  QAction* mnuExit = mnuOpciones_.addAction(QStringLiteral("Exit"));
  mnuOpciones_.addSeparator();
  QAction* mnuCloseMenu = mnuOpciones_.addAction(QStringLiteral("Close menu"));
  connect(mnuExit, &QAction::triggered, this, [salir = std::move(salir)] { salir(); });
  connect(mnuCloseMenu, &QAction::triggered, &mnuOpciones_, &QMenu::close);
  icono_.setIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
  icono_.setToolTip(QStringLiteral("Working ..."));
  connect(&icono_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason motivo) {
    // popup() returns at once, so timers keep firing while the menu is open; other reasons, such
    // as MiddleClick, open nothing.
    if (motivo == QSystemTrayIcon::Trigger || motivo == QSystemTrayIcon::Context) mnuOpciones_.popup(QCursor::pos());
  });
}

IconoVigilante::~IconoVigilante() { icono_.hide(); }

void IconoVigilante::Muestra() {
  // Without a notification area (a server, the offscreen platform) there is nothing to show.
  if (QSystemTrayIcon::isSystemTrayAvailable()) icono_.show();
}

// main's exit callback calls this before _exit, which runs no destructors and so would skip the
// hide() in ~IconoVigilante.
void IconoVigilante::Quita() { icono_.hide(); }
