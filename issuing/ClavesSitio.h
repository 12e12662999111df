#pragma once

// The parts of the key set and card layout that come from the settings row and the lock
// database; the pure rules they apply live with the key state in encoders/ClavesTarjeta.h.

// Site key set from the key variant, cfg modclav and cfg CodigoH (the fixed keys are read
// afresh from the installation secrets).
void CalculaClavesHotel();

// The MAD key pair by cfg StowmaxVersion and the two stored sector trailers.
void ClavesSegunVersion();

// Sector layout: the area sectors from cfg SectoresAreas, normalised and stored back.
void CargaConfigSectores();

// True when table Areas has areas of lock devices (key kind other than L) in the sector.
bool SectorConAreas(int sector);
