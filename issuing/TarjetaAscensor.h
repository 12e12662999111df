#pragma once

// Images of the cards only the lift system reads; their record is the lift record. Code
// "AS" (lift set-up: lift system 1 with the key and one floor map, the others with a
// schedule and the floor map), code "D" and code "V" (lift systems 0, 2 and 3: every
// floor of every lift, within the validity).
void GeneraTarjetaAscensorConfig();
void GeneraTarjetaAscensorD();
void GeneraTarjetaAscensorV();
