// What both windows share in how they look and take keys on any desktop.
#pragma once

class QWidget;

// The designed 8-point sans font (the captions are sized for it) and the program's icon. Given
// before the window's controls are made, so that they are made in that font rather than each
// told of it afterwards.
void ApplyWindowLook(QWidget* window);

// Menu shortcuts that win over the controls' own key bindings (on X11 a line edit takes Ctrl+U,
// for instance, to erase the line), for the controls the window has when it is called.
void PutMenuShortcutsFirst(QWidget* window);
