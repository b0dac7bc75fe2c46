// The collector's driver and its entry from the allocation sequence.
#pragma once
#include "memory/globals.h"

namespace lisp {

// The work of one collection over the condemned area, given the selector.
// The kernel's mark-and-compact collector is the default; tests may install
// a collector of their own (null restores the default).
using CollectionPhases = void (*)(int selector);
extern CollectionPhases collection_phases;

// Mark, sweep, fix, compact, promotion and finalization for one selector:
// a generation 0..N-1 (and whatever its counters add), -1 everything, -2
// everything and the symbols that only the packages of g.gc_symbol_arg hold.
void collect_garbage(int selector);

// One collection with the current selector: clock, unsafe flag, cursors,
// the phases, time accounting.
void run_collection();

// Called before and after every collection when set: tests and the stress
// mode check the heap there.  `after` is false before, true after.
using CollectionObserver = void (*)(bool after);
extern CollectionObserver collection_observer;

// Generations: the number of generations and of steps actually used (the
// settings limited to what the boundary table holds), and the reset that makes
// everything old: no remembered words, all boundaries at the allocation
// pointer, counters full.  The reset clears root bits from g.condemned_start.
int generation_count();
int step_count();
void generation_reset();

// An older code object now refers to a younger object.  Code objects have no
// remembered words, so until a full collection makes both old, every
// collection collects everything.
void note_young_reference_in_code();
bool young_reference_in_code();

} // namespace lisp
