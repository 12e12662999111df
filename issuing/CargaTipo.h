#pragma once

#include <QString>

// Decides the issue kind of a card of the given class ("H" guest, "S" service,
// "E" emergency, "M", "G"): asks the operator with the issue-kind dialog when the site's
// sequence control for that class is on (always for "M" and "G"), else records "D".
// The answer goes to EstadoEmisionActual().ResultadoTipo; a dialog closed without a
// choice leaves it as it was. With messages off the dialog never appears and its
// preselected option counts as the answer.
void CargaTipo(const QString& clase);
