// %CG: instruction lists to code objects.
//
// Code objects are built in place at the allocation pointer, one after the
// other; the allocation pointer moves past each one only when it is finished,
// so the heap parses at every moment.  Nothing allocates during a run (the
// room was made before it started), so the raw addresses kept here stay
// valid.  A run that fails puts back everything it touched: the allocation
// pointer goes back to where the run began and every label and code-object
// name gets the value it had before, so no half-built object and no chain
// word is left for the collector to trip over.
#include "exec/codegen.h"
#include "exec/cg_fields.h"
#include "exec/errors.h"
#include "exec/lisp_abi.h"
#include "exec/primitives.h"
#include "memory/barrier.h"
#include "memory/heap.h"
#include <cstring>
#include <initializer_list>
#include <unordered_map>

// Turns a list of instruction forms into code objects by copying byte templates and filling their
// operand fields. A Generator walks the list; each instruction picks a template, emit copies its
// bytes at the write position, and patch fills each field as an immediate, a reference (marked in
// a bitmap), a code-object reference, or a label. Fields aimed at labels or code objects not yet
// known are chained through the symbols' value cells and resolved when the label is defined or the
// named object begun. finish closes each object, appends its reference bitmap and advances the
// allocation pointer. Any error first puts back every changed value cell.
extern "C" const uint32_t cg_template_table[];

namespace lisp::cg {

namespace {

// Template names in the same order as the Template enumeration, built from the same definition
// list, so a Template indexes this array directly.
const char* const kTemplateNames[] = {
#define TPL(name) #name,
#include "exec/cg_templates.def"
#undef TPL
};

// The template table decoded once: bytes, length and fields.
struct Compiled {
    // Template bytes, taken from the table itself.
    const uint8_t* bytes;
    uint16_t length;
    uint8_t field_count;
    // At most four fields are copied per template.
    Field fields[4];
};

// Decodes every template on the first call and keeps the results in a static table, so later emits
// cost one lookup.
const Compiled& compiled(Template t) {
    static Compiled table[kTemplateCount];
    static bool ready = false;
    if (!ready) {
        for (int i = 0; i < kTemplateCount; ++i) {
            const TemplateView v = template_view(static_cast<Template>(i));
            Compiled& c = table[i];
            c.bytes = v.bytes;
            c.length = v.length;
            c.field_count = static_cast<uint8_t>(v.fields.size());
            for (size_t k = 0; k < v.fields.size() && k < 4; ++k)
                c.fields[k] = v.fields[k];
        }
        ready = true;
    }
    return table[t];
}

// A reference counts as a heap object only when it lies from NIL up to the allocation pointer;
// anything else is treated as an immediate by the list walkers here.
bool is_object(Ref r) {
    return r >= nil() && r < g.alloc_ptr;
}
bool is_cons(Ref r) {
    return is_object(r) && type_of(r) == T_CONS;
}
bool is_symbol(Ref r) {
    return is_object(r) && type_of(r) == T_SYMBOL;
}
Ref car(Ref c) {
    return slot(c, cons::kCar);
}
Ref cdr(Ref c) {
    return slot(c, cons::kCdr);
}
bool fits8(int32_t v) {
    return v >= -128 && v <= 127;
}
// Slot n of a frame is the word at ebp - 4(n-1).
int32_t slot_disp(int32_t n) {
    // Slot 1 is at ebp itself; slot 3, for example, is at ebp - 8.
    return -4 * (n - 1);
}
// Cell i of a closure variable packet.
int32_t cell_disp(int32_t i) {
    // Cell 2, for example, lies at PACKET_CELLS + 8.
    return PACKET_CELLS + 4 * i;
}

// The operands of one instruction: missing ones read as NIL.
class Operands {
  public:
    explicit Operands(Ref list) : list_(list) {}
    // Walks i conses; a list that ends early, or an improper tail, yields NIL.
    Ref operator[](int i) const {
        Ref l = list_;
        while (i-- > 0 && is_cons(l))
            l = cdr(l);
        return is_cons(l) ? car(l) : nil();
    }
    int count() const {
        int n = 0;
        for (Ref l = list_; is_cons(l); l = cdr(l))
            ++n;
        return n;
    }
    // Returns the tail after i elements, used for the variable-length label lists of a jump table.
    Ref from(int i) const {
        Ref l = list_;
        while (i-- > 0 && is_cons(l))
            l = cdr(l);
        return l;
    }

  private:
    Ref list_;
};

class Generator {
  public:
    Ref run(Ref list);

  private:
    [[noreturn]] void fail(int code, Ref object);
    int32_t number(Ref x);
    Ref symbol_operand(Ref x);
    uint32_t any_symbol(Ref x) {
        if (!is_symbol(x)) fail(E_NOT_SYMBOL, x);
        return x;
    }

