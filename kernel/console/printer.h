// The kernel's object printer: writes one object to the console in the
// kernel's own printed forms, with no help from the Lisp world.
#pragma once
#include "memory/object.h"

namespace lisp {

void print_object(Ref object);

} // namespace lisp
