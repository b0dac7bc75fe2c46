// The code generator's bookkeeping: templates and their operand fields,
// the short and long forms, labels and their chains, references between the
// code objects of a run, the reference map, the header, the limits, and the
// way a failed run leaves the heap.  Running the generated code is the
// business of codegen_run_test and of the end-to-end scripts.
#include "data/symbols.h"
#include "exec/cg_fields.h"
#include "exec/codegen.h"
#include "exec/lisp_abi.h"
#include "heap_fixture.h"
#include "lisp_call.h"
#include "lisp_text.h"
#include "memory/verify.h"
#include <map>
#include <string>
#include <vector>

using namespace lisp;
using namespace lisp::cg;
using lisp::test::call_prim;
using lisp::test::catch_error;
using lisp::test::read_text;
using lisp::test::symbol;

namespace {

// Fixture shared by every test in this document; `cg` reads the instruction list from text and
// passes it to the %CG primitive, returning whatever %CG returns (the first code object of the
// run).
class Codegen : public ::testing::Test {
  protected:
    // The heap is set up once for the whole suite, so symbols and their values carry over from
    // test to test; each test therefore gives its object names and labels a prefix of its own so
    // they never meet another test's.
    static void SetUpTestSuite() { test::ensure_heap(); }
    BaseContext context_;

    // %CG of the instruction list written in `text`.
    static Ref cg(const std::string& text) { return call_prim("%CG", {read_text(text)}); }
};

// The byte pattern an unpatched operand field holds. Size is tested before kind, so a one-byte
// relative field expects PH8 and a two-byte one PH16; only four-byte fields are told apart by kind
// (relative, offset, or plain).
uint32_t placeholder(const Field& f) {
    if (f.size == 1) return PH8;
    if (f.size == 2) return PH16;
    if (f.kind == F_REL) return PH_REL32;
    if (f.kind == F_OFFSET) return PH_OFFSET32;
    return PH32;
}

// Little-endian read of `size` bytes, folding from the last byte down; for example the bytes 8F 45
// 04 FC with size 4 give 0xFC04458F.
uint32_t read_le(const uint8_t* p, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// Walks every template and checks that each field lies wholly inside it, holds its placeholder,
// overlaps no other field, and that reference and code fields are full words.
TEST_F(Codegen, EveryOperandFieldHoldsItsPlaceholderInsideItsTemplate) {
    for (int i = 0; i < kTemplateCount; ++i) {
        const Template t = static_cast<Template>(i);
        const TemplateView v = template_view(t);
        std::vector<bool> used(v.length, false);
        for (const Field& f : v.fields) {
            // `from_end` counts back from the template's end to the field's start, so it must be
            // at most the length (start not before byte 0) and at least the size (field not
            // running past the end).
            ASSERT_LE(f.from_end, v.length) << template_name(t);
            ASSERT_GE(f.from_end, f.size) << template_name(t);
            // For example, a 6-byte template with a 4-byte field whose from_end is 4 puts that
            // field at bytes 2 to 5.
            const uint32_t at = v.length - f.from_end;
            EXPECT_EQ(read_le(v.bytes + at, f.size), placeholder(f)) << template_name(t);
            for (uint32_t k = at; k < at + f.size; ++k) {
                EXPECT_FALSE(used[k]) << template_name(t) << ": fields overlap";
                used[k] = true;
            }
            // Reference and code fields get a bit each in the reference map (see
            // `Placement::check`), so they must be whole 32-bit words.
            if (f.kind == F_REF || f.kind == F_CODE) {
                EXPECT_EQ(f.size, 4) << template_name(t);
            }
        }
        const std::string name = template_name(t);
        // Short forms take 8-bit numbers, long forms wider ones.
        for (const Field& f : v.fields) {
            if (f.kind != F_IMM && f.kind != F_REL) continue;
            // Only immediate and relative fields are held to the suffix rule; a name ending in
            // neither "_s" nor "_l", or of two characters or fewer, is not checked.
            const std::string suffix = name.size() > 2 ? name.substr(name.size() - 2) : "";
            if (suffix == "_s") {
                EXPECT_EQ(f.size, 1) << name;
            } else if (suffix == "_l") {
                EXPECT_GE(f.size, 2) << name;
            }
        }
    }
}

// FF 97 is the x86 encoding of call dword [edi+disp32]; the primitive call must be exactly those
// six bytes, and the checked Lisp call must end with them.
TEST_F(Codegen, CallsThroughTheTablesAreTheSixByteIndirectForms) {
    // The backtrace names a kernel frame from the six bytes before its return
    // address: FF 97 and a displacement below NIL.
    const TemplateView call = template_view(TPL_call_primitive);
    ASSERT_EQ(call.length, 6);
    EXPECT_EQ(call.bytes[0], 0xFF);
    EXPECT_EQ(call.bytes[1], 0x97);
    const TemplateView lisp_entry = template_view(TPL_call_checked_s);
    const uint8_t* end = lisp_entry.bytes + lisp_entry.length;
    EXPECT_EQ(end[-6], 0xFF);
    EXPECT_EQ(end[-5], 0x97);
    // Read as signed, since the displacement lies below the base register and is negative.
    EXPECT_EQ(static_cast<int32_t>(read_le(end - 4, 4)), SUPPORT_SLOT(SUP_LISP_ENTRY_SEQUENCE));
    // The entry code every code object starts with: pop [ebp+4]; cld.
    const TemplateView header = template_view(TPL_header);
    ASSERT_EQ(header.length, 12);
    EXPECT_EQ(header.bytes[0], T_CODE);
    // Bytes 8 to 11 of the header are 8F 45 04 FC, which read little-endian as 0xFC04458F. With
    // the header 12 bytes long, the instruction bodies start at offset 12.
    EXPECT_EQ(read_le(header.bytes + 8, 4), 0xFC04458Fu);
}

// ---- where the patcher writes ---------------------------------------------

// One expected template of an instruction, with its fields' values: numbers
// as they are, references as objects, labels as their target offsets.
struct Expect {
    // Template expected at this point of the object.
    Template t;
    // One value per field of `t`, in the order of the template's fields.
    std::vector<uint32_t> values;
};

// Expected values that stand for objects of the run.
constexpr uint32_t kSelf = 0xA0000001; // the code object itself
// `Placement::resolve` turns these markers into the symbols A, B and FOO; any other expected value
// is used as it is, so no case may use these numbers as a plain operand.
constexpr uint32_t kFoo = 0xA0000002;  // the symbol FOO
constexpr uint32_t kA = 0xA0000003, kB = 0xA0000004;

// An instruction text plus the templates it must produce, in order. An empty `expect` means the
// instruction emits nothing.
struct Case {
    std::string instruction; // {X} is a label at offset 12, {S} the object's name
    // {L} in `instruction` becomes a fresh label of its own.
    std::vector<Expect> expect;
};

// Replaces every occurrence of `key`, searching again from the start after each replacement.
std::string substitute(std::string text, const std::string& key, const std::string& by) {
    for (size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), by);
    return text;
}

// Checks the exact bytes %CG lays down for a single instruction, field by field, and the reference
// map that follows the code.
class Placement : public Codegen {
  protected:
    // Maps the marker values to the generated object and to the symbols they name. Everything else
    // passes through unchanged, including `nil()` and fixnums.
    uint32_t resolve(uint32_t v, Ref code) {
        if (v == kSelf) return code;
        if (v == kFoo) return symbol("FOO");
        if (v == kA) return symbol("A");
        if (v == kB) return symbol("B");
        return v;
    }

