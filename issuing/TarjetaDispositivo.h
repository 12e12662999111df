#pragma once

// Images of the lock-model device cards: the class byte 30 alone, and one block for the
// lock model the code sets up (Brisk settings "L2", "LCEO", "LD"; Stowmax lockers "PO",
// "PB", "PU", "PC", "PF", "PI", "PR"; cylinders "C3B", "C3D", "C3S"; "AETBT" none). A site
// without that lock model gets the class byte alone.
void GeneraTarjetaDispositivo();
