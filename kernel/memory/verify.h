// The heap verifier: checks the invariants that the collector and every
// kernel routine that stores into the heap must keep.  Tests run it after
// every collection; the stress mode runs it before and after each.
#pragma once
#include <string>
#include <vector>

namespace lisp {

// Returns one line per problem found (at most `limit`); empty when the heap
// is sound:
//  * the object area parses from NIL to the allocation pointer, with no mark
//    bits, no gap records and no invalid type codes left;
//  * every reference slot, root word and scanned stack word holds a value
//    below NIL or the start of an object;
//  * every reference from an older generation to a younger one, outside code
//    objects, has its root bit;
//  * the generation boundaries are in order and fall on object starts.
std::vector<std::string> verify_heap(size_t limit = 20);

// The stress mode: every allocation collects, with the heap checked before
// and after each collection; a problem is reported on the console.
void enable_gc_stress();
bool gc_stress_enabled();
// Back to normal collections (tests that stress one part of a run).
void disable_gc_stress();

} // namespace lisp