    // Generates ((75 S X X) X instruction (10)) and checks every byte of the
    // templates after the entry code, and the whole reference map.
    void check(const Case& c, int n) {
        // Case n uses PXn and PSn, so the object name and label of every case are new symbols,
        // unaffected by the values earlier cases gave them.
        const std::string x = "PX" + std::to_string(n), s = "PS" + std::to_string(n);
        std::string insn = substitute(substitute(c.instruction, "{X}", x), "{S}", s);
        insn = substitute(insn, "{L}", "PL" + std::to_string(n));
        Ref code = 0;
        // `catch_error` returns -1 when the call raised nothing, which the next assertion
        // requires.
        const int error = catch_error(
            [&] { code = cg("((75 " + s + " " + x + " " + x + ") " + x + " " + insn + " (10))"); });
        ASSERT_EQ(error, -1) << insn << ": %CG raised this error";
        ASSERT_EQ(type_of(code), T_CODE) << insn;
        // The Ref is the object's address, so byte offsets below count from the start of the
        // object, header included.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(code);
        // Instructions begin right after the 12-byte header, which is also where X is defined.
        uint32_t off = 12;
        std::vector<uint32_t> refs;
        for (const Expect& e : c.expect) {
            const TemplateView v = template_view(e.t);
            std::vector<uint8_t> want(v.bytes, v.bytes + v.length);
            ASSERT_EQ(v.fields.size(), e.values.size()) << insn << " " << template_name(e.t);
            for (size_t k = 0; k < v.fields.size(); ++k) {
                const Field& f = v.fields[k];
                const uint32_t at = v.length - f.from_end;
                uint32_t value = resolve(e.values[k], code);
                // Relative fields are stored as the distance from the field's end. For example, a
                // one-byte field 1 byte into a template placed at 12, aimed at X = 12, holds 12 −
                // (12 + 1 + 1) = −2.
                if (f.kind == F_REL) value -= off + at + f.size;
                // Records the absolute offset of every reference or code field, for building the
                // expected map.
                if (f.kind == F_REF || f.kind == F_CODE) refs.push_back(off + at);
                // Writes the value little-endian and truncated to the field's size. This is why
                // the negative operands in the table are masked to 8 or 16 bits.
                for (int b = 0; b < f.size; ++b)
                    want[at + b] = static_cast<uint8_t>(value >> (8 * b));
            }
            const std::vector<uint8_t> got(bytes + off, bytes + off + v.length);
            EXPECT_EQ(got, want) << insn << ": template " << template_name(e.t) << " at " << off;
            off += v.length;
        }
        // Then the return, and nothing after it but the map.
        const TemplateView ret = template_view(TPL_return);
        EXPECT_EQ(std::vector<uint8_t>(bytes + off, bytes + off + ret.length),
                  std::vector<uint8_t>(ret.bytes, ret.bytes + ret.length))
            << insn;
        off += ret.length;
        // Lengths count from byte 8, so the first 8 header bytes are outside the code size.
        const uint32_t code_size = off - 8;
        const uint32_t length = u16_at(code, code::kLength);
        // The length field covers code plus map: one map bit per code byte, rounded up to whole
        // bytes. For example, 17 code bytes give a 3-byte map and a length of 20.
        EXPECT_EQ(length, code_size + (code_size + 7) / 8) << insn;
        std::vector<uint8_t> map((code_size + 7) / 8, 0);
        for (uint32_t r : refs)
            map[(r - 8) / 8] |= static_cast<uint8_t>(1u << ((r - 8) % 8));
        EXPECT_EQ(std::vector<uint8_t>(bytes + off, bytes + off + map.size()), map) << insn;
    }
};

// Lets negative displacements and offsets be written in the table as their 32-bit patterns.
uint32_t u(int32_t v) {
    return static_cast<uint32_t>(v);
}

TEST_F(Placement, EveryInstructionPutsItsOperandsWhereItsTemplateSays) {
    const uint32_t X = 12; // the label every case defines before its instruction
    // Patterns the table encodes: stack slot n is at 4 − 4n (slot 4 → −12, slot 0 → 4), short
    // while it fits a signed byte (slot 33 → −128) and long beyond (slot 34 → −132). Cell n is at
    // 8 + 4n (cell 40 → 168). Depth d adds d env_outer steps, and outer frames one outer_frame
    // plus d − 1 next steps. A minimum of 0 and NIL branches emit nothing. The key block's second
    // byte is the key count plus 0x80 when the flag is T, and missing defaults are filled with
    // NIL.
    const std::vector<Case> cases = {
        {"(0)", {{TPL_count_to_acc, {}}}},
        {"(1 5)", {{TPL_cmp_count_s, {5}}}},
        {"(1 300)", {{TPL_cmp_count_l, {300}}}},
        {"(2 0 0)", {{TPL_argc_zero, {}}}},
        {"(2 2 2)", {{TPL_argc_exact_s, {2}}}},
        {"(2 200 200)", {{TPL_argc_exact_l, {200}}}},
        {"(2 2)", {{TPL_argc_min_s, {2}}}},
        {"(2 0)", {}},
        {"(2 1 3)", {{TPL_argc_min_s, {1}}, {TPL_argc_max_s, {3}}}},
        {"(2 0 200)", {{TPL_argc_max_l, {200}}}},
        {"(3)", {{TPL_make_call_frame, {}}}},
        {"(4 {S})", {{TPL_header_code, {kSelf, kSelf}}}},
        {"(5 FOO)", {{TPL_header_symbol, {kFoo}}}},
        {"(6 {S})", {{TPL_call_code_no_args, {kSelf, kSelf}}}},
        {"(7 2 10)", {{TPL_call_checked_s, {2, u(-36)}}}},
        {"(7 2 100)", {{TPL_call_checked_l, {2, u(-396)}}}},
        {"(91 1 3)", {{TPL_call_direct_s, {1, u(-8)}}}},
        {"(91 200 3)", {{TPL_call_direct_l, {200, u(-8)}}}},
        {"(8 {S})", {{TPL_catch_frame, {kSelf}}}},
        {"(9 {S})", {{TPL_trap_frame, {kSelf}}}},
        {"(130 {S})", {{TPL_trapmost_frame, {kSelf}}}},
        {"(11 2 6 {X})", {{TPL_unwind_relative, {2, u(-20), X}}}},
        {"(12)", {{TPL_cmp_nil, {}}, {TPL_t_if_e, {}}}},
        {"(13)", {{TPL_t_if_e, {}}}},
        {"(14)", {{TPL_t_if_ne, {}}}},
        {"(15)", {{TPL_t_if_l, {}}}},
        {"(16)", {{TPL_t_if_le, {}}}},
        {"(17)", {{TPL_t_if_g, {}}}},
        {"(18)", {{TPL_t_if_ge, {}}}},
        {"(19 FOO)", {{TPL_const_acc, {kFoo}}}},
        {"(21 FOO)", {{TPL_const_push, {kFoo}}}},
        {"(26 FOO)", {{TPL_const_edx, {kFoo}}}},
        {"(34 FOO)", {{TPL_const_ebx, {kFoo}}}},
        {"(32 FOO)", {{TPL_const_esi, {kFoo}}}},
        {"(55 FOO)", {{TPL_const_ecx, {kFoo}}}},
        {"(20)", {{TPL_load_nil, {}}}},
        {"(22 4)", {{TPL_load_slot_s, {u(-12)}}}},
        {"(22 40)", {{TPL_load_slot_l, {u(-156)}}}},
        {"(27 5)", {{TPL_store_slot_s, {u(-16)}}}},
        {"(27 34)", {{TPL_store_slot_l, {u(-132)}}}},
        {"(35 33)", {{TPL_push_slot_s, {u(-128)}}}},
        {"(35 0)", {{TPL_push_slot_s, {4}}}},
        {"(23 2 5)",
         {{TPL_outer_frame, {}}, {TPL_outer_frame_next, {}}, {TPL_load_outer_s, {u(-16)}}}},
        {"(28 1 50)", {{TPL_outer_frame, {}}, {TPL_store_outer_l, {u(-196)}}}},
        {"(36 1 4)", {{TPL_outer_frame, {}}, {TPL_push_outer_s, {u(-12)}}}},
        {"(24 3)", {{TPL_env, {}}, {TPL_load_cell_s, {20}}}},
        {"(25 2 40)",
         {{TPL_env, {}}, {TPL_env_outer, {}}, {TPL_env_outer, {}}, {TPL_load_cell_l, {168}}}},
        {"(29 0)", {{TPL_env, {}}, {TPL_store_cell_s, {8}}}},
        {"(30 1 30)", {{TPL_env, {}}, {TPL_env_outer, {}}, {TPL_store_cell_l, {128}}}},
        {"(37 1)", {{TPL_env, {}}, {TPL_push_cell_s, {12}}}},
        {"(38 1 0)", {{TPL_env, {}}, {TPL_env_outer, {}}, {TPL_push_cell_s, {8}}}},
        {"(31)", {{TPL_pop_acc, {}}}},
        {"(33)", {{TPL_push_nil, {}}}},
        {"(39)", {{TPL_push_acc, {}}}},
        {"(40 FOO)", {{TPL_push_special_checked, {kFoo}}}},
        {"(41 FOO)", {{TPL_push_special, {kFoo}}}},
        {"(42 FOO)", {{TPL_load_special_checked, {kFoo}}}},
        {"(86 FOO)", {{TPL_load_special, {kFoo}}}},
        {"(43 FOO 5)", {{TPL_set_special_from_slot_s, {u(-16), kFoo}}}},
        {"(43 FOO 50)", {{TPL_set_special_from_slot_l, {u(-196), kFoo}}}},
        {"(44 FOO)", {{TPL_set_special_from_acc, {kFoo}}}},
        {"(123 FOO 4)", {{TPL_bind_special_s, {kFoo, u(-12)}}}},
        {"(123 FOO 60)", {{TPL_bind_special_l, {kFoo, u(-236)}}}},
        {"(45 6)", {{TPL_set_sp_s, {u(-20)}}}},
        {"(45 100)", {{TPL_set_sp_l, {u(-396)}}}},
        {"(46)", {{TPL_closure_entry, {}}}},
        {"(47 7)", {{TPL_restore_env_s, {u(-24)}}}},
        {"(47 70)", {{TPL_restore_env_l, {u(-276)}}}},
        {"(48)", {{TPL_unlink_catch, {}}}},
        {"(49)", {{TPL_env_pop, {}}}},
        {"(50 3)", {{TPL_make_packet_s, {3}}}},
        {"(50 1000)", {{TPL_make_packet_l, {1000}}}},
        {"(51 {S})", {{TPL_make_closure, {kSelf}}}},
        {"(52 {X})", {{TPL_make_jump_closure, {X}}}},
        {"(53 FOO)", {{TPL_cmp_const, {kFoo}}}},
        {"(87 FOO)", {{TPL_cmp_const, {kFoo}}}},
        {"(54 3)", {{TPL_push_nil, {}}, {TPL_push_nil, {}}, {TPL_push_nil, {}}}},
        {"(54 20)", {{TPL_push_nils_loop, {20}}}},
        {"(54)", {{TPL_push_nils_acc, {}}}},
        {"(56)", {{TPL_empty_key_block, {}}}},
        {"(57)", {{TPL_copy_to_key_block, {}}}},
        {"(58)", {{TPL_list_from_stack, {}}}},
        {"(59)", {{TPL_list_to_stack, {}}}},
        {"(60 7 T (A B) (FOO))",
         {{TPL_parse_key_block, {}},
          {TPL_data_byte, {7}},
          {TPL_data_byte, {0x82}},
          {TPL_data_ref, {kA}},
          {TPL_data_ref, {kB}},
          {TPL_data_ref, {kFoo}},
          {TPL_data_ref, {nil()}}}},
        {"(60 0 NIL (A) (5))",
         {{TPL_parse_key_block, {}},
          {TPL_data_byte, {0}},
          {TPL_data_byte, {1}},
          {TPL_data_ref, {kA}},
          {TPL_data_ref, {make_fixnum(5)}}}},
        {"(61 4 2)", {{TPL_slot_to_cell_s, {u(-12), 16}}}},
        {"(61 4 40)", {{TPL_slot_to_cell_l, {u(-12), 168}}}},
        {"(62 {X} {X} {X})",
         {{TPL_jump_table, {2, X}}, {TPL_data_label, {X}}, {TPL_data_label, {X}}}},
        {"(63 {X}) {L}", {{TPL_jmp_s, {X}}}}, // the label ends the unreachable stretch
        {"(64 {X})", {{TPL_cmp_nil, {}}, {TPL_je_s, {X}}}},
        {"(65 {X})", {{TPL_cmp_nil, {}}, {TPL_jne_s, {X}}}},
        {"(66 {X})", {{TPL_je_s, {X}}}},
        {"(67 {X})", {{TPL_jne_s, {X}}}},
        {"(68 {X})", {{TPL_jl_s, {X}}}},
        {"(69 {X})", {{TPL_jge_s, {X}}}},
        {"(70 {X})", {{TPL_jle_s, {X}}}},
        {"(71 {X})", {{TPL_jg_s, {X}}}},
        {"(124 3 {X} NIL {X})", {{TPL_cmp_count_s, {3}}, {TPL_jl_s, {X}}, {TPL_jg_s, {X}}}},
        {"(72)", {{TPL_clear_mv, {}}}},
        {"(73)", {{TPL_copy_mvb_to_stack, {}}}},
        {"(125)", {{TPL_copy_stack_to_mvb, {}}}},
        {"(74 2)", {{TPL_count_words_s, {2}}}},
        {"(74 500)", {{TPL_count_words_l, {500}}}},
        {"(76)", {}},
        {"(77)", {{TPL_multiple_value_list, {}}}},
        {"(132)", {{TPL_nth_value, {}}}},
        {"(78)", {{TPL_fx_add, {}}}},
        {"(79)", {{TPL_fx_sub, {}}}},
        {"(80)", {{TPL_fx_mul, {}}}},
        {"(81)", {{TPL_fx_div, {}}}},
        {"(82)", {{TPL_fx_cmp, {}}}},
        {"(83)", {{TPL_fx_cmp0, {}}}},
        {"(84 5)", {{TPL_fx_cmpk_s, {5}}}},
        {"(84 -1000)", {{TPL_fx_cmpk_l, {u(-1000) & 0xFFFF}}}},
        {"(93)", {{TPL_fx_and, {}}}},
        {"(94)", {{TPL_fx_or, {}}}},
        {"(95)", {{TPL_fx_xor, {}}}},
        {"(96)", {{TPL_fx_not, {}}}},
        {"(97 3)", {{TPL_fx_addk_s, {3}}}},
        {"(97 3000)", {{TPL_fx_addk_l, {3000}}}},
        {"(98 -5)", {{TPL_fx_subk_s, {u(-5) & 0xFF}}}},
        {"(98 300)", {{TPL_fx_subk_l, {300}}}},
        {"(99)", {{TPL_fx_add_count, {}}}},
        {"(100)", {{TPL_fx_sub_count, {}}}},
        {"(101 7)", {{TPL_fx_mulk_s, {7}}}},
        {"(101 700)", {{TPL_fx_mulk_l, {700}}}},
        {"(102 3)", {{TPL_fx_divk, {3}}}},
        {"(126)", {{TPL_fx_shl_count, {}}}},
        {"(127)", {{TPL_fx_sar_count, {}}}},
        {"(128 2)", {{TPL_fx_shlk, {2}}}},
        {"(129 3)", {{TPL_fx_sark, {3}}}},
        {"(85 8)", {{TPL_cmp_type, {8}}}},
        {"(88)", {{TPL_pop_cmp, {}}}},
        {"(89)", {{TPL_eql_pushed, {}}}},
        {"(90 FOO)", {{TPL_eql_const, {kFoo}}}},
        {"(92)", {{TPL_throw, {}}}},
        {"(131)", {{TPL_unwind, {}}}},
        {"(103)", {{TPL_one_minus, {}}}},
        {"(104)", {{TPL_one_plus, {}}}},
        {"(105)", {{TPL_car, {}}}},
        {"(106)", {{TPL_cdr, {}}}},
        {"(107)", {{TPL_rplaca, {}}}},
        {"(108)", {{TPL_rplacd, {}}}},
        {"(109 4)", {{TPL_ld8_k_s, {4}}}},
        {"(109 400)", {{TPL_ld8_k_l, {400}}}},
        {"(110 4)", {{TPL_ld16_k_s, {4}}}},
        {"(111 200)", {{TPL_ld32_k_l, {200}}}},
        {"(112 4)", {{TPL_st8_k_s, {4}}}},
        {"(115 300)", {{TPL_st16_k_l, {300}}}},
        {"(116 8)", {{TPL_st32_k_s, {8}}}},
        {"(117 4)", {{TPL_ld8_i_s, {4}}}},
        {"(118 8)", {{TPL_ld16_i_s, {8}}}},
        {"(119 4)", {{TPL_ld32_i_s, {4}}}},
        {"(119 1000)", {{TPL_ld32_i_l, {1000}}}},
        {"(120 8)", {{TPL_st8_i_s, {8}}}},
        {"(121 500)", {{TPL_st16_i_l, {500}}}},
        {"(122 4)", {{TPL_st32_i_s, {4}}}},
        {"(113 {X} {X})", {{TPL_memq_dispatch, {}}, {TPL_data_label, {X}}, {TPL_data_label, {X}}}},
        {"(114 {X} {X})", {{TPL_memql_dispatch, {}}, {TPL_data_label, {X}}, {TPL_data_label, {X}}}},
        {"(133)", {{TPL_transfer, {}}}},
        {"(134)", {{TPL_call_nothing, {}}}},
        {"(CAR)", {{TPL_call_primitive, {u(PRIM_SLOT(88))}}}},
        {"(LIST 3)", {{TPL_set_count_s, {3}}, {TPL_call_primitive, {u(PRIM_SLOT(198))}}}},
        {"(VECTOR 1000)", {{TPL_set_count_l, {1000}}, {TPL_call_primitive, {u(PRIM_SLOT(349))}}}},
    };
    int n = 0;
    for (const Case& c : cases)
        check(c, ++n);
    // The heap must still pass verification after all these objects have been made.
    EXPECT_TRUE(verify_heap(5).empty());
}

// ---- labels ----------------------------------------------------------------

Ref label_value(const char* name) {
    // A defined label's symbol value is its offset in its object, as a fixnum.
    return slot(symbol(name), sym::kValue);
}
// Where field k of a template starts, from the template's start.
uint32_t field_at(Template t, int k) {
    const TemplateView v = template_view(t);
    return v.length - v.fields[k].from_end;
}
// Bytes of a code object from its very first byte, so offsets match those in the header fields.
const uint8_t* body(Ref code) {
    return reinterpret_cast<const uint8_t*>(code);
}

// A jump to a label not yet seen takes its long form, because the distance is unknown when it is
// emitted. Defining the label later walks the chain of pending uses and fills in each one, whether
// relative or absolute.
TEST_F(Codegen, ForwardJumpsTakeTheLongFormAndTheirChainIsResolvedWhenTheLabelIsDefined) {
    // Three forward references, a conditional one among them, to a label
    // that turns out to lie a few bytes ahead.
    const Ref code = cg("((75 NIL LF-X LF-X) LF-X (66 LF-T) (52 LF-T) (63 LF-T) LF-T (10))");
    const uint8_t* b = body(code);
    // The long je is 6 bytes at 12, the jump closure 11 bytes at 18, and the long jmp 5 bytes at
    // 29, so the target is 34. That gives jmp a displacement of 0 and je one of 16.
    const uint32_t je = 12, jc = je + 6, jmp = jc + 11, target = jmp + 5;
    EXPECT_EQ(b[jmp], 0xE9);
    EXPECT_EQ(read_le(b + jmp + 1, 4), target - (jmp + 5));
    EXPECT_EQ(b[je], 0x0F);
    EXPECT_EQ(b[je + 1], 0x84);
    EXPECT_EQ(read_le(b + je + 2, 4), target - (je + 6));
    // The jump closure's label is an offset from the start of the object.
    EXPECT_EQ(read_le(b + jc + 1, 4), target);
    EXPECT_EQ(label_value("LF-T"), make_fixnum(static_cast<int32_t>(target)));
}

// A backward jump's distance is known when it is emitted, so it is short when that distance fits a
// signed byte.
TEST_F(Codegen, BackwardJumpsAreShortWithinReachAndLongBeyondIt) {
    std::string filler;
    for (int i = 0; i < 140; ++i)
        filler += "(72) ";
    const Ref code = cg("((75 NIL LB-X LB-X) LB-X LB-NEAR (72) (63 LB-NEAR) LB-FAR " + filler +
                        "(68 LB-FAR) (10))");
    const uint8_t* b = body(code);
    // Near: the jump 1 byte after the label, the short form 3 back.
    EXPECT_EQ(b[13], 0xEB);
    // LB-NEAR is at 12 and the one-byte instruction fills 12, so the two-byte jmp at 13 ends at
    // 15, and 12 − 15 = −3.
    EXPECT_EQ(static_cast<int8_t>(b[14]), -3);
    // Far: 140 bytes back: the long form of jl, from its own end.
    const uint32_t far_label = 15, jl = far_label + 140;
    EXPECT_EQ(b[jl], 0x0F);
    EXPECT_EQ(b[jl + 1], 0x8C);
    EXPECT_EQ(static_cast<int32_t>(read_le(b + jl + 2, 4)),
              static_cast<int32_t>(far_label - (jl + 6)));
}

// Code after the jump cannot be reached until some label is defined, so it is dropped. The jump,
// emitted before its label is known, stays in its 5-byte long form with a displacement of 0.
TEST_F(Codegen, AfterAnUnconditionalJumpNothingIsEmittedUntilTheNextLabel) {
    const Ref code = cg("((75 NIL DJ-X DJ-X) DJ-X (63 DJ-L) (19 FOO) (CAR) (72) DJ-L (20) (10))");
    const uint8_t* b = body(code);
    EXPECT_EQ(b[12], 0xE9);
    EXPECT_EQ(read_le(b + 13, 4), 0u); // the label follows the jump directly
    EXPECT_EQ(b[17], 0x89);            // mov eax, edi
    EXPECT_EQ(b[18], 0xF8);
    // The length minus its map bytes gives the code size: jump end 17, plus 2 for the load, plus a
    // 4-byte return, minus the 8 uncounted header bytes, which is 15.
    EXPECT_EQ(u16_at(code, code::kLength) - code::map_bytes(u16_at(code, code::kLength)),
              17u + 2 + 4 - 8);
}

TEST_F(Codegen, TheHeaderRecordsArgumentsExitRestartAndLength) {
    // (2 3 5) is argument count 3 to 5. The header's args byte records 3, restart is the label
    // just after both checks, and exit lies after the 2-byte load.
    const Ref code = cg("((75 NIL HD-E HD-R) (2 3 5) HD-R (20) HD-E (10))");
    EXPECT_EQ(byte_at(code, 0), T_CODE);
    EXPECT_EQ(byte_at(code, code::kArgs), 3);
    const uint32_t restart =
        12 + template_view(TPL_argc_min_s).length + template_view(TPL_argc_max_s).length;
    EXPECT_EQ(u16_at(code, code::kRestart), restart);
    EXPECT_EQ(u16_at(code, code::kExit), restart + 2);
    const uint32_t code_size = restart + 2 + 4 - 8;
    EXPECT_EQ(u16_at(code, code::kLength), code_size + (code_size + 7) / 8);
    // This object is the newest allocation; it takes 8 bytes plus its length, rounded up to a
    // multiple of 4.
    EXPECT_EQ(g.alloc_ptr, (code + 8 + u16_at(code, code::kLength) + 3) & ~3u);
    EXPECT_TRUE(verify_heap(5).empty());
}

// ---- several code objects in one run ----------------------------------------

TEST_F(Codegen, ABodyReferredToBeforeItBeginsGetsItsAddressAndTheFirstObjectIsTheResult) {
    // RUN-BODY is named by three instructions before its own (75 ...) starts. Each use must end up
    // with the address the body gets once it is generated.
    const Ref first =
        cg("((75 RUN-MAIN RM-E RM-E) (8 RUN-BODY) (51 RUN-BODY) (4 RUN-BODY) RM-E (10)"
           " (75 RUN-BODY RB-E RB-E) RB-E (48) (10))");
    const Ref body_code = slot(symbol("RUN-BODY"), sym::kValue);
    EXPECT_EQ(slot(symbol("RUN-MAIN"), sym::kValue), first);
    ASSERT_EQ(type_of(body_code), T_CODE);
    // Objects are laid down in the order of the run, so the body follows the first object in
    // memory.
    EXPECT_GT(body_code, first);
    const uint8_t* b = body(first);
    // The catch frame's push of the body, the closure's code, the header's
    // identity and code object: all four fields name the body.
    EXPECT_EQ(read_le(b + 12 + field_at(TPL_catch_frame, 0), 4), body_code);
    // The templates sit back to back from offset 12: catch frame, then closure, then header.
    const uint32_t closure_at = 12 + template_view(TPL_catch_frame).length;
    EXPECT_EQ(read_le(b + closure_at + field_at(TPL_make_closure, 0), 4), body_code);
    const uint32_t header_at = closure_at + template_view(TPL_make_closure).length;
    EXPECT_EQ(read_le(b + header_at + field_at(TPL_header_code, 0), 4), body_code);
    EXPECT_EQ(read_le(b + header_at + field_at(TPL_header_code, 1), 4), body_code);
    EXPECT_TRUE(verify_heap(5).empty());
}

// ---- failures leave the heap as it was -----------------------------------

struct Failure {
    const char* text;
    // The error number `catch_error` must report.
    int code;
    const char* object; // the offending symbol, or "" for NIL
};

// Each text must fail with its error and leave the heap and every symbol exactly as before. In the
// first case FL-A's object is complete before FL-B fails, and it too must be undone.
TEST_F(Codegen, AFailedRunRaisesItsErrorAndPutsBackEverythingItTouched) {
    std::string huge = "((75 BIG-NAME BIG-E BIG-E) BIG-E ";
    for (int i = 0; i < 6000; ++i)
        huge += "(19 FOO) ";
    huge += "(10))";
    const std::vector<Failure> failures = {
        {"((75 FL-A FL-E FL-E) FL-E (10) (75 FL-B FL-E2 FL-E2) FL-E2 (NOT-A-PRIMITIVE) (10))", 5,
         "NOT-A-PRIMITIVE"},
        {"((75 FL-C FL-E3 FL-E3) (8 FL-NEVER) FL-E3 (10))", 5, "FL-NEVER"},
        {"((75 FL-D FL-MISSING FL-R) FL-R (10))", 5, "FL-MISSING"},
        {"((75 FL-F FL-E4 FL-E4) FL-E4 (200) (10))", 5, ""},
        {"((19 FOO))", 14, ""},
        {"((75 FL-G T T))", 65, "T"},
        {huge.c_str(), 13, ""},
    };
    for (const Failure& f : failures) {
        Ref list = read_text(f.text);
        // %CG may collect before it starts, so the list is passed through a root word, which is
        // what gets traced; the local `list` could be left pointing at a moved list.
        g.root_words[0] = list;
        // The allocation pointer must come back exactly to here.
        const uint32_t before = g.alloc_ptr;
        Ref object = 0;
        EXPECT_EQ(catch_error([&] { call_prim("%CG", {g.root_words[0]}); }, &object), f.code)
            << f.text;
        // An empty `object` means the offending object is not checked.
        if (*f.object) {
            EXPECT_EQ(object, symbol(f.object)) << f.text;
        }
        // Nothing of the run is left: neither objects nor names nor chains.
        EXPECT_EQ(g.alloc_ptr, before) << f.text;
        // All the names are checked after every case, so a name bound by any failing run would be
        // caught even when it belongs to another case.
        for (const char* name : {"FL-A", "FL-B", "FL-C", "FL-D", "FL-NEVER", "BIG-NAME"})
            EXPECT_EQ(slot(symbol(name), sym::kValue), unbound()) << f.text << " " << name;
        EXPECT_TRUE(verify_heap(5).empty()) << f.text;
    }
    // Drops the root so the last list no longer stays reachable through it.
    g.root_words[0] = nil();
}

TEST_F(Codegen, ALabelLeftPendingInOneObjectCannotPatchAnother) {
    // PL-LOST is referenced in the first object and defined only in the
    // second: the second must come out with no foreign chain written into it.
    const Ref first = cg("((75 NIL PL-E PL-E) (63 PL-LOST) PL-E (10) (75 PL-2 PL-E2 PL-E2) PL-E2 "
                         "(20) PL-LOST (20) (10))");
    // PL-2's object holds PL-E2 at 12, a 2-byte load, PL-LOST at 14 and another load. Bytes 12 to
    // 15 must remain those two loads, not a chain entry carried over from the first object.
    const Ref second = slot(symbol("PL-2"), sym::kValue);
    const uint8_t* b = body(second);
    EXPECT_EQ(b[12], 0x89); // mov eax, edi, untouched
    EXPECT_EQ(b[13], 0xF8);
    EXPECT_EQ(b[14], 0x89);
    EXPECT_EQ(b[15], 0xF8);
    // The label takes its offset within the object where it is finally defined.
    EXPECT_EQ(label_value("PL-LOST"), make_fixnum(14));
    (void)first;
}

TEST_F(Codegen, ItMakesRoomForTheRunFirst) {
    // With less than 64 KB under the limit, %CG collects before it starts.
    Ref list = read_text("((75 NIL RM-X RM-X) RM-X (10))");
    // Leaves only 100 bytes between the allocation pointer and the limit.
    g.alloc_limit = g.alloc_ptr + 100;
    const Ref code = call_prim("%CG", {list});
    EXPECT_EQ(type_of(code), T_CODE);
    // After the run, at least 64 KB still lie between the new object and the limit, so room was
    // made before the object was allocated.
    EXPECT_GE(g.alloc_limit - code, 0x10000u);
    EXPECT_TRUE(verify_heap(5).empty());
}

} // namespace
