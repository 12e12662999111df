#pragma once

#include <QtGlobal>

// Makes sure the program that serves the encoder link runs on this workstation (encoder
// type 14): the service's logger program (cfg.xml QuiltaEncoderLogPath) with "--start"
// when it exists and is not running, else the service program (cfg.xml TapwellEmuPath)
// with "--startservice" and then "--start" while it is not running. Both are absolute
// paths of executable files, started with an argument list (no shell, no script
// interpreter), each waited for up to 2 seconds from its own folder. 0 when the program
// runs afterwards, 1 when it does not or neither file exists.
qint16 ArrancaServicioQuilta();
