#pragma once

// Staff card images. Codes "3", "4" and "5" (class O): a card of table tarjetas (slot 9),
// which keeps its serial, with the holder's doors, flags and validity, and the lift, Brisk,
// locker and cylinder parts of the site. Code "12" (class O): the owner card, with no
// stored serial. Code "12C" (class G): the owner's card in the guest layout, without limit.
void GeneraTarjetaPersonal();
void GeneraTarjetaPropietario();
void GeneraTarjetaPropietarioCilindro();
