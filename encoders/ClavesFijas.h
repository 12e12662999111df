#pragma once

#include <QString>

// The site's built-in Mifare keys, read from the installation secrets file (their
// delivered values are its defaults). Spaced hex, 6 bytes. Never logged.
enum class ClaveFija {
  Transporte,            // Mifare transport key
  MAD,                   // MAD key A
  AlternativaPreset,     // new key of the alternative preset
  AlternativaVariantes,  // ClaveAlternativa of key variants 0, 5 and 7
  Taquilla,              // locker key
  Especial,              // sector key of the special card path
  AscensorAS,            // sector key of lift cards
  FijaB,                 // the site's fixed key B (ClaveMAD2 of the second version)
  MAD1Version2,
  MAD2Version1,
  MAD1Version1,
};

QString ClaveFijaTexto(ClaveFija clave);

// The site's card key variant (0 to 7) and the patterns it selects: the 4-byte pattern of
// a variant, the further 4-byte pattern whose first byte is the variant byte of variants
// 5 and 7, and the 2-byte suffix of ClaveAlternativa. Spaced hex.
int VarianteClavesSitio();
QString PatronVariante(int variante);
QString PatronByteVariante(int variante);
QString SufijoClaveAlternativa();
