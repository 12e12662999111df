#pragma once

// Global and single-purpose card images.
// Code "C" (class C): a global card of table Globales (slot 9), each new card recorded in
// GlobalesLin.
void GeneraTarjetaGlobal();
// Code "22" (class C): written with the reader key.
void GeneraTarjetaLector();
// Codes "A", "L", "LC": class byte, serial and one byte of slot 1; the lift cancel card
// ("L" with slot 9 "ANULADORA_ASCENSOR") carries the lift record alone.
void GeneraTarjetaCorta();
// Code "SR" (class i) and code "11" (class E): class byte and serial.
void GeneraTarjetaSR();
void GeneraTarjetaClaseE();
