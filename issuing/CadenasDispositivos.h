#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>

// The small pieces of a key card that describe devices other than the room door: the
// lift record and its floor maps, the Stowmax locker block, the Brisk lock blocks, and the
// split of eight hex digits into four bytes. Each returns spaced hex.

// Floor bits ("1" grants the floor, one character per floor) as bytes, eight floors a
// byte; with lift system version 1 the first floor of a byte is its lowest bit.
QString CadenaBitsInvertida(const QString& bits);
QString CadenaBitsInvertida(const QString& bits, int versionASC);

// The 16-byte floor map of a lift list ("NN<floor bits>" items separated by blanks): two
// bytes for every 16 floors, at the lift's position. Ends with a blank.
QString ListaRellenaDer(const QString& listaAscensores);
// The same with the site's facts given: bytes per lift and the position of a lift code.
QString ListaRellenaDerCon(const QString& listaAscensores, int bytesPorAscensor, int versionASC,
                           const std::function<int(int)>& posicionAscensor);

// The 32-byte lift record of a card holder.
QString Genera_CadenaAscensor(const QString& tipoTitular, const QVariant& codigoTitular, const QString& modo,
                              const QString& textoInicio, const QString& textoFin, const QDateTime& inicio,
                              const QDateTime& fin, const QString& listaAscensores);

// The locker block (15 bytes; 48 for kind "06").
QString Genera_CadenaTaquilla(const QString& tipo, const QVariant& codigoSitio, const QVariant& numeroTaquilla,
                              const QString& texto);
// The same with the two switches given: free choice of locker (marker file freetq.txt)
// and the single-user locker setting.
QString Genera_CadenaTaquillaCon(const QString& tipo, const QVariant& codigoSitio, const QVariant& numeroTaquilla,
                                 const QString& texto, bool taquillaLibre, bool unUsuario);

// The 15-byte Brisk block.
QString Genera_CadenaBrisk(const QString& tipo, const QVariant& codigoSitio, const QVariant& numero, bool opcionA,
                           bool opcionB, const QVariant& valor);
// The 12-byte blocks of the Brisk two-relay model, version 0 (relay byte 01 and 03).
QString Genera_BloqueTipo1(const QVariant& codigoSitio);
QString Genera_BloqueTipo3(const QVariant& codigoSitio);

// Eight hex digits as four spaced bytes (no blank at the end).
QString ConcatenaMid(const QString& hex8);

// The low n bytes of a number (text or number), most significant first, each byte
// followed by a blank. A value that is no whole number is a type mismatch (13).
QString BytesBajos(const QVariant& numero, int bytes);
