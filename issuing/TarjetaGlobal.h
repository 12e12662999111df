#pragma once

// Global and single-purpose card images. Code "C" (class C): a global card of table
// Globales (slot 9), each new card recorded in GlobalesLin. Code "22" (class C): written
// with the reader key. Codes "A", "L", "LC" (class byte, serial and one byte of slot 1),
// the lift cancel card ("L" with slot 9 "ANULADORA_ASCENSOR": the lift record alone),
// "SR" (class i) and "11" (class E).
void GeneraTarjetaGlobal();
void GeneraTarjetaLector();
void GeneraTarjetaCorta();
