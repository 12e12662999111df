#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class JNode;
using JNodePtr = std::shared_ptr<JNode>;
Q_DECLARE_METATYPE(JNodePtr)

// One JSON object or array held in memory, read from JSON text and written back; the cloud
// client parses every answer of the platform into one. Members and elements are QVariants:
// invalid or null for empty, double, text, Boolean, a date, or a JNodePtr for a nested node
// (held by reference, so one node may sit in two places). Misuse and malformed text raise
// RtError 5 (6 for a number too large, 9 and 13 as the array and the range test do).
class JNode final {
 public:
  // Automation type codes that VarType answers.
  enum Tipo { vbEmpty = 0, vbDouble = 5, vbDate = 7, vbString = 8, vbObject = 9, vbBoolean = 11 };

  // Deepest nesting read or written. Each level is a nested call, so without a bound a
  // hostile answer of a few kilobytes of brackets (or a node stored inside itself) would
  // overflow the stack; past the bound the operation fails with error 5.
  static constexpr int ProfundidadMaxima = 200;

  JNode() = default;
  Q_DISABLE_COPY_MOVE(JNode)

  static JNodePtr Nuevo() { return std::make_shared<JNode>(); }

  qint32 Count() const;
  bool Exists(const QVariant& ID) const;
  QStringList Keys() const;
  bool IsArray() const { return contenido_ == Contenido::Array; }
  bool IsObject() const { return contenido_ == Contenido::Object; }

  QString JSON(const QString& Whitespace = QString(), qint16 Level = 0) const;
  void SetJSON(const QString& texto);

  QVariant Value(const QVariant& ID);
  void SetValue(const QVariant& ID, const QVariant& valor);
  qint32 VarType(const QVariant& ID);

  void MakeArray();
  void MakeObject();
  void Remove(const QVariant& ID);

  // Parses one object or array of Text from Cursor (1-based) and leaves Cursor on its
  // closing bracket.
  void JSONNested(const QString& Text, qint32& Cursor, qint32 LenOfText);

  // The automation type code of a value as a node stores it.
  static qint32 TipoDeValor(const QVariant& valor);

 private:
  enum class Contenido { Empty, Object, Array };

  void Vacia();
  QVariant& Celda(const QVariant& ID);
  void Nested(const QString& Text, qint32& Cursor, qint32 LenOfText, int profundidad);
  void Escribe(QString& salida, const QString& W, int nivel, int profundidad) const;
  static void EscribeValor(QString& salida, const QVariant& v, const QString& W, int nivel, int profundidad);

  Contenido contenido_ = Contenido::Empty;
  QStringList nombres_;              // member order
  QHash<QString, QVariant> miembros_;
  QList<QVariant> elementos_;
};
