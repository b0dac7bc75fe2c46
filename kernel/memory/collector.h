// The collector's driver and its entry from the allocation sequence.
#pragma once
#include "memory/globals.h"

namespace lisp {

// The work of one collection over the condemned area, given the selector.
// The mark, sweep, fix and compact phases plug in here; tests may install a
// collector of their own.
using CollectionPhases = void (*)(int selector);
extern CollectionPhases collection_phases;

// One collection with the current selector: clock, unsafe flag, cursors,
// the phases, time accounting.
void run_collection();

} // namespace lisp
