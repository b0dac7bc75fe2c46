// The kernel evaluator of the fallback top-level loop: QUOTE, macros,
// primitives called through the table, Lisp functions, and self-evaluating
// objects.  No other special forms.
#pragma once
#include "memory/object.h"

namespace lisp {

// Evaluates the form in *form (a word the collector updates).
Ref eval_form(Ref* form);

} // namespace lisp
