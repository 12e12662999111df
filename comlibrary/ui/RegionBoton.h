#pragma once

#include <QRegion>

// The window shape of each button type in a w x h window: the full rectangle less a few
// corner pixels, or the inscribed ellipse for the oval.
QRegion MakeButtonRegion(int buttonType, int w, int h);
