/*
 * Appends at the back and takes from the front of a deque, so records leave in arrival order.
 */
#include "pmslink/records/Cola.h"

#include "shared/RtError.h"

void Cola::Push(const QString& item) { items_.push_back(item); }

QString Cola::Pop() {
  // Peek throws when empty, so pop_front never meets an empty deque.
  QString item = Peek();
  items_.pop_front();
  return item;
}

QString Cola::Peek() const {
  if (items_.empty()) throw ErrorEstandar(Errores::LlamadaNoValida, QStringLiteral("Cola"));
  return items_.front();
}

qint32 Cola::Contar() const { return static_cast<qint32>(items_.size()); }

// The swap also releases the storage, which clear() may keep.
void Cola::Vaciar() { std::deque<QString>().swap(items_); }
