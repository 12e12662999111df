#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// How every encoder driver opens a sector with the key list: it tries the keys of
// ListaClaves in order and, when a later key opened the sector, re-keys it to the list's
// first key (the key the card should carry), unless told not to. The driver brings its
// own card check, login and trailer write.
struct PasosAutenticacion {
  // The driver's check that the card is still there; 0 when it is.
  std::function<qint16()> compruebaTarjeta;
  // A login to the sector with a key as key A or B ("A"/"B"); 0 on success.
  std::function<qint16(const QString& clave, const QString& tipo)> autentica;
  // Writes the sector's trailer so that the key (with its type) opens it from now on.
  std::function<qint16(const QString& clave, const QString& tipo)> escribeTrailer;
};

// Opens the sector (nothing when it is the one last opened on this card) and returns the
// result of the last attempt; SectorAutenticado ends as the sector, or 9999 when no key
// opened it or the card went away. ClaveAutenticada and TipoClaveAutenticada keep the key
// that worked.
qint16 AutenticaSector(int sector, bool sinRecodificar, const PasosAutenticacion& pasos);
