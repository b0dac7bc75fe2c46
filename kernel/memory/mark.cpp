// Phase 0 of a collection: marking everything reachable from the roots.
//
// The tracer works on one explicit stack kept outside the processor stack
// (a side stack that grows in chunks), so no shape of data, however deep,
// makes marking recurse.  A mark made outside the tracer traces the stack
// empty before it returns, so every root is traced completely before the
// next one is looked at.  Only when the system has no memory for another
// chunk does an object get traced at once, in the machine frame of the mark
// that found the stack full.
#include "console/console.h"
#include "exec/frame.h"
#include "host/host.h"
#include "memory/gc_internal.h"
#include "memory/side_stack.h"
#include "memory/stack_walk.h"

namespace lisp::gc {

namespace {

SideStack<Ref> pending; // marked, not yet traced
bool tracing = false;

void mark_slot(uint32_t slot_address) {
    mark(word_at(slot_address));
}

void trace(Ref o) {
    const uint8_t type = byte_at(o, 0) & 0x7F;
    switch (type) {
    case T_SYMBOL:
        // The name lives right behind the symbol and holds no references.
        set_mark(o + sym::kName);
        break;
    case T_CODE:
        if (u16_at(o, code::kLength) >= 32768)
            host::fatal_message(
                "Can not GC code objects larger than 32K in this version.  Lisp is Quitting.", -1);
        break;
    case 27:
    case 28:
        console_diagnostic("Trace found invalid object");
        return;
    default:
        if (type >= 32) {
            console_diagnostic("Trace found invalid object");
            return;
        }
    }
    for_each_slot(o, type, mark_slot);
}

// Marks a symbol found in a package table: mark bit only, no tracing, with
// the same marked-twice bookkeeping as a first mark.
void mark_without_trace(Ref s) {
    if (!condemned(s) || is_marked(s)) return;
    if (type_of(s) == T_SYMBOL)
        set_u8(s, sym::kVarFlags, byte_at(s, sym::kVarFlags) & ~sym::kMarkedTwice);
    set_mark(s);
}

// The name bit and the four cells of a symbol whose mark bit is already set.
void mark_symbol_cells(Ref s) {
    if (!condemned(s)) return;
    set_mark(s + sym::kName);
    for (uint32_t off : {sym::kFunction, sym::kValue, sym::kPlist, sym::kPackage})
        mark(slot(s, off));
}

bool is_object(Ref r) {
    return r >= nil() && r < g.alloc_ptr && (r & 3) == 0;
}
bool has_type(Ref r, uint8_t t) {
    return is_object(r) && (byte_at(r, 0) & 0x7F) == t;
}

// Calls f(bucket cons) for each cons of each bucket of one symbol table (a
// simple vector of lists).  What the Lisp world put there is checked for
// shape, so that a half-built package cannot take the collector astray.
template <class F> void for_each_bucket_cons(Ref table, F&& f) {
    if (!has_type(table, T_SIMPLE_VECTOR)) return;
    const uint32_t n = u16_at(table, 2);
    for (uint32_t i = 0; i < n; ++i)
        for (Ref c = slot(table, 4 + 4 * i); has_type(c, T_CONS); c = slot(c, cons::kCdr))
            f(c);
}

constexpr uint32_t kPackageTable6 = 28, kPackageTable7 = 32;

bool has_tables(Ref package) {
    if (!is_object(package)) return false;
    const uint8_t t = byte_at(package, 0) & 0x7F;
    if (t == T_STRUCTURE || t == T_SIMPLE_VECTOR) return u16_at(package, 2) >= 8;
    return false;
}

template <class F> void for_each_package(Ref list, F&& f) {
    for (Ref c = list; has_type(c, T_CONS); c = slot(c, cons::kCdr))
        if (has_tables(slot(c, cons::kCar))) f(slot(c, cons::kCar));
}

struct RootMarker : StackVisitor {
    void root(Ref* word) override { mark(*word); }
};

void mark_common_roots() {
    RootMarker marker;
    visit_common_roots(marker);
}

void for_each_static_object(void (*f)(Ref)) {
    for (Ref r = nil(); r < g.static_end;) {
        const uint32_t size = size_from_header(r);
        f(r);
        if (!size) break;
        r += size;
    }
}

void mark_everything() {
    const Ref packages = slot(g.sym[S_PACKAGES], sym::kValue);
    mark_armed_records();
    // The package tables hold their symbols without keeping them reachable on
    // their own account: marked here untraced, their cells follow below.
    for_each_package(packages, [](Ref p) {
        for (uint32_t t : {kPackageTable7, kPackageTable6})
            for_each_bucket_cons(slot(p, t), [](Ref c) {
                mark_without_trace(c);
                if (has_type(slot(c, cons::kCar), T_SYMBOL))
                    mark_without_trace(slot(c, cons::kCar));
            });
    });
    for_each_static_object(mark);
    for_each_package(packages, [](Ref p) {
        for (uint32_t t : {kPackageTable7, kPackageTable6})
            for_each_bucket_cons(slot(p, t), [](Ref c) {
                const Ref s = slot(c, cons::kCar);
                if (has_type(s, T_SYMBOL)) mark_symbol_cells(s);
            });
    });
    mark_common_roots();
    check_finalizations();
}

// The symbol-collecting mode: the package set names the packages whose
// symbols may go; a symbol that only its bucket references is unlinked.
void mark_for_symbol_collection() {
    const Ref set = g.gc_symbol_arg;
    Ref first = nil(), second = nil();
    if (is_object(set) && byte_at(set, 0) != T_SYMBOL) {
        first = slot(set, 4);
        second = slot(set, 8);
    }
    auto each_table = [&](auto&& f) {
        for_each_package(first, [&](Ref p) { f(slot(p, kPackageTable7)); });
        for_each_package(second, [&](Ref p) {
            f(slot(p, kPackageTable7));
            f(slot(p, kPackageTable6));
        });
    };
    each_table([](Ref table) { for_each_bucket_cons(table, mark_without_trace); });
    for_each_static_object([](Ref r) {
        if ((byte_at(r, 0) & 0x7F) != T_SYMBOL) {
            mark(r);
            return;
        }
        set_u8(r, sym::kVarFlags, byte_at(r, sym::kVarFlags) & ~sym::kMarkedTwice);
        set_mark(r);
        mark_symbol_cells(r);
    });
    mark_common_roots();
    each_table([](Ref table) {
        if (!has_type(table, T_SIMPLE_VECTOR)) return;
        const uint32_t n = u16_at(table, 2);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t link = table + 4 + 4 * i; // the word that points at the cons
            while (has_type(word_at(link), T_CONS)) {
                const Ref c = word_at(link);
                const Ref s = slot(c, cons::kCar);
                if (condemned(s) && !is_marked(s)) {
                    word_at(link) = slot(c, cons::kCdr);
                    *reinterpret_cast<uint8_t*>(c) &= ~kMarkBit;
                } else {
                    link = c + cons::kCdr;
                }
            }
        }
    });
}

void mark_generation() {
    mark_armed_records();
    mark_remembered_set();
    mark_common_roots();
    check_finalizations();
    mark_boundaries();
}

} // namespace

