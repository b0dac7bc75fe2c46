// The cursors shown while an image is saved or loaded and while the
// collector runs, each remembering what was showing before.
#include "host/host.h"

namespace host {

namespace {
HCURSOR operation_slot[3];
HCURSOR phase_slot[4];
HCURSOR collection_slot;
} // namespace

void load_cursors() {
    HCURSOR wait = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT));
    operation_slot[1] = LoadCursorA(startup.instance, "ICON_ISAVE");
    operation_slot[2] = wait;
    for (HCURSOR& slot : phase_slot)
        slot = wait;
}

void set_operation_cursor(int slot) {
    if (slot == 1 || slot == 2) {
        operation_slot[0] = GetCursor();
        SetCursor(operation_slot[slot]);
    } else if (slot == 0) {
        SetCursor(operation_slot[0]);
    }
}

void collection_cursor_hide() { collection_slot = SetCursor(nullptr); }

void collection_cursor_phase(int phase) {
    if (phase >= 0 && phase < 4)
        SetCursor(phase_slot[phase]);
}

void collection_cursor_restore() { SetCursor(collection_slot); }

} // namespace host
