// The exported drawing, dialog and geometry helpers, as the controls call them.
#pragma once

#include "core/vellum.h"

// Draw3DBorder shrinks the caller's RECT, and DrawPushButton overwrites it only when its flags ask
// for the contents area.
VEXPORT void VAPI Draw3DBorder(HDC dc, RECT* rect, int kind, BOOL fill);
VEXPORT void VAPI DrawPushButton(HWND window, HDC dc, RECT* rect, int depth, int flags,
                                 const char* caption, HFONT font, HBITMAP bitmap,
                                 COLORREF textColour);
VEXPORT HWND VAPI CreateDialogInWin(HINSTANCE instance, const char* templateName, HWND window,
                                    RECT* rectOut, HFONT* fontOut);
// Average letter width in the low word, font height in the high word.
VEXPORT LONG VAPI GetBaseUnits(HFONT font);
// Returns the mode it replaces.
VEXPORT int VAPI SetOverwriteMode(int mode);
VEXPORT int VAPI GetOverwriteMode();