    void emit(Template t, std::initializer_list<uint32_t> values = {});
    void emit_sized(Template short_form, Template long_form, int32_t v) {
        emit(fits8(v) ? short_form : long_form, {static_cast<uint32_t>(v)});
    }
    void patch(const Field& f, uint32_t at, uint32_t value);
    void write(uint32_t at, uint8_t size, uint32_t value);
    void note_reference(uint32_t at);
    uint32_t code_reference(Ref x, uint32_t at);
    void label_field(Ref label, uint32_t at, const Field& f);
    void jump(Template short_form, Template long_form, Ref label);
    bool defined(Ref label, uint32_t* offset);
    void define_label(Ref label);
    void touch(Ref symbol);

    void instruction(int op, const Operands& o);
    void primitive_call(Ref symbol, const Operands& o);
    void begin(Ref name, Ref exit, Ref restart);
    void finish();
    void outer_frame(int32_t depth);
    void outer_packet(int32_t depth);

    uint32_t run_start_ = 0;
    // An object is open from begin until finish; emit fails while none is open.
    uint32_t start_ = 0; // the open code object, 0 when none
    uint32_t pos_ = 0;   // the write position
    Ref first_ = 0;
    // The exit and restart labels of the open object, which finish requires to be defined.
    Ref exit_label_ = 0, restart_label_ = 0;
    // Set after an unconditional jump; run skips instructions until a label or a new object (op
    // 75) makes code reachable again.
    bool dead_ = false;
    // Every label and name this run changed, with its value before the run.
    std::unordered_map<Ref, Ref> saved_;
    // Labels with a pending chain in the open code object.
    std::vector<Ref> pending_;
    // Kind and size of each pending label field, by its code offset.
    uint8_t field_kind_[kCodeLimit];
    // Indexed by code offset from start_, so an offset must stay below kCodeLimit, which emit's
    // size check ensures.
    uint8_t field_size_[kCodeLimit];
};

void Generator::fail(int code, Ref object) {
    // Puts back each label and name value cell as it was before the run, so no chain word or
    // offset into discarded code survives.
    for (const auto& [symbol, value] : saved_)
        store_ref(symbol, sym::kValue, value);
    saved_.clear();
    pending_.clear();
    // Drops every code object of the run, finished or not; run_start_ is 0 only before the first
    // run.
    if (run_start_) g.alloc_ptr = run_start_;
    start_ = 0;
    kernel_error(code, object);
}

int32_t Generator::number(Ref x) {
    if (is_fixnum(x)) return fixnum_value(x);
    // A bignum supplies its lowest 32-bit digit, taken as signed; a bignum with no digits is
    // rejected.
    if (is_object(x) && type_of(x) == T_BIGNUM && u16_at(x, bignum::kDigits) > 0)
        return static_cast<int32_t>(u32_at(x, bignum::kData));
    fail(E_NOT_INTEGER, x);
}

// Labels and names live in value cells, so they must be symbols the run may
// write: never a constant such as NIL or T.
Ref Generator::symbol_operand(Ref x) {
    if (!is_symbol(x)) fail(E_NOT_SYMBOL, x);
    if (byte_at(x, sym::kVarFlags) & sym::kConstant) fail(E_CONSTANT, x);
    return x;
}

void Generator::touch(Ref symbol) {
    // try_emplace keeps the first entry, so the saved value is the one from before the run,
    // however often the symbol changes later.
    saved_.try_emplace(symbol, slot(symbol, sym::kValue));
}

void Generator::write(uint32_t at, uint8_t size, uint32_t value) {
    // Sizes other than 1 and 2 write a full 32-bit word.
    if (size == 1)
        set_u8(at, 0, static_cast<uint8_t>(value));
    else if (size == 2)
        set_u16(at, 0, static_cast<uint16_t>(value));
    else
        set_u32(at, 0, value);
}

// One bit per code byte, from the start of the body, in the scratch area
// behind the code limit.
void Generator::note_reference(uint32_t at) {
    // Example: a field at body offset 10 sets bit 2 of map byte 1. The bitmap is cleared in begin
    // and copied behind the code in finish.
    const uint32_t k = at - (start_ + code::kBody);
    uint8_t* map = reinterpret_cast<uint8_t*>(start_ + kCodeLimit);
    map[k / 8] |= static_cast<uint8_t>(1u << (k % 8));
}

void Generator::emit(Template t, std::initializer_list<uint32_t> values) {
    if (!start_) fail(E_WRONG_TYPE, nil()); // no code object begun
    const Compiled& c = compiled(t);
    // The check comes before the copy, so a template never writes into the scratch area behind the
    // limit.
    if (pos_ + c.length > start_ + kCodeLimit) fail(E_CODE_TOO_LARGE, nil());
    std::memcpy(reinterpret_cast<void*>(pos_), c.bytes, c.length);
    pos_ += c.length;
    // Values fill the fields in the template's field order; fields with no value get 0.
    const uint32_t* v = values.begin();
    for (int i = 0; i < c.field_count; ++i)
        patch(c.fields[i], pos_ - c.fields[i].from_end, v < values.end() ? *v++ : 0);
}

void Generator::patch(const Field& f, uint32_t at, uint32_t value) {
    switch (f.kind) {
    case F_IMM:
        write(at, f.size, value);
        break;
    case F_REF:
        write(at, 4, value);
        // Reference fields are recorded so the collector can find and update these words.
        note_reference(at);
        break;
    case F_CODE:
        write(at, 4, code_reference(value, at));
        note_reference(at);
        break;
    case F_REL:
    case F_OFFSET:
        label_field(value, at, f);
        break;
    }
}

// A code object operand: a code object, or the name of one of this run.  A
// name not yet begun gets the field onto its chain.
uint32_t Generator::code_reference(Ref x, uint32_t at) {
    if (!is_symbol(x)) {
        if (!is_object(x) || type_of(x) != T_CODE) fail(E_WRONG_TYPE, x);
        return x;
    }
    symbol_operand(x);
    const Ref value = slot(x, sym::kValue);
    // The name already has a chain: the new field stores the old head (flag included) and becomes
    // the head. The first field of a chain holds 0, which ends the walk in begin. Code chains hold
    // absolute addresses, unlike label chains.
    if (value & kPendingCode) {
        set_u32(x, sym::kValue, at | kPendingCode);
        return value;
    }
    if (value == unbound()) {
        // First forward use of the name: save its value cell before turning it into a chain head.
        touch(x);
        set_u32(x, sym::kValue, at | kPendingCode);
        return 0;
    }
    // A name already bound to the open object refers to it before finish makes it a complete code
    // object.
    if (value == start_) return value; // the object being built refers to itself
    if (!is_object(value) || type_of(value) != T_CODE) fail(E_WRONG_TYPE, x);
    return value;
}

bool Generator::defined(Ref label, uint32_t* offset) {
    const Ref v = slot(label, sym::kValue);
    // A defined label holds a fixnum without the pending bit; its code offset is in the low 15
    // bits.
    if (!is_fixnum(v) || (v & kPendingLabel)) return false;
    *offset = v & 0x7FFF;
    return true;
}

void Generator::label_field(Ref label, uint32_t at, const Field& f) {
    symbol_operand(label);
    // Offsets are from the start of the code object, header included, the same base define_label
    // and finish use.
    const uint32_t here = at - start_;
    uint32_t target;
    if (defined(label, &target)) {
        if (f.kind == F_OFFSET)
            write(at, f.size, target);
        else
            write(at, f.size, target - (here + f.size));
        return;
    }
    // Not defined yet: this field joins the label's chain.
    const Ref v = slot(label, sym::kValue);
    // A label already chained in this object gets the new field linked to the previous head
    // offset; offset 0 ends the chain, which works because the header always occupies offset 0.
    const bool chained = is_fixnum(v) && (v & kPendingLabel);
    if (!chained) {
        touch(label);
        // pending_ lets finish forget chains that never got resolved in this object.
        pending_.push_back(label);
    }
    write(at, f.size, chained ? (v & 0x7FFF) : 0);
    field_kind_[here] = f.kind;
    field_size_[here] = f.size;
    // The label now points at this field, the newest link of its chain.
    store_ref(label, sym::kValue, make_fixnum(static_cast<int32_t>(here | kPendingLabel)));
}

// A jump to a label: the short form only backwards to a label within reach;
// every forward jump takes the long form.
void Generator::jump(Template short_form, Template long_form, Ref label) {
    symbol_operand(label);
    uint32_t target;
    if (defined(label, &target)) {
        // The displacement counts from the end of the short jump: a label at 10 with the jump at
        // offset 50 and a 2-byte short form gives 10 - 52 = -42, which fits.
        const int32_t d = static_cast<int32_t>(target) -
                          static_cast<int32_t>(pos_ - start_ + compiled(short_form).length);
        if (fits8(d)) {
            emit(short_form, {label});
            return;
        }
    }
    emit(long_form, {label});
}

void Generator::define_label(Ref label) {
    symbol_operand(label);
    if (!start_) fail(E_WRONG_TYPE, label);
    // Code at a label is reachable by jumping to it, so emission resumes.
    dead_ = false;
    const uint32_t here = pos_ - start_;
    const Ref v = slot(label, sym::kValue);
    // The first definition wins: a label already defined keeps its offset and later definitions
    // are ignored.
    if (is_fixnum(v) && !(v & kPendingLabel)) return; // already defined
    touch(label);
    if (is_fixnum(v)) {
        for (uint32_t f = v & 0x7FFF; f;) {
            const uint32_t at = start_ + f;
            const uint8_t size = field_size_[f];
            // Each field holds the offset of the previous field on the chain; it is read before
            // the field is overwritten with the label's value.
            const uint32_t previous = size == 2 ? u16_at(at, 0) : u32_at(at, 0);
            // Offset fields get the label offset; relative fields get it minus the field's end.
            write(at, size, field_kind_[f] == F_OFFSET ? here : here - (f + size));
            f = previous;
        }
    }
    store_ref(label, sym::kValue, make_fixnum(static_cast<int32_t>(here)));
}

void Generator::begin(Ref name, Ref exit, Ref restart) {
    // Beginning an object closes the one before, so objects lie back to back starting at the
    // allocation pointer.
    finish();
    const uint32_t start = g.alloc_ptr;
    // The object, its reference bitmap and scratch space must all fit below the heap end; the sum
    // is done in 64 bits so it cannot wrap.
    if (uint64_t(start) + kScratchEnd > g.heap_end) fail(E_CODE_TOO_LARGE, nil());
    start_ = pos_ = start;
    // Clears the reference bitmap for the new object.
    std::memset(reinterpret_cast<void*>(start + kCodeLimit), 0, kScratchEnd - kCodeLimit);
    emit(TPL_header);
    // The exit and restart operands are only checked and remembered here; finish requires them to
    // be defined.
    exit_label_ = symbol_operand(exit);
    restart_label_ = symbol_operand(restart);
    if (name != nil()) {
        symbol_operand(name);
        touch(name);
        const Ref v = slot(name, sym::kValue);
        if (v & kPendingCode) {
            // Every earlier field that named this object before it began is now patched with its
            // address, walking the chain until the 0 that started it.
            for (uint32_t f = v & ~kPendingCode; f;) {
                const uint32_t previous = u32_at(f, 0);
                set_u32(f, 0, start);
                f = previous & ~kPendingCode;
            }
        }
        store_ref(name, sym::kValue, start);
    }
    // The run's result is its first object.
    if (!first_) first_ = start;
    dead_ = false;
}

void Generator::finish() {
    if (!start_) return;
    uint32_t exit, restart;
    // A missing exit or restart label fails the whole run.
    if (!defined(exit_label_, &exit)) fail(E_UNDEFINED_FUNCTION, exit_label_);
    if (!defined(restart_label_, &restart)) fail(E_UNDEFINED_FUNCTION, restart_label_);
    // A label still pending belongs to this object only: forget it, so that
    // defining it later cannot patch another object's bytes.
    for (Ref label : pending_) {
        const Ref v = slot(label, sym::kValue);
        // Only labels still pending are put back; labels defined in this object keep their
        // offsets.
        if (is_fixnum(v) && (v & kPendingLabel)) store_ref(label, sym::kValue, saved_[label]);
    }
    pending_.clear();
    const uint32_t code_size = pos_ - (start_ + code::kBody);
    // One bit per code byte: 13 code bytes, for example, need a 2-byte bitmap, for a body length
    // of 15.
    const uint32_t map_size = (code_size + 7) / 8;
    // Moves the bitmap from the scratch area to just behind the code. memmove because the two
    // ranges can overlap when the code nearly reaches the limit.
    std::memmove(reinterpret_cast<void*>(pos_), reinterpret_cast<void*>(start_ + kCodeLimit),
                 map_size);
    const uint32_t length = code_size + map_size;
    const uint32_t end = start_ + code::kBody + length;
    // The next object starts on a 4-byte boundary; the padding is zeroed.
    const uint32_t rounded = (end + 3) & ~3u;
    std::memset(reinterpret_cast<void*>(end), 0, rounded - end);
    set_u16(start_, code::kLength, static_cast<uint16_t>(length));
    set_u16(start_, code::kExit, static_cast<uint16_t>(exit));
    set_u16(start_, code::kRestart, static_cast<uint16_t>(restart));
    // Only now does the allocation pointer pass the object, so the heap never holds a half-built
    // one.
    g.alloc_ptr = rounded;
    start_ = 0;
}

void Generator::outer_frame(int32_t depth) {
    emit(TPL_outer_frame);
    // Depth d emits d steps in all: one outer_frame, then d - 1 outer_frame_next.
    for (int32_t i = 1; i < depth; ++i)
        emit(TPL_outer_frame_next);
}

void Generator::outer_packet(int32_t depth) {
    emit(TPL_env);
    // Depth 0 is the current packet; each level adds one outer step.
    for (int32_t i = 0; i < depth; ++i)
        emit(TPL_env_outer);
}

void Generator::primitive_call(Ref symbol, const Operands& o) {
    // The optional first operand becomes an argument count set before the call.
    if (o.count() > 0) emit_sized(TPL_set_count_s, TPL_set_count_l, number(o[0]));
    const int index = u16_at(symbol, sym::kIndex);
    // The call goes through the primitive-table slot given by the symbol's index.
    emit(TPL_call_primitive, {static_cast<uint32_t>(PRIM_SLOT(index))});
}

Ref Generator::run(Ref list) {
    // Everything allocated from this point on belongs to the run and is dropped by fail.
    run_start_ = g.alloc_ptr;
    start_ = 0;
    first_ = 0;
    dead_ = false;
    saved_.clear();
    pending_.clear();
    for (Ref l = list; is_cons(l); l = cdr(l)) {
        const Ref e = car(l);
        // NIL entries are skipped.
        if (e == nil()) continue;
        if (is_symbol(e)) {
            define_label(e);
            continue;
        }
        if (!is_cons(e)) fail(E_UNDEFINED_FUNCTION, e);
        const Ref head = car(e);
        const Operands o(cdr(e));
        // Numbers 0 to 134 are instruction opcodes; numbers without a case in instruction emit
        // nothing.
        if (is_fixnum(head) && fixnum_value(head) >= 0 && fixnum_value(head) <= 134) {
            const int op = fixnum_value(head);
            // Op 75 begins a new object, which is reachable, so only it passes while dead.
            if (dead_ && op != 75) continue;
            instruction(op, o);
        } else if (is_symbol(head) && (byte_at(head, sym::kFnFlags) & sym::kIntrinsic)) {
            if (!dead_) primitive_call(head, o);
        } else {
            fail(E_UNDEFINED_FUNCTION, head);
        }
    }
    finish();
    // A code object referred to but never begun would leave chain words in
    // code that has to be run and collected.
    for (const auto& entry : saved_)
        if (slot(entry.first, sym::kValue) & kPendingCode) fail(E_UNDEFINED_FUNCTION, entry.first);
    saved_.clear();
    // A list that begins no object returns NIL.
    return first_ ? first_ : nil();
}

void Generator::instruction(int op, const Operands& o) {
    auto n = [&](int i) { return number(o[i]); };
    auto u = [&](int i) { return static_cast<uint32_t>(number(o[i])); };
    switch (op) {
    case 0:
        emit(TPL_count_to_acc);
        break;
    case 1:
        emit_sized(TPL_cmp_count_s, TPL_cmp_count_l, n(0));
        break;
    case 2: {
        const int32_t min = n(0);
        // The header's argument byte keeps the low 7 bits of the minimum.
        set_u8(start_, code::kArgs, static_cast<uint8_t>(min & 0x7F));
        // Without a maximum only the minimum is checked: (2 0 NIL) emits nothing, (2 1 NIL) a
        // minimum check.
        if (o[1] == nil()) {
            if (min > 0) emit_sized(TPL_argc_min_s, TPL_argc_min_l, min);
            break;
        }
        const int32_t max = n(1);
        // (2 2 2) emits one exact check; (2 0 0) the zero-argument check; (2 1 3) a minimum and a
        // maximum check.
        if (min == max) {
            if (max == 0)
                emit(TPL_argc_zero);
            else
                emit_sized(TPL_argc_exact_s, TPL_argc_exact_l, max);
            break;
        }
        if (min > 0) emit_sized(TPL_argc_min_s, TPL_argc_min_l, min);
        emit_sized(TPL_argc_max_s, TPL_argc_max_l, max);
        break;
    }
    case 3:
        emit(TPL_make_call_frame);
        break;
    case 4:
        // The template has two fields; both take the same code object.
        emit(TPL_header_code, {o[0], o[0]});
        break;
    case 5:
        if (!is_symbol(o[0])) fail(E_NOT_SYMBOL, o[0]);
        emit(TPL_header_symbol, {o[0]});
        break;
    case 6:
        emit(TPL_call_code_no_args, {o[0], o[0]});
        break;
    case 7:
    case 91: {
        const int32_t count = n(0), frame = slot_disp(n(1));
        // The short form only when both the count and the frame displacement fit in a byte.
        const bool small = fits8(count) && fits8(frame);
        const Template t = op == 7 ? (small ? TPL_call_checked_s : TPL_call_checked_l)
                                   : (small ? TPL_call_direct_s : TPL_call_direct_l);
        emit(t, {static_cast<uint32_t>(count), static_cast<uint32_t>(frame)});
        break;
    }
    case 8:
        emit(TPL_catch_frame, {o[0]});
        break;
    case 9:
        emit(TPL_trap_frame, {o[0]});
        break;
    case 130:
        emit(TPL_trapmost_frame, {o[0]});
        break;
    case 10:
        emit(TPL_return);
        break;
    case 11:
        // Values in field order: a count, a frame displacement, then a label or reference taken
        // from the third operand.
        emit(TPL_unwind_relative, {u(0), static_cast<uint32_t>(slot_disp(n(1))), o[2]});
        break;
    case 12:
        emit(TPL_cmp_nil);
        emit(TPL_t_if_e);
        break;
    case 13:
        emit(TPL_t_if_e);
        break;
    case 14:
        emit(TPL_t_if_ne);
        break;
    case 15:
        emit(TPL_t_if_l);
        break;
    case 16:
        emit(TPL_t_if_le);
        break;
    case 17:
        emit(TPL_t_if_g);
        break;
    case 18:
        emit(TPL_t_if_ge);
        break;
    case 19:
        emit(TPL_const_acc, {o[0]});
        break;
    case 21:
        emit(TPL_const_push, {o[0]});
        break;
    case 26:
        emit(TPL_const_edx, {o[0]});
        break;
    case 34:
        emit(TPL_const_ebx, {o[0]});
        break;
    case 32:
        emit(TPL_const_esi, {o[0]});
        break;
    case 55:
        emit(TPL_const_ecx, {o[0]});
        break;
    case 20:
        emit(TPL_load_nil);
        break;
    case 22:
        emit_sized(TPL_load_slot_s, TPL_load_slot_l, slot_disp(n(0)));
        break;
    case 27:
        emit_sized(TPL_store_slot_s, TPL_store_slot_l, slot_disp(n(0)));
        break;
    case 35:
        emit_sized(TPL_push_slot_s, TPL_push_slot_l, slot_disp(n(0)));
        break;
    case 23:
    case 28:
    case 36: {
        const int32_t depth = n(0), disp = slot_disp(n(1));
        // Depth 0 or less addresses the current frame, so the ordinary slot templates are used.
        if (depth < 1) {
            const Template s[] = {TPL_load_slot_s, TPL_store_slot_s, TPL_push_slot_s};
            const Template l[] = {TPL_load_slot_l, TPL_store_slot_l, TPL_push_slot_l};
            const int k = op == 23 ? 0 : op == 28 ? 1 : 2;
            emit_sized(s[k], l[k], disp);
            break;
        }
        outer_frame(depth);
        if (op == 23)
            emit_sized(TPL_load_outer_s, TPL_load_outer_l, disp);
        else if (op == 28)
            emit_sized(TPL_store_outer_s, TPL_store_outer_l, disp);
        else
            emit_sized(TPL_push_outer_s, TPL_push_outer_l, disp);
        break;
    }
    case 24:
    case 29:
    case 37:
        outer_packet(0);
        if (op == 24)
            emit_sized(TPL_load_cell_s, TPL_load_cell_l, cell_disp(n(0)));
        else if (op == 29)
            emit_sized(TPL_store_cell_s, TPL_store_cell_l, cell_disp(n(0)));
        else
            emit_sized(TPL_push_cell_s, TPL_push_cell_l, cell_disp(n(0)));
        break;
    case 25:
    case 30:
    case 38:
        // The first operand is the packet depth, the second the cell index.
        outer_packet(n(0));
        if (op == 25)
            emit_sized(TPL_load_cell_s, TPL_load_cell_l, cell_disp(n(1)));
        else if (op == 30)
            emit_sized(TPL_store_cell_s, TPL_store_cell_l, cell_disp(n(1)));
        else
            emit_sized(TPL_push_cell_s, TPL_push_cell_l, cell_disp(n(1)));
        break;
    case 31:
        emit(TPL_pop_acc);
        break;
    case 33:
        emit(TPL_push_nil);
        break;
    case 39:
        emit(TPL_push_acc);
        break;
    case 40:
        emit(TPL_push_special_checked, {any_symbol(o[0])});
        break;
    case 41:
        emit(TPL_push_special, {any_symbol(o[0])});
        break;
    case 42:
        emit(TPL_load_special_checked, {any_symbol(o[0])});
        break;
    case 86:
        emit(TPL_load_special, {any_symbol(o[0])});
        break;
    case 43: {
        const int32_t disp = slot_disp(n(1));
        emit(fits8(disp) ? TPL_set_special_from_slot_s : TPL_set_special_from_slot_l,
             {static_cast<uint32_t>(disp), symbol_operand(o[0])});
        break;
    }
    case 44:
        emit(TPL_set_special_from_acc, {symbol_operand(o[0])});
        break;
    case 123: {
        const int32_t disp = slot_disp(n(1));
        emit(fits8(disp) ? TPL_bind_special_s : TPL_bind_special_l,
             {symbol_operand(o[0]), static_cast<uint32_t>(disp)});
        break;
    }
    case 45:
        emit_sized(TPL_set_sp_s, TPL_set_sp_l, slot_disp(n(0)));
        break;
    case 46:
        emit(TPL_closure_entry);
        break;
    case 47:
        emit_sized(TPL_restore_env_s, TPL_restore_env_l, slot_disp(n(0)));
        break;
    case 48:
        emit(TPL_unlink_catch);
        break;
    case 49:
        emit(TPL_env_pop);
        break;
    case 50:
        emit_sized(TPL_make_packet_s, TPL_make_packet_l, n(0));
        break;
    case 51:
        emit(TPL_make_closure, {o[0]});
        break;
    case 52:
        emit(TPL_make_jump_closure, {o[0]});
        break;
    case 53:
    case 87:
        emit(TPL_cmp_const, {o[0]});
        break;
    case 54:
        // Without an operand the count comes at run time; above 8 a loop; up to 8 the pushes are
        // unrolled.
        if (o.count() == 0) {
            emit(TPL_push_nils_acc);
        } else if (n(0) > 8) {
            emit(TPL_push_nils_loop, {u(0)});
        } else {
            for (int32_t i = 0; i < n(0); ++i)
                emit(TPL_push_nil);
        }
        break;
    case 56:
        emit(TPL_empty_key_block);
        break;
    case 57:
        emit(TPL_copy_to_key_block);
        break;
    case 58:
        emit(TPL_list_from_stack);
        break;
    case 59:
        emit(TPL_list_to_stack);
        break;
    case 60: {
        // (60 flag allow-other-keys (keyword ...) (initial-value ...))
        const Operands keywords(o[2]), values(o[3]);
        const int count = keywords.count();
        // The count shares its byte with the allow-other-keys bit, so at most 127 keywords.
        if (count > 127) fail(E_WRONG_TYPE, o[2]);
        // Extra keys are allowed unless the operand is NIL or fixnum 0.
        const bool other_keys = o[1] != nil() && o[1] != make_fixnum(0);
        // Inline data follows the template: flag byte, key count with the allow-other-keys bit at
        // 0x80, the keywords, then their initial values, in matching order.
        emit(TPL_parse_key_block);
        emit(TPL_data_byte, {u(0)});
        emit(TPL_data_byte, {static_cast<uint32_t>(count | (other_keys ? 0x80 : 0))});
        for (int i = 0; i < count; ++i)
            emit(TPL_data_ref, {keywords[i]});
        for (int i = 0; i < count; ++i)
            emit(TPL_data_ref, {values[i]});
        break;
    }
    case 61: {
        const int32_t disp = slot_disp(n(0)), cell = cell_disp(n(1));
        const bool small = fits8(disp) && fits8(cell);
        emit(small ? TPL_slot_to_cell_s : TPL_slot_to_cell_l,
             {static_cast<uint32_t>(disp), static_cast<uint32_t>(cell)});
        break;
    }
    case 62: {
        // (62 default label0 label1 ...)
        const Operands labels(o.from(1));
        // The table entry count and the default label, then one label field per entry.
        emit(TPL_jump_table, {static_cast<uint32_t>(labels.count()), o[0]});
        for (int i = 0; i < labels.count(); ++i)
            emit(TPL_data_label, {labels[i]});
        break;
    }
    case 63:
        jump(TPL_jmp_s, TPL_jmp_l, o[0]);
        // Nothing after an unconditional jump is reachable until the next label.
        dead_ = true;
        break;
    case 64:
        emit(TPL_cmp_nil);
        jump(TPL_je_s, TPL_je_l, o[0]);
        break;
    case 65:
        emit(TPL_cmp_nil);
        jump(TPL_jne_s, TPL_jne_l, o[0]);
        break;
    case 66:
        jump(TPL_je_s, TPL_je_l, o[0]);
        break;
    case 67:
        jump(TPL_jne_s, TPL_jne_l, o[0]);
        break;
    case 68:
        jump(TPL_jl_s, TPL_jl_l, o[0]);
        break;
    case 69:
        jump(TPL_jge_s, TPL_jge_l, o[0]);
        break;
    case 70:
        jump(TPL_jle_s, TPL_jle_l, o[0]);
        break;
    case 71:
        jump(TPL_jg_s, TPL_jg_l, o[0]);
        break;
    case 124:
        // (124 n less-label equal-label greater-label), NIL for none
        emit_sized(TPL_cmp_count_s, TPL_cmp_count_l, n(0));
        // Each branch is emitted only when its label is given, all testing the one comparison's
        // flags.
        if (o[1] != nil()) jump(TPL_jl_s, TPL_jl_l, o[1]);
        if (o[2] != nil()) jump(TPL_je_s, TPL_je_l, o[2]);
        if (o[3] != nil()) jump(TPL_jg_s, TPL_jg_l, o[3]);
        break;
    case 72:
        emit(TPL_clear_mv);
        break;
    case 73:
        emit(TPL_copy_mvb_to_stack);
        break;
    case 125:
        emit(TPL_copy_stack_to_mvb);
        break;
    case 74:
        emit_sized(TPL_count_words_s, TPL_count_words_l, n(0));
        break;
    case 75:
        begin(o[0], o[1], o[2]);
        break;
    case 76:
        break;
    case 77:
        emit(TPL_multiple_value_list);
        break;
    case 132:
        emit(TPL_nth_value);
        break;
    case 78:
        emit(TPL_fx_add);
        break;
    case 79:
        emit(TPL_fx_sub);
        break;
    case 80:
        emit(TPL_fx_mul);
        break;
    case 81:
        emit(TPL_fx_div);
        break;
    case 82:
        emit(TPL_fx_cmp);
        break;
    case 83:
        emit(TPL_fx_cmp0);
        break;
    case 84:
        // Constants are cut to 16 bits before the size choice: 70000 becomes 4464.
        emit_sized(TPL_fx_cmpk_s, TPL_fx_cmpk_l, static_cast<int16_t>(n(0)));
        break;
    case 93:
        emit(TPL_fx_and);
        break;
    case 94:
        emit(TPL_fx_or);
        break;
    case 95:
        emit(TPL_fx_xor);
        break;
    case 96:
        emit(TPL_fx_not);
        break;
    case 97:
        emit_sized(TPL_fx_addk_s, TPL_fx_addk_l, static_cast<int16_t>(n(0)));
        break;
    case 98:
        emit_sized(TPL_fx_subk_s, TPL_fx_subk_l, static_cast<int16_t>(n(0)));
        break;
    case 99:
        emit(TPL_fx_add_count);
        break;
    case 100:
        emit(TPL_fx_sub_count);
        break;
    case 101:
        emit_sized(TPL_fx_mulk_s, TPL_fx_mulk_l, static_cast<int16_t>(n(0)));
        break;
    case 102:
        emit(TPL_fx_divk, {static_cast<uint32_t>(static_cast<int16_t>(n(0)))});
        break;
    case 126:
        emit(TPL_fx_shl_count);
        break;
    case 127:
        emit(TPL_fx_sar_count);
        break;
    case 128:
        // Shift counts keep only their low 5 bits.
        emit(TPL_fx_shlk, {u(0) & 31});
        break;
    case 129:
        emit(TPL_fx_sark, {u(0) & 31});
        break;
    case 85:
        emit(TPL_cmp_type, {u(0)});
        break;
    case 88:
        emit(TPL_pop_cmp);
        break;
    case 89:
        emit(TPL_eql_pushed);
        break;
    case 90:
        emit(TPL_eql_const, {o[0]});
        break;
    case 92:
        emit(TPL_throw);
        break;
    case 131:
        emit(TPL_unwind);
        break;
    case 103:
        emit(TPL_one_minus);
        break;
    case 104:
        emit(TPL_one_plus);
        break;
    case 105:
        emit(TPL_car);
        break;
    case 106:
        emit(TPL_cdr);
        break;
    case 107:
        emit(TPL_rplaca);
        break;
    case 108:
        emit(TPL_rplacd);
        break;
    case 109:
        emit_sized(TPL_ld8_k_s, TPL_ld8_k_l, n(0));
        break;
    case 110:
        emit_sized(TPL_ld16_k_s, TPL_ld16_k_l, n(0));
        break;
    case 111:
        emit_sized(TPL_ld32_k_s, TPL_ld32_k_l, n(0));
        break;
    case 112:
        emit_sized(TPL_st8_k_s, TPL_st8_k_l, n(0));
        break;
    case 115:
        emit_sized(TPL_st16_k_s, TPL_st16_k_l, n(0));
        break;
    case 116:
        emit_sized(TPL_st32_k_s, TPL_st32_k_l, n(0));
        break;
    case 117:
        emit_sized(TPL_ld8_i_s, TPL_ld8_i_l, n(0));
        break;
    case 118:
        emit_sized(TPL_ld16_i_s, TPL_ld16_i_l, n(0));
        break;
    case 119:
        emit_sized(TPL_ld32_i_s, TPL_ld32_i_l, n(0));
        break;
    case 120:
        emit_sized(TPL_st8_i_s, TPL_st8_i_l, n(0));
        break;
    case 121:
        emit_sized(TPL_st16_i_s, TPL_st16_i_l, n(0));
        break;
    case 122:
        emit_sized(TPL_st32_i_s, TPL_st32_i_l, n(0));
        break;
    case 113:
    case 114:
        // (113 found-label not-found-label)
        emit(op == 113 ? TPL_memq_dispatch : TPL_memql_dispatch);
        emit(TPL_data_label, {o[0]});
        emit(TPL_data_label, {o[1]});
        break;
    case 133:
        emit(TPL_transfer);
        break;
    case 134:
        emit(TPL_call_nothing);
        break;
    }
}

// One instance serves every run and is reset at the start of each; its per-offset arrays are
// kCodeLimit bytes each.
Generator generator;

} // namespace

TemplateView template_view(Template t) {
    // Each template has two table words: its record (2-byte little-endian length, then the bytes)
    // and its field list.
    const uint8_t* record = reinterpret_cast<const uint8_t*>(cg_template_table[2 * t]);
    const uint8_t* f = reinterpret_cast<const uint8_t*>(cg_template_table[2 * t + 1]);
    TemplateView v{record + 2, static_cast<uint16_t>(record[0] | record[1] << 8), {}};
    // Field entries are 4 bytes: kind, size, and a 16-bit distance from the template's end; a kind
    // of F_END ends the list.
    for (; f[0] != F_END; f += 4)
        v.fields.push_back({f[0], f[1], static_cast<uint16_t>(f[2] | f[3] << 8)});
    return v;
}

const char* template_name(Template t) {
    return kTemplateNames[t];
}

} // namespace lisp::cg

using namespace lisp;

// %CG: the room for the whole run is made first, so that no collection can
// move a code object while it is being built.
LISP_PRIMITIVE(prim_cg) {
    PrimArgs a(fp, count);
    // The reserve is checked in 64 bits, so the test cannot wrap near the top of the address
    // space.
    if (uint64_t(g.alloc_ptr) + cg::kReserve > g.alloc_limit) {
        g.requested_size = cg::kReserve;
        // Collects now, while no raw address is held, so the run itself never allocates or moves
        // anything.
        collector_entry();
    }
    return cg::generator.run(a[0]);
}
