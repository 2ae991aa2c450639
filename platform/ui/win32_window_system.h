// The dialog in a native Win32 window (user32 and gdi32 only).
//
// The window is a dialog with a dialog frame: a caption and a Close box, no sizing, centred on the
// work area of the primary monitor. Layout coordinates are taken at 96 dots per inch and scaled to
// the DPI of the monitor the window is on (again when it moves to a monitor of another DPI).
// Texts use the system's message font. Keys are those of a dialog: Enter presses the focused
// button, and is the Enter key (the default button's) when no button has the focus; the
// accelerator letters of the buttons, with or without Alt, and Esc reach the program as keys; Tab
// and Space are the controls' own. The Close box (or Alt+F4) is a Close; the window stays until
// the program destroys it.
//
// Rectangles are drawn into a kept picture of the client area, which every paint of the window
// shows: whatever the program drew survives the window being covered and uncovered.
//
// Message boxes are the system's (MessageBoxW) with the program's style flags, owned by the
// dialog while it is on screen.
#pragma once

#include <memory>

#include "platform/ui/window_system.h"

namespace presetup {

std::unique_ptr<TWindowSystem> CreateWin32WindowSystem();

}  // namespace presetup
