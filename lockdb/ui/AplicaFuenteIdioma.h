#pragma once

class QWidget;

// Gives a window and every widget on it the interface font, so that the texts of the site's
// language show in its script. Qt draws every script from Unicode, so the character set of
// the language (JuegoCaracteresIdioma) needs no setting of its own; objects without a font
// (timers and the like) are not widgets and are left alone.
void AplicaFuenteIdioma(QWidget* ventana);
