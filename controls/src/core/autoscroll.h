// Scrolling while the mouse button is held outside a control.
#pragma once

#include "core/vellum.h"

namespace vellum {

typedef void (*ScrollStep)(HWND window, LPARAM position);

// The pause before the next step, in milliseconds.
int AutoScrollDelay(const RECT& client, POINT cursor, POINT last, bool horizontal);

// Runs until the button is released (or the control's cancel bit is set),
// calling step whenever the delay has passed.
void DragAutoScroll(HWND window, ControlHeader* control, ScrollStep step, bool horizontal);

} // namespace vellum
