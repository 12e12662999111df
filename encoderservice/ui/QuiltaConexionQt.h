#pragma once

// Installs the Qt window of the encoder-service link (progress and Cancel) as the way the
// link is shown; the programs call it at start-up. Without it the link runs unseen.
void InstalaVentanaQuilta();
