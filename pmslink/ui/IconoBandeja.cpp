/*
 * Builds the menu and the icon once in the constructor and leaves the icon hidden until
 * MuestraIcono; choosing Exit hands over to Salir_App, and the remaining methods only relabel,
 * show or hide what already exists.
 */
#include "pmslink/ui/IconoBandeja.h"

#include <QApplication>
#include <QCursor>
#include <QStyle>

IconoBandeja::IconoBandeja() {
  mnuExit_ = mnuOpciones_.addAction(QStringLiteral("Exit"));
  mnuOpciones_.addSeparator();
  mnuCloseMenu_ = mnuOpciones_.addAction(QStringLiteral("Close menu"));
  connect(mnuExit_, &QAction::triggered, this, [] { Salir_App(CodigoSalida::Normal); });
  connect(mnuCloseMenu_, &QAction::triggered, &mnuOpciones_, &QMenu::close);
  icono_.setIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
  connect(&icono_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason motivo) {
    // No context menu is set on the icon, so both clicks are served here: Trigger is the plain
    // click, Context the right one. popup returns at once.
    if (motivo == QSystemTrayIcon::Trigger || motivo == QSystemTrayIcon::Context) mnuOpciones_.popup(QCursor::pos());
  });
}

IconoBandeja::~IconoBandeja() { icono_.hide(); }

void IconoBandeja::RotulaMenu(const QString& salir, const QString& cerrarMenu) {
  mnuExit_->setText(salir);
  mnuCloseMenu_->setText(cerrarMenu);
}

void IconoBandeja::MuestraIcono(const QString& consejo) {
  // The tip field of the notification area holds 63 characters.
  icono_.setToolTip(consejo.left(63));
  icono_.show();
}

void IconoBandeja::QuitaIcono() { icono_.hide(); }

bool IconoBandeja::Disponible() { return QSystemTrayIcon::isSystemTrayAvailable(); }
