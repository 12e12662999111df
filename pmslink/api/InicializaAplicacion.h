#pragma once

// Brings the program's state in line with the site's configuration: settings file, lock
// database, settings row, translations, encoder type and port, the encoder check, the
// card keys and layout. Runs at start-up and at the start of every card operation, so
// every request sees the configuration as it stands; nothing is kept between runs. The
// outcome is in the site setting EstadoInicio (0 ready, 27 the database did not open or a
// step failed; the failure is logged under "TarjetaUsuario", and MotivoInicio says which
// file or server failed, where, and why).
void InicializaAplicacion();
