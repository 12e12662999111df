#pragma once

#include <QString>
#include <QStringView>

#include <functional>

// Control characters (C0 and DEL) in a text that is written as one line of a log or as one
// field of a record: a newline, a CR or a frame byte in a folder's name or an engine's
// message would otherwise split the line or break the record.

// For the logs: CR, LF and TAB as \r, \n and \t, every other control character as \xHH
// (two upper-case hex digits) and the backslash as \\, so that the line reads back as
// the text it was and no entry runs over two lines.
QString EscapaControles(const QString& texto);

// The same escaped text handed out in order as pieces (runs of the text as they stand and
// the escapes between them), for a writer that converts them on without one more copy of
// a long line.
void RecorreEscapado(QStringView texto, const std::function<void(QStringView)>& pieza);

// For an answer to a peer: every control character becomes a blank.
QString ControlesEnBlanco(const QString& texto);
