#pragma once

// Brings the program's state in line with the site's configuration: settings file, lock
// database, settings row, translations, encoder type and port, the encoder check, the
// card keys and layout. Runs at start-up and at the start of every card operation; the
// outcome is in the site setting EstadoInicio (0 ready, 27 failed).
void InicializaAplicacion();
