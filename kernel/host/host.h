// Host services shared by the whole kernel: start-up state, configuration,
// message boxes, cursors and the filtered message loop.
#pragma once
#include <cstdint>
#include <windows.h>

namespace host {

// --- start-up state --------------------------------------------------------
struct StartupState {
    HINSTANCE instance = nullptr;
    HINSTANCE prev_instance = nullptr;
    const char* command_line = nullptr;
    int argc = 0;            // entries still unconsumed
    char** argv = nullptr;   // cursor: first unconsumed entry
    char** vector = nullptr; // the whole vector (never freed)
    char ini_override[260] = {};
};
extern StartupState startup;

// Splits a command line by the kernel's rules into one allocated block:
// count + 1 pointers (the last null) followed by the copied text.
char** split_command_line(const char* line, int* count);

// The start-up steps, in the order the entry point runs them.
void mask_fpu_exceptions();
// Deletes the script note file and, for the first `-lscript` with a value,
// writes it anew.
void write_script_note(int argc, char** argv);
// Every `-inifile` with a value replaces the override; the last one wins.
void scan_ini_override(int argc, char** argv);
// Loads the library named by the first `-hookdll`; a failure shows the
// start-up error box and ends the process with exit code 1.
void load_hook_library(int argc, char** argv);
// Finds the four optional entries of a loaded hook library.
void find_hook_entries(HMODULE library);
// The main routine: version check, configuration, heap, cursors, Lisp.
int main_routine();
// The whole start-up of the entry point; returns the main routine's result.
int win_main(HINSTANCE instance, HINSTANCE prev_instance, const char* command_line);

// The version test of the main routine (sound form: anything below NT 3.51).
bool windows_version_too_old(DWORD platform, DWORD major, DWORD minor);

// --- exception guard -------------------------------------------------------
// Runs `routine` with a structured-exception record on fs:[0] whose handler
// hands every exception to `guard_filter` and then lets the search go on.
int run_guarded(int (*routine)());
// The filter of the guard: appends the post-mortem report (once until the
// report-written flag is cleared again) and passes every exception on.
LONG post_mortem_filter(EXCEPTION_POINTERS* info);
// The filter the guard calls (normally post_mortem_filter; tests replace it).
extern LONG (*guard_filter)(EXCEPTION_POINTERS* info);

// --- configuration ---------------------------------------------------------
// Reads every setting into the globals block (heap size and window in bytes,
// the five collector integers) and fills the report path.
void read_configuration();
// The configuration file name (the override or Brindle.INI beside the program).
const char* config_file_name();
// Read key with default: `buf` holds the default text on entry.
int read_key_with_default(const char* key, char* buf, int size);
// The single-precision settings and integer settings, as read_configuration
// uses them (exposed for the tests).
float read_real_setting(const char* key, float def, float min, float max);
int32_t read_integer_setting(const char* key, int32_t def, int32_t min, int32_t max);
// Text to number, by the kernel's own rules (no "inf", "nan" or hex forms).
double text_to_double(const char* text);
int32_t text_to_int32(const char* text);
// Megabytes as single-precision float to bytes, truncated.
uint32_t megabytes_to_bytes(float megabytes);
// Fills post_mortem_path from the configuration or the program's path.
void read_post_mortem_path();
extern char post_mortem_path[100];
// Whether a WIN.INI "load" line names the old mouse driver's POINTER.EXE.
bool load_line_names_pointer_exe(const char* load_line);
// Shows the mouse-driver warning when it applies and is not suppressed.
void mouse_driver_warning();
extern const char* const kMouseWarningText;

// --- messages and cursors --------------------------------------------------
// Every kernel message box goes through this so tests can watch them.
int message_box(const char* text, const char* caption, unsigned flags);
// When set, message_box calls this instead of showing a box.
extern int (*message_box_hook)(const char* text, const char* caption, unsigned flags);
[[noreturn]] void fatal_message(const char* text, int exit_code);
void out_of_memory_message();
void image_load_failed_message();
void image_save_failed_message();
void message_beep(unsigned type);
// The centred position of a w x h window on a W x H screen.
POINT centre_position(int screen_w, int screen_h, int w, int h);
void centre_window(HWND window);
BOOL filtered_get_message(MSG* msg, HWND window, UINT first, UINT last);

void load_cursors();
void set_operation_cursor(int slot); // 1 save, 2 load, 0 restore
void collection_cursor_hide();
void collection_cursor_phase(int phase); // 0..3
void collection_cursor_restore();

// --- hook library ----------------------------------------------------------
// The entries are kept untyped: the library may pop its own arguments or
// leave them to the caller, so they are only ever called through the
// call_hook thunks, which put the stack pointer back themselves.
struct Hooks {
    const void* message_filter = nullptr;    // int (MSG*)
    const void* lisp_wrapper = nullptr;      // int (int (*routine)())
    const void* catch_wrapper = nullptr;     // uint32_t (uint32_t (*)(uint32_t), uint32_t)
    const void* exception_wrapper = nullptr; // uint32_t (uint32_t (*)())
    bool has_filter = false;
};
extern Hooks hooks;

// Calls through the hook table (or straight to the routine when the entry
// is absent).
int call_message_filter(MSG* msg);
int call_lisp_wrapper(int (*routine)());
uint32_t call_catch_wrapper(uint32_t (*routine)(uint32_t), uint32_t argument);
uint32_t call_exception_wrapper(uint32_t (*routine)());

} // namespace host

// The thunks of hook_call.S.  Each keeps its own frame and restores the stack
// pointer from it after the call, whoever popped the arguments.
extern "C" uint32_t host_call_1(const void* fn, uint32_t a);
extern "C" uint32_t host_call_2(const void* fn, uint32_t a, uint32_t b);
// Runs routine() with an SEH record {previous, handler} on fs:[0].
extern "C" int host_run_with_seh(int (*routine)(), const void* handler);
// Calls fn(a) on the stack from `bottom` up to `top` (the thread's stack
// bounds say so meanwhile), then returns on the caller's own stack.
extern "C" uint32_t host_call_on_stack(const void* fn, uint32_t a, void* top, void* bottom);
