// The dialog in a native window: FLTK on an X display.
//
// The window is a fixed dialog (a Close box, no sizing) with its client area centred on the
// screen. Labels word-wrap; a "&" in a caption underlines the accelerator. Keys become dialog
// input: Enter (the focused button, or the Enter key for the default button), Esc, and the
// accelerator letters of the buttons, with or without Alt; a click on an enabled button is a
// Click; the window's Close box is the system-menu Close. Esc never closes the window by itself.
//
// Rectangles go into a picture of the client area that lies over the controls, so that whatever
// the program drew is repainted when the window is covered and uncovered.
//
// Message boxes are modal windows owned by the dialog, with the icon that the style asks for and
// an OK button; they answer IDOK.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/window_system.h"

namespace presetup {

// A backend on the display that DISPLAY names, or nothing when no display can be reached.
std::unique_ptr<TWindowSystem> CreateFltkWindowSystem();

// The colour in which a TColor is drawn, as 0xRRGGBB: system colours take the classic Windows
// scheme (clActiveCaption is navy).
uint32_t RgbOf(TColor color);

}  // namespace presetup
