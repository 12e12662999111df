#pragma once

#include <QString>

#include <deque>

// First-in first-out queue of text records: each PMS connection slot has one of framed
// records waiting to be sent and one of request bodies waiting to be processed. No bound
// on the number of items; an empty text is an item like any other.
class Cola final {
 public:
  void Push(const QString& item);
  // Pop and Peek on an empty queue raise the invalid-argument error and change nothing.
  QString Pop();
  QString Peek() const;
  qint32 Contar() const;
  void Vaciar();

 private:
  std::deque<QString> items_;
};
