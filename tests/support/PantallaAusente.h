#pragma once

#include <QString>

// A display name (":N") that no X server of this machine answers, as a DISPLAY that a
// service inherited from a session long gone: no socket of that number, in the file system
// or the abstract namespace, and nothing on the X port of the loopback. Empty when every
// number tried is in use.
QString PantallaAusente();
