#pragma once

#include <QtGlobal>

// The start-up step of the configured encoder, run by every application initialisation:
// prepares only the encoder of TipoGrabador (for the in-memory image: nothing). Result:
// that step's result, 8005 when the serial port was already open, else 0. It never
// stops the start-up: any other failure shows "Error " and its description (only while
// messages are on) and gives 0.
qint32 CierraDispositivos();
