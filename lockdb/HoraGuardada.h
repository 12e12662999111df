#pragma once

#include <QTime>
#include <QVariant>

#include <optional>

// The time of day a stored time value holds, in each form the lock database may keep one:
// the server's time type; on the file a text "h:mm", "hh:mm:ss[.fff]" (with or without "AM"
// or "PM"), "hhmm" or "hhmmss", or a date and time ("yyyy-mm-dd hh:mm:ss", "dd/mm/yyyy hh:mm",
// such as a desktop database's "1899-12-30 01:00:00"; a date alone is its midnight), blanks
// around it allowed; the digits of "hhmm" or "hhmmss" kept as a whole number; a desktop
// database's time as a number of days (its fraction the time of day). Null or blanks: no
// time kept, the start of the day, as a day kept without its time. std::nullopt when the
// value holds no time of day that can be read.
std::optional<QTime> HoraGuardada(const QVariant& valor);
