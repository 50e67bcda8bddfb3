// What both windows share in how they look and take keys on any desktop.
#pragma once

class QWidget;

// The designed 8-point sans font (the captions are sized for it), the program's icon, and menu
// shortcuts that win over the controls' own key bindings (on X11 a line edit takes Ctrl+U, for
// instance, to erase the line).
void ApplyWindowLook(QWidget* window);
