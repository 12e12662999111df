#pragma once

#include <QString>

// The cylinder data of a card, by cylinder format (cfg VersionCIL): 2 the system's own
// cylinder data, 3 the R4 string, any other the lock vendor's SDK card. Each takes the
// card-type code and returns the text of CadenaCilindro (spaced hex, a blank after every
// byte; the empty text when the card carries none). None traps errors: a failed query or
// a slot that does not convert ends the card image build.
QString Genera_CadenaCilindro(const QString& codigo);
QString Genera_CadenaCilindro_R4(const QString& codigo);
QString Genera_TarjetaRayo(const QString& codigo);

// The 256-bit cylinder group map of a staff card's holder code (cfg AccesoMaestras 1: the
// CilGru of the cylinder rooms the card opens; 0: the encoder-service zones of slots 11 and
// 10): 64 hex digits, group 1 the first byte's top bit. A group outside 1-256, or an
// AccesoMaestras value other than 0 or 1, raises RtError.
QString GruposCilindroTarjeta(const QString& codigoTitular);

// The 16-entry device list (32 bytes) of a blank-separated list of identifiers, each as
// its digits read as hex digits ("21" gives 00 21); the count of entries used (at most 16).
QString ListaUIDDispositivos(const QString& lista, int& cuenta);

// Zone, floor and cylinder number of every cylinder room of a staff card, two digits each,
// rooms in number order; empty when none.
QString ZonaPisoCilindroTarjeta(qint16 codigoTarjeta);
