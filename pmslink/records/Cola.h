#pragma once

#include <QString>

#include <deque>

// First-in first-out queue of text records: each PMS connection slot has one of framed
// records waiting to be sent and one of request bodies waiting to be processed. The queue
// sets no bound itself; it keeps the characters it holds, so its owner can set one. An
// empty text is an item like any other.
class Cola final {
 public:
  void Push(const QString& item);
  // Pop and Peek on an empty queue raise the invalid-argument error and change nothing.
  QString Pop();
  QString Peek() const;
  qint32 Contar() const;
  // The characters of all the items together.
  qint64 Caracteres() const { return caracteres_; }
  // Empties the queue and gives its memory back.
  void Vaciar();

 private:
  std::deque<QString> items_;
  qint64 caracteres_ = 0;
};
