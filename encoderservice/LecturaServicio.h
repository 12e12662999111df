#pragma once

#include "issuing/clsGrabacion.h"

// A card read through the encoder service: the read task (English-tag dialect: mode "p",
// and "i" again when the card was not recognised; Spanish-tag: no mode), and the answer,
// when it carries FC:000, turned into the read members.
void LeeTarjetaServicio_(clsGrabacion::LecturaServicio& lectura);
// Fills the read members from the answer in RespuestaQuilta (nothing when it is empty).
void LeeRespuestaTarjetaXML(clsGrabacion::LecturaServicio& lectura);
