// Saving the heap into image files, loading it back, and choosing the image
// at start-up.
#pragma once
#include "memory/globals.h"
#include <cstddef>

namespace lisp {

// Writes the heap from NIL to the allocation pointer into `path` (segment
// size 0) or into segments of `kilobytes` KB each.  Every file is written
// under a temporary name beside its final one and renamed over it only when
// all of them were written, flushed and closed.  0 on success, -1 on any
// failure (nothing of an older image is then replaced).
int save_image(const char* path, int32_t kilobytes);

// Replaces the heap with the image in `path`.  0 on success; -1 when the
// first file cannot be opened (the heap is untouched); -2 for every other
// failure (the heap may be partly replaced: the caller must end the run).
int load_image(const char* path);

// True when `path` opens and begins with our magic and build tag.
bool image_check(const char* path);

// The free bytes of the drive that `path` names (its drive letter, else the
// current drive), or -1 when they cannot be read.
int64_t free_disk_space(const char* path);

// Copies the characters of a Lisp simple string, up to its terminating zero
// byte, into `out`; false when they do not fit in `size` bytes.
bool lisp_string_to_path(Ref name, char* out, size_t size);

// The image choice of the start-up: command line, then the `ImageName`
// setting, then the selection dialog.  Leaves the name in g.image_name and
// returns its length (0: no image).
int choose_image();
// The selection dialog alone: true and the chosen path in `out` unless the
// user cancelled.
bool run_image_dialog(const char* title, const char* pattern, char* out, size_t size);
// The dialog's title for this kernel.
void image_dialog_title(char* out, size_t size);

// Test hooks: when set, they stand in for the dialog and for the free space
// of a disk.
extern bool (*image_dialog_hook)(const char* title, const char* pattern, char* out, size_t size);
extern int64_t (*free_space_hook)(const char* path);

} // namespace lisp
