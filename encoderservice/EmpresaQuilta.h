#pragma once

#include <QString>

// The site's company in the encoder service: loads the company codes from cfg_quilta,
// draws the keys still missing, stores the row and, once per database, pushes the company
// into the service's company-key table (or sends it as a task to the oldest service
// generation), asks for the integrity value, stores it and marks the row as done.
void Configura_Empresa_Quilta();
// 12 upper-case hex digits from the cryptographic generator, none of the deny-list.
QString Genera_ClaveAleatoria();
