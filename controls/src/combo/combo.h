// What the combo box and its drop-down list share.
#pragma once

#include "core/vellum.h"

// Sent by the drop-down list to its combo box when a button release inside
// it should close the open drop-down.
constexpr UINT HCM_DROPRELEASED = WM_USER + 275;

// The drop height at the start of a caption ("%" and digits), moving the
// pointer past the digits; 0 when the caption has none.
VEXPORT int VAPI GetDropHeight(const char** textPointer);
