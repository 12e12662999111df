#pragma once

#include <QString>

// Installs the Qt insert-card prompt and issue-kind dialog as the card-issuing core's
// dialogs (the programs call it at start-up; without it the core runs headless).
void InstalaDialogosEmision();

// The interface text of a number in the current language, for the dialogs.
QString TextoDialogo(int numero);

// Sets the window's fonts for the current interface language.
void FuenteDialogo(class QWidget* ventana);
