#pragma once

#include <QtGlobal>
#include <QString>

#include <thread>

// A Wayland compositor stand-in on a socket in a folder of its own (the XDG_RUNTIME_DIR of
// its clients, the socket being their WAYLAND_DISPLAY), served by a thread while it lives:
// it closes every connection at once, takes it and never says a word, or answers a client's
// first round trip (the display's sync) as a compositor does.
class WaylandFalso final {
 public:
  enum class Conducta { Cierra, Calla, Responde };

  WaylandFalso(const QString& carpeta, const QString& nombre, Conducta conducta);
  ~WaylandFalso();
  Q_DISABLE_COPY_MOVE(WaylandFalso)

  // Why the socket could not be set up; "" when it was.
  const QString& Error() const { return error_; }

 private:
  void Atiende();

  Conducta conducta_;
  int escucha_ = -1;
  int despertar_[2] = {-1, -1};
  std::thread hilo_;
  QString error_;
};