void visit_common_roots(StackVisitor& v, bool with_stack) {
    v.root(&g.root_words[0]);
    v.root(&g.root_words[1]);
    v.root(&slot(nil(), static_cast<uint32_t>(nilrel::kClosureEnv)));
    uint32_t keys = g.key_count & 0xFFFF;
    if (keys > kKeySlots) keys = kKeySlots;
    for (uint32_t i = 0; i < keys; ++i)
        v.root(&g.key[i]);
    if (with_stack && g.gc_saved_fp) walk_stack(g.gc_saved_fp, g.gc_saved_sp, v);
}

void mark(Ref x) {
    if (!condemned(x)) return;
    uint8_t& b0 = *reinterpret_cast<uint8_t*>(x);
    if (b0 & kMarkBit) {
        if ((b0 & 0x7F) == T_SYMBOL)
            set_u8(x, sym::kVarFlags, byte_at(x, sym::kVarFlags) | sym::kMarkedTwice);
        return;
    }
    if (b0 == T_SYMBOL) set_u8(x, sym::kVarFlags, byte_at(x, sym::kVarFlags) & ~sym::kMarkedTwice);
    b0 |= kMarkBit;
    if (!pending.push(x)) {
        trace(x);
        return;
    }
    if (tracing) return;
    tracing = true;
    for (Ref o; pending.pop(o);)
        trace(o);
    tracing = false;
}

void mark_phase(int selector) {
    finalization_triggered = false;
    if (selector >= 0)
        mark_generation();
    else if (selector == -2)
        mark_for_symbol_collection();
    else
        mark_everything();
    pending.release();
}

// --- finalization ---------------------------------------------------------

bool finalization_triggered = false;

namespace {
template <class F> void for_each_armed_record(F&& f) {
    for (Ref r = slot(g.sym[S_ARMED_FINALIZATIONS], sym::kValue); is_object(r) && r != nil();
         r = slot(r, 4))
        f(r);
}
} // namespace

void mark_armed_records() {
    for_each_armed_record([](Ref r) {
        if (condemned(r)) set_mark(r);
    });
}

void check_finalizations() {
    for_each_armed_record([](Ref r) {
        const Ref watched = slot(r, 8);
        if (!condemned(watched) || is_marked(watched)) {
            set_u8(r, 1, 0);
        } else {
            set_u8(r, 1, 1);
            mark(watched);
            finalization_triggered = true;
        }
        mark(slot(r, 12));
    });
}

} // namespace lisp::gc
