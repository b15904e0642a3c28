// The pictures of the toolbar, drawn as vector shapes at whatever size and pixel ratio the screen
// asks for, so that they stay crisp on high-density screens; and the program's own icon.
#pragma once

#include <QIcon>

class QPainter;

namespace folivant {

// Picture `index` (0..13 the written strip, 14..18 the switches) in the strip's order of meanings.
QIcon toolbarIcon(int index);

// Draws picture `index` into a 32 x 32 box at the painter's origin (scale the painter first).
void paintToolbarPicture(QPainter& painter, int index);

// The program's icon (resources/folivant.svg).
QIcon applicationIcon();

}  // namespace folivant
