#pragma once

#include "pmslink/Principal.h"

#include <QMenu>
#include <QSystemTrayIcon>

// The notification-area icon of the interface program and its menu: Exit ends the program
// in order, Close menu only closes the menu. Either mouse button opens the menu.
class IconoBandeja final : public QObject, public BandejaPrograma {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(IconoBandeja)

 public:
  IconoBandeja();
  ~IconoBandeja() override;

  void RotulaMenu(const QString& salir, const QString& cerrarMenu) override;
  void MuestraIcono(const QString& consejo) override;
  void QuitaIcono() override;

  // Whether the desktop offers a notification area at all.
  static bool Disponible();

 private:
  QSystemTrayIcon icono_;
  QMenu mnuOpciones_;
  QAction* mnuExit_;
  QAction* mnuCloseMenu_;
};
