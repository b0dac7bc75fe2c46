// The life cycle that every control class shares: the instance block is
// made at WM_NCCREATE and freed at WM_NCDESTROY.
#pragma once

#include "core/vellum.h"

namespace vellum {

// Handles WM_NCCREATE and WM_NCDESTROY for an instance of the given size;
// every other message asks for default processing.  Returns true when the
// message was taken, with its result in result.
template <typename Instance>
bool Lifecycle(HWND window, UINT message, LPARAM lParam, int* useDefault, void* instance,
               LRESULT& result) {
    switch (message) {
    case WM_NCCREATE:
        result = CreateInstance(window, lParam, sizeof(Instance), useDefault) ? TRUE : FALSE;
        return true;
    case WM_NCDESTROY:
        DestroyInstance(window, instance, useDefault);
        result = 0;
        return true;
    }
    return false;
}

// The body of an exported message handler: guarded, and tolerant of a host
// that passes no flag.
template <typename Body> LRESULT HandlerEntry(UINT message, int* useDefault, Body body) {
    int local = 0;
    int* flag = useDefault ? useDefault : &local;
    *flag = 0;
    return Guarded([&]() -> LRESULT { return body(flag); }, message == WM_NCCREATE ? FALSE : 0);
}

} // namespace vellum
