#pragma once

#include <QString>

// What a request copies from a PMS field into the lock database. A column of fixed width
// takes no more than its width on a server (which refuses the row) and all of it in the
// file database: cut to the width on both, the same row goes in on either engine. And a
// magnetic track is no more welcome in a row than in a log file: it is masked as the logs
// mask it, before the cut, so that a cut never leaves part of a track in clear.

// The widths, in characters, of the columns that take a PMS field (as the schema sets them).
namespace AnchoColumna {
inline constexpr int LogUsuario = 100;          // log.usuario: "IFC_" and the workstation (WS)
inline constexpr int CheckinHabitacion = 50;    // checkin.hab2, hab3: the stay's further rooms
}  // namespace AnchoColumna

// The text with its tracks masked, cut to the first `ancho` characters (a character outside
// the Basic Multilingual Plane counts once, as the server counts it, and is never split).
QString TextoDePMS(const QString& texto, int ancho);
