#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>

// The watchdog's notification-area icon and its menu: Exit ends the watchdog, Close menu
// only closes the menu; either mouse button opens the menu. The interface program's tray
// code lives with its PMS link, which the watchdog does not link, so it has this small one.
class IconoVigilante final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(IconoVigilante)

 public:
  explicit IconoVigilante(std::function<void()> salir);
  ~IconoVigilante() override;

  void Muestra();
  void Quita();

 private:
  QSystemTrayIcon icono_;
  QMenu mnuOpciones_;
};
