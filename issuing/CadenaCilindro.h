#pragma once

#include <QString>

// The cylinder data of a card, by cylinder format (cfg VersionCIL): 2 the system's own
// cylinder data, 3 the R4 string, any other the lock vendor's SDK card. Each takes the
// card-type code and returns the text of CadenaCilindro. This installation does not
// issue cylinder cards yet: each raises a clear error, so a cylinder site never gets a
// card without its cylinder part.
QString Genera_CadenaCilindro(const QString& codigo);
QString Genera_CadenaCilindro_R4(const QString& codigo);
QString Genera_TarjetaRayo(const QString& codigo);
