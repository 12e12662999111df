#pragma once

#include <QStringList>

// Qt's own messages (qWarning and the like, such as a driver's complaints) while it lives,
// for tests that a path leaves none behind. Each is also passed on to the handler before.
class MensajesQt final {
 public:
  MensajesQt();
  ~MensajesQt();
  Q_DISABLE_COPY_MOVE(MensajesQt)

  QStringList Mensajes() const;
};
