// The GetMessage through which every message loop of the process runs, so
// that the hook library sees each message before the kernel or Lisp does.
#include "host/host.h"

namespace host {

BOOL filtered_get_message(MSG* msg, HWND window, UINT first, UINT last) {
    BOOL result = GetMessageA(msg, window, first, last);
    // Only real messages go to the filter: on an error the buffer holds
    // nothing, and a consumed WM_QUIT would leave the loop waiting forever.
    // A consumed message is replaced by the next one, however many follow.
    while (result > 0 && hooks.has_filter && call_message_filter(msg) != 0)
        result = GetMessageA(msg, window, first, last);
    return result;
}

} // namespace host
