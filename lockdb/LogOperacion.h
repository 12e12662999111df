#pragma once

#include <QString>

// The operation log (table log): every card written leaves one row for its card image
// and one for each locker, cylinder or lift part it carries; every task handed to the
// encoder service leaves one row. None of them reports back: the card and the
// operation's result stay as they are whatever happens to the row.
//
// A failing step is shown to the operator (number and description): Retry repeats it,
// Cancel or Abort shut the program down in order, Ignore skips it. With messages off, or
// with no person to read the boxes (a program without a display), nobody can answer: a
// step is tried IntentosSinPersona times and then the row is given up (and the failure
// logged) instead of being repeated without end or ending the program.

void LogOperacionHuesped(const QString& cadenaTarjeta);
void LogOperacionCerradura(const QString& cadenaTarjeta);
void LogOperacionCilindro(const QString& cadenaTarjeta);
void LogOperacionAscensor(const QString& cadenaTarjeta, const QString& cadenaAscensor);
void LogOperacionServicio(const QString& tareaXml);
