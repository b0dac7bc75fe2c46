// Running what %CG makes: the frame primitives on real frames, returning
// from and restarting a frame, the Pause-key break at function entry, and
// generated code under a collection at every allocation.  The end-to-end
// scripts cg_opcodes and cg_frames run every opcode group from Lisp.
#include "data/symbols.h"
#include "exec/call_lisp.h"
#include "exec/lisp_entry.h"
#include "exec/report.h"
#include "heap_fixture.h"
#include "lisp_call.h"
#include "lisp_text.h"
#include "memory/heap.h"
#include "memory/verify.h"
#include <string>

namespace lisp {
extern bool (*pause_key_source)();
}

using namespace lisp;
using lisp::test::call_prim;
using lisp::test::catch_error;
using lisp::test::read_text;
using lisp::test::symbol;

namespace {

class Run : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensure_heap(); }
    BaseContext context_;

    // Installs the code of `text` as the function of `name`.
    static void define(const char* name, const std::string& text) {
        Ref code = 0;
        ASSERT_EQ(catch_error([&] { code = call_prim("%CG", {read_text(text)}); }), -1) << name;
        ASSERT_EQ(type_of(code), T_CODE) << name;
        call_prim("SET-SYMBOL-FUNCTION", {symbol(name), code});
    }
    // Calls the function of `name`; a kernel error fails the test instead of
    // ending the program.
    static Ref call(const char* name, std::initializer_list<Ref> args) {
        std::vector<Ref> v(args);
        Ref result = 0;
        const int error = catch_error(
            [&] { result = call_function(symbol(name), static_cast<int>(v.size()), v.data()); });
        EXPECT_EQ(error, -1) << name << " raised an error with " << std::hex
                             << test::error_object();
        return result;
    }
    // The same for calls that are meant to raise an error.
    static int error_of(const char* name, std::initializer_list<Ref> args, Ref* object = nullptr) {
        std::vector<Ref> v(args);
        return catch_error(
            [&] { call_function(symbol(name), static_cast<int>(v.size()), v.data()); }, object);
    }
    static Ref make_box() {
        const Ref b = allocate(20);
        set_u32(b, 0, T_BOX);
        for (uint32_t off = 4; off < 20; off += 4)
            set_u32(b, off, 0);
        return b;
    }
    static Ref make_vector(int n) {
        const Ref v = allocate(4 + 4 * n);
        set_u32(v, 0, T_SIMPLE_VECTOR | (static_cast<uint32_t>(n) << 16));
        for (int i = 0; i < n; ++i)
            slot(v, 4 + 4 * i) = nil();
        return v;
    }
    static Ref value_of(const char* name) { return slot(symbol(name), sym::kValue); }
    static void set_value(const char* name, Ref v) { call_prim("SET", {symbol(name), v}); }
    static std::vector<Ref> elements(Ref list) {
        std::vector<Ref> out;
        for (; list != nil(); list = slot(list, cons::kCdr))
            out.push_back(slot(list, cons::kCar));
        return out;
    }
};

TEST_F(Run, TheFramePrimitivesDescribeRealFrames) {
    // FR-MAIN binds *FR* and opens a catch frame whose body asks about the
    // frame of FR-MAIN: the catch frame and the frame older than it into the
    // boxes, FR-MAIN's frame into a vector, its bindings, and a call frame
    // still being built inside the catch frame.
    define("FR-MAIN", R"(((75 fr-main fr-x fr-s) (2 5 5) fr-s
        (54 3) (19 1) (39) (123 *fr* 12)
        (19 frtag) (8 fr-body)
        (39) (35 9) (35 10) (35 11) (35 14) (19 4) (58)
        fr-x (43 *fr* 13) (10)
        (75 fr-body fb-x fb-s) fb-s
        (21 frtag) (36 1 4) (23 1 5) (%catch-frame) (28 1 9)
        (36 1 5) (36 1 4) (23 1 6) (%get-frame) (28 1 10)
        (36 1 5) (23 1 7) (%get-frame-specials) (28 1 11)
        (5 fr-main) (36 1 4) (36 1 4) (23 1 8) (%get-open-frame)
        fb-x (48) (10)))");
    set_value("*FR*", symbol("OUTER"));
    Roots<5> r;
    r[0] = make_box();
    r[1] = make_box();
    r[2] = make_vector(20);
    slot(r[2], 4) = make_box();
    slot(r[2], 8) = make_box();
    r[3] = make_vector(4);
    r[4] = make_box();
    const Ref result = call("FR-MAIN", {r[0], r[1], r[2], r[3], r[4]});
    EXPECT_EQ(elements(result),
              (std::vector<Ref>{t_sym(), make_fixnum(14), make_fixnum(2), t_sym()}));
    EXPECT_EQ(value_of("*FR*"), symbol("OUTER"));

    // The frames are gone once FR-MAIN has returned: what the primitives
    // found is checked against the layout.  FR-MAIN's words are its slots 4
    // to 13; the catch frame's return slot and saved frame pointer follow.
    const uint32_t catch_frame = u32_at(r[0], 4), frame = u32_at(r[1], 4);
    EXPECT_EQ(frame, catch_frame + 4 * 14);
    // The vector: FR-MAIN's frame and the next older one in the boxes of
    // slots 0 and 1, its identity and code object, then its words from the
    // first argument down to the catch frame.
    const Ref v = r[2];
    EXPECT_EQ(u32_at(slot(v, 4), 4), frame);
    EXPECT_GT(u32_at(slot(v, 8), 4), frame); // the frame older than it
    EXPECT_EQ(slot(v, 12), symbol("FR-MAIN"));
    EXPECT_EQ(slot(v, 16), slot(symbol("FR-MAIN"), sym::kFunction));
    EXPECT_EQ(slot(v, 20), r[0]);
    EXPECT_EQ(slot(v, 36), r[4]);
    EXPECT_EQ(slot(v, 40), t_sym()); // slot 9: the %CATCH-FRAME result stored there
    EXPECT_EQ(slot(v, 52), make_fixnum(1));
    EXPECT_EQ(slot(v, 56), symbol("OUTER")); // slot 13: the saved value of *FR*
    EXPECT_EQ(slot(v, 60), nil());           // nothing beyond the frame's words
    // The bindings its exit code undoes: *FR*, saved in slot 13.
    EXPECT_EQ(slot(r[3], 4), symbol("*FR*"));
    EXPECT_EQ(slot(r[3], 8), make_fixnum(13));
    // The call frame that was being built inside the catch frame: below the
    // catch frame's four words, its return slot, then its frame pointer.
    EXPECT_EQ(u32_at(r[4], 4), catch_frame - 24);
}

TEST_F(Run, OnlyAFunctionsFrameHasSpecialsToReport) {
    // A catch body that binds a special restores it in its own exit code,
    // but the frame is a catch frame: no bindings of a function to report.
    define("FS-MAIN", R"(((75 nil fs-x fs-s) (2 3 3) fs-s (19 fstag) (8 fs-body) fs-x (10)
        (75 fs-body fsb-x fsb-s) fsb-s (19 1) (39) (123 *fs* 6)
        (21 fstag) (36 1 4) (23 1 5) (%catch-frame)
        (36 1 4) (23 1 6) (%get-frame-specials)
        fsb-x (43 *fs* 7) (48) (10)))");
    set_value("*FS*", symbol("OUTER"));
    Roots<3> r;
    r[0] = make_box();
    r[1] = make_box();
    r[2] = make_vector(4);
    EXPECT_EQ(call("FS-MAIN", {r[0], r[1], r[2]}), make_fixnum(0));
    EXPECT_EQ(slot(r[2], 4), nil());
    EXPECT_EQ(value_of("*FS*"), symbol("OUTER"));
}

TEST_F(Run, SetFrameWritesTheWordsBackAndTheExitCodeSeesThem) {
    define("SF-MAIN", R"(((75 sf-main sf-x sf-s) (2 3 3) sf-s
        (19 inner) (39) (123 *fr* 7)
        (19 sftag) (8 sf-body)
        sf-x (43 *fr* 8) (10)
        (75 sf-body sb-x sb-s) sb-s
        (21 sftag) (36 1 4) (23 1 5) (%catch-frame)
        (36 1 5) (36 1 4) (23 1 6) (%get-frame)
        (36 1 6) (19 changed) (116 36)
        (36 1 5) (36 1 6) (19 9) (%set-frame)
        sb-x (48) (10)))");
    set_value("*FR*", symbol("OUTER"));
    Roots<3> r;
    r[0] = make_box();
    r[1] = make_box();
    r[2] = make_vector(12);
    slot(r[2], 4) = make_box();
    slot(r[2], 8) = make_box();
    EXPECT_EQ(call("SF-MAIN", {r[0], r[1], r[2]}), make_fixnum(9));
    // The saved value the exit code restored was the one written back.
    EXPECT_EQ(value_of("*FR*"), symbol("CHANGED"));
}

TEST_F(Run, ReturnFromFrameUndoesWhatLiesBetweenAndReturnsTheValues) {
    define("RF-MAIN", R"(((75 rf-main rf-x rf-s) (2 2 2) rf-s
        (19 bound) (39) (123 *fr* 6)
        (19 rftag) (8 rf-body) (19 not-returned)
        rf-x (43 *fr* 7) (10)
        (75 rf-body rb-x rb-s) rb-s
        (21 rftag) (36 1 4) (23 1 5) (%catch-frame)
        (36 1 5) (19 (r1 r2)) (%return-from-frame)
        rb-x (48) (10)))");
    set_value("*FR*", symbol("OUTER"));
    const Ref catch_chain_before = u32_at(nil() - 0x14000, 0);
    Roots<2> r;
    r[0] = make_box();
    r[1] = make_box();
    EXPECT_EQ(call("RF-MAIN", {r[0], r[1]}), symbol("R1"));
    EXPECT_EQ(lisp_call_multiple, 1u);
    ASSERT_EQ(g.mv_count, 2u);
    EXPECT_EQ(g.mv[1], symbol("R2"));
    EXPECT_EQ(value_of("*FR*"), symbol("OUTER"));
    EXPECT_EQ(u32_at(nil() - 0x14000, 0), catch_chain_before);
}

TEST_F(Run, ReturningPastATrapMostFrameUnlinksIt) {
    // TM-T learns its own frame through a catch frame, then returns from it
    // out of a trap-most frame's body.  Afterwards the chain must lead to
    // TM-MAIN's catch again: the throw to TMOUTER is caught.  (The return
    // leaves the values flag set; the throw of one value clears it.)
    define("TM-T", R"(((75 tm-t tt-x tt-s) (2 2 2) tt-s
        (19 tmc) (8 tm-b1)
        (130 tm-b2) (19 not-returned)
        tt-x (10)
        (75 tm-b1 t1-x t1-s) t1-s (21 tmc) (36 1 4) (23 1 5) (%catch-frame) t1-x (48) (10)
        (75 tm-b2 t2-x t2-s) t2-s (36 1 5) (19 (r)) (%return-from-frame) t2-x (48) (10)))");
    define("TM-MAIN", R"(((75 nil tmm-x tmm-s) (2 2 2) tmm-s (19 tmouter) (8 tm-ob) tmm-x (10)
        (75 tm-ob to-x to-s) to-s
        (36 1 4) (23 1 5) (apply 2) (44 *tm-result*)
        (21 tmouter) (19 caught) (72) (92) to-x (48) (10)))");
    Roots<2> r;
    r[0] = make_box();
    r[1] = make_box();
    r[1] = call_prim("CONS", {r[1], nil()});
    r[1] = call_prim("CONS", {r[0], r[1]});
    const Ref chain_before = u32_at(nil() - 0x14000, 0);
    EXPECT_EQ(call("TM-MAIN", {symbol("TM-T"), r[1]}), symbol("CAUGHT"));
    EXPECT_EQ(value_of("*TM-RESULT*"), symbol("R"));
    EXPECT_EQ(u32_at(nil() - 0x14000, 0), chain_before);
}

TEST_F(Run, RestartFrameRunsTheExitCodeFirstThenTheBodyAgain) {
    define("RS-MAIN", R"(((75 rs-main rs-x rs-s) (2 2 2) rs-s
        (45 5) (86 *restarts*) (104) (44 *restarts*)
        (19 rs-bound) (39) (123 *fr* 6)
        (86 *restarts*) (84 3) (69 rs-done)
        (19 rstag) (8 rs-body)
        rs-done (86 *restarts*)
        rs-x (43 *fr* 7) (10)
        (75 rs-body rsb-x rsb-s) rsb-s
        (21 rstag) (36 1 4) (23 1 5) (%catch-frame) (23 1 5) (%restart-frame)
        rsb-x (48) (10)))");
    set_value("*FR*", symbol("OUTER"));
    set_value("*RESTARTS*", make_fixnum(0));
    Roots<2> r;
    r[0] = make_box();
    r[1] = make_box();
    EXPECT_EQ(call("RS-MAIN", {r[0], r[1]}), make_fixnum(3));
    EXPECT_EQ(value_of("*FR*"), symbol("OUTER"));
}

TEST_F(Run, FramePrimitivesRefuseWhatNamesNoFrameOfTheStack) {
    define("BAD-FRAME",
           R"(((75 nil bf-x bf-s) (2 3 3) bf-s (35 4) (35 5) (22 6) (%get-frame) bf-x (10)))");
    Roots<3> r;
    r[0] = make_box();
    r[1] = make_box();
    r[2] = make_vector(8);
    set_u32(r[0], 4, 0x00123450); // no frame of ours
    Ref object = 0;
    EXPECT_EQ(error_of("BAD-FRAME", {r[0], r[1], r[2]}, &object), 14);
    EXPECT_EQ(object, r[0]);
    // A fixnum is no box: writing through it would change the fixnum space.
    EXPECT_EQ(error_of("BAD-FRAME", {make_fixnum(3), r[1], r[2]}, &object), 14);
    // Returning to or restarting a frame that is not there is a target gone.
    EXPECT_EQ(catch_error([&] { call_prim("%RESTART-FRAME", {r[0]}); }, &object), 53);
    EXPECT_EQ(object, nil());
    EXPECT_EQ(catch_error([&] { call_prim("%RETURN-FROM-FRAME", {r[0], nil()}); }, &object), 53);
    EXPECT_EQ(object, nil());
    EXPECT_EQ(catch_error(
                  [&] {
                      call_prim("%RETURN-FROM-FRAME", {make_fixnum(3), nil()});
                  },
                  &object),
              14);
    EXPECT_EQ(catch_error(
                  [&] {
                      call_prim("%CATCH-FRAME", {nil(), make_fixnum(1), r[1]});
                  },
                  &object),
              14);
    EXPECT_EQ(call_prim("%CATCH-FRAME", {symbol("NO-SUCH-TAG"), r[0], r[1]}), nil());
}

TEST_F(Run, SysFuncallGivesACleanContextAndPutsTheCallersBackAfterwards) {
    // Once the clean call has returned, the catch that PF-MAIN's body is in
    // catches a throw again and the closure PF-CLOSURE reads its own
    // variable.
    define("PF-INNER", R"(((75 nil pi-x pi-s) (2 0 0) pi-s (19 inner) pi-x (10)))");
    define("PF-MAIN", R"(((75 nil pm-x pm-s) (2 0 0) pm-s (19 pftag) (8 pf-body) pm-x (10)
        (75 pf-body pb-x pb-s) pb-s
        (19 pf-inner) (%funcall 1) (21 pftag) (19 thrown) (92) pb-x (48) (10)))");
    EXPECT_EQ(call("PF-MAIN", {}), symbol("THROWN"));
    define("PF-MAKE", R"(((75 nil mk-x mk-s) (2 1 1) mk-s
        (50 1) (61 4 0) (51 pf-closure) (49) mk-x (10)
        (75 pf-closure pc-x pc-s) (2 0 0) pc-s (46)
        (19 pf-env) (%funcall 1) (39) (24 0) (39) (19 2) (58) pc-x (47 4) (10)))");
    define("PF-ENV", R"(((75 nil pe-x pe-s) (2 0 0) pe-s (19 inner-ran) pe-x (10)))");
    call_prim("SET-SYMBOL-FUNCTION", {symbol("PF-CLOSURE"), call("PF-MAKE", {make_fixnum(7)})});
    const std::vector<Ref> got = elements(call("PF-CLOSURE", {}));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], symbol("INNER-RAN"));
    EXPECT_EQ(got[1], make_fixnum(7));
    // The catch chain inside the clean call is empty: a throw to the outer
    // tag finds nothing.
    define("PF-THROWER", R"(((75 nil pt-x pt-s) (2 0 0) pt-s (21 pftag2) (19 1) (92) pt-x (10)))");
    define("PF-MAIN2", R"(((75 nil pn-x pn-s) (2 0 0) pn-s (19 pftag2) (8 pf-body2) pn-x (10)
        (75 pf-body2 pq-x pq-s) pq-s (19 pf-thrower) (%funcall 1) pq-x (48) (10)))");
    Ref object = 0;
    EXPECT_EQ(error_of("PF-MAIN2", {}, &object), 49);
    EXPECT_EQ(object, symbol("PFTAG2"));
}

TEST_F(Run, APausePressedWhileBreakModeIsOnBreaksAtTheNextFunctionEntry) {
    define("BR-LEAF", "((75 nil bl-x bl-s) (2 0 0) bl-s (19 leaf) bl-x (10))");
    define("BR-CALLER", "((75 nil bc-x bc-s) (2 0 0) bc-s (5 br-leaf) (7 0 5) bc-x (10))");
    static bool pressed;
    pause_key_source = [] { return pressed; };
    pressed = true;
    // Break mode off: the press is remembered but does not break.
    call_prim("%BMODE", {nil()});
    g.poll_counter = 1;
    EXPECT_EQ(call("BR-CALLER", {}), symbol("LEAF"));
    EXPECT_EQ(g.break_requested, 1);
    pressed = false;
    // Turning break mode on makes the remembered press pending.
    EXPECT_EQ(call_prim("%BMODE", {t_sym()}), nil());
    Ref object = 0;
    EXPECT_EQ(error_of("BR-CALLER", {}, &object), 15);
    EXPECT_EQ(object, nil());
    EXPECT_EQ(test::error_function(), symbol("BR-LEAF"));
    // The break was taken: the next call runs.
    EXPECT_EQ(call("BR-CALLER", {}), symbol("LEAF"));
    // A press seen by the poll while the mode is on breaks at once.
    pressed = true;
    g.poll_counter = 1;
    EXPECT_EQ(error_of("BR-CALLER", {}), 15);
    pressed = false;
    EXPECT_EQ(call_prim("%BMODE", {nil()}), t_sym());
    pause_key_source = nullptr;
    EXPECT_EQ(g.poll_counter, 1000);
}

TEST_F(Run, TheBacktraceNamesEveryKindOfFrameThatGeneratedCodeMakes) {
    // A trap-most, a trap and a catch frame, a FUNCALL, and two Lisp calls;
    // the Pause-key poll of the innermost call's entry writes a backtrace.
    define("BT-LEAF", "((75 nil btl-x btl-s) (2 0 0) btl-s (19 leaf) btl-x (10))");
    define("BT-CALLER", "((75 nil btc-x btc-s) (2 0 0) btc-s (5 bt-leaf) (7 0 5) btc-x (10))");
    define("BT-MAIN", R"(((75 bt-main bt-x bt-s) (2 0 0) bt-s (130 bt-1) bt-x (10)
        (75 bt-1 b1-x b1-s) b1-s (9 bt-2) b1-x (48) (10)
        (75 bt-2 b2-x b2-s) b2-s (19 bttag) (8 bt-3) b2-x (48) (10)
        (75 bt-3 b3-x b3-s) b3-s (19 bt-caller) (funcall 1) b3-x (48) (10)))");
    static std::string text;
    pause_key_source = [] {
        // This frame's caller is the poll, whose caller's frame is the one
        // being entered.
        const uint32_t poll = *reinterpret_cast<uint32_t*>(__builtin_frame_address(0));
        const uint32_t entered = *reinterpret_cast<uint32_t*>(poll);
        char path[MAX_PATH];
        GetTempPathA(MAX_PATH, path);
        const std::string name = std::string(path) + "codegen_backtrace.txt";
        FILE* f = std::fopen(name.c_str(), "w+");
        backtrace("poll", entered, f);
        std::rewind(f);
        text.clear();
        for (int c; (c = std::fgetc(f)) != EOF;)
            text.push_back(static_cast<char>(c));
        std::fclose(f);
        return false;
    };
    g.poll_counter = 1;
    {
        // Lisp entered from this stack, as the kernel enters it, so that the
        // chain ends at a base frame nearby.
        BaseContext here;
        EXPECT_EQ(call("BT-MAIN", {}), symbol("LEAF"));
    }
    pause_key_source = nullptr;
    std::vector<std::string> kinds;
    for (size_t at = 0; (at = text.find(": ", at)) != std::string::npos;) {
        const size_t end = text.find('\n', at);
        kinds.push_back(text.substr(at + 2, end - at - 2));
        at = end;
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"lisp frame: BT-LEAF", "lisp frame: BT-CALLER",
                                               "kernel frame (FUNCALL)", "catch frame",
                                               "trap frame", "trap-most frame",
                                               "lisp frame: BT-MAIN", "os frame", "base frame"}))
        << text;
    EXPECT_NE(text.find("=== end backtrace"), std::string::npos) << text;
}

TEST_F(Run, TheSoftLimitIsReportedOnceAndTheHardLimitAfterIt) {
    define("DEEP", "((75 nil dp-x dp-s) (2 0 0) dp-s (5 deep) (7 0 5) dp-x (10))");
    // Limits close above this test's own stack position, so the recursion
    // reaches them within a few hundred calls.
    const uint32_t here = reinterpret_cast<uint32_t>(__builtin_frame_address(0));
    g.hard_limit = here - 64 * 1024;
    g.soft_limit = g.hard_limit + 10240;
    g.soft_reported = g.hard_reported = 0;
    EXPECT_EQ(error_of("DEEP", {}), 71);
    EXPECT_EQ(g.soft_reported, 1);
    EXPECT_EQ(error_of("DEEP", {}), 241);
    EXPECT_EQ(g.hard_reported, 1);
    EXPECT_EQ(call_prim("STACK-OK", {t_sym()}), t_sym());
    EXPECT_EQ(g.hard_reported, 0);
    EXPECT_EQ(g.soft_reported, 1);
    call_prim("STACK-OK", {nil()});
    EXPECT_EQ(g.soft_reported, 0);
    g.soft_limit = g.hard_limit = 0;
}

TEST_F(Run, GeneratedCodeKeepsEveryReferenceThroughACollectionAtEachAllocation) {
    define("GC-ADDER",
           R"(((75 nil ga-x ga-s) (2 1 1) ga-s (50 2) (61 4 0) (51 ga-code) (49) ga-x (10)
        (75 ga-code gc-x gc-s) (2 1 1) gc-s (46) (24 0) (39) (22 4) (78) gc-x (47 5) (10))))");
    // Calls many closures, each made fresh, building a list of their results
    // through ListFromStack and MultipleValueList, with a jump closure made
    // on the way; every allocation collects and the heap is checked.
    define("GC-WORK", R"(((75 nil gw-x gw-s) (2 1 1) gw-s
        (20) (39)
        gw-loop (22 4) (83) (70 gw-done)
        (5 gc-adder) (22 4) (39) (7 1 7) (3) (21 1000) (7 1 7)
        (39) (22 5) (cons) (27 5)
        (52 gw-done) (22 4) (103) (27 4) (63 gw-loop)
        gw-done (35 5) (21 end) (19 marker) (values 3) (77) gw-x (10))))");
    enable_gc_stress();
    const size_t before = console_transcript().size();
    const Ref result = call("GC-WORK", {make_fixnum(20)});
    disable_gc_stress();
    EXPECT_EQ(console_transcript().substr(before), "");
    const std::vector<Ref> top = elements(result);
    ASSERT_EQ(top.size(), 3u);
    const std::vector<Ref> sums = elements(top[0]);
    ASSERT_EQ(sums.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(sums[i], make_fixnum(1001 + i)) << i;
    EXPECT_EQ(top[1], symbol("END"));
    EXPECT_EQ(top[2], symbol("MARKER"));
    EXPECT_TRUE(verify_heap(5).empty());
}

TEST_F(Run, AReturnGoesBackIntoACodeObjectThatMovedDuringTheCall) {
    // Garbage below the function's code object: a full collection slides the
    // code object down while the function is waiting for GC to return.
    for (int i = 0; i < 2000; ++i)
        call_prim("CONS", {nil(), nil()});
    define("MOVER", "((75 nil mv-x mv-s) (2 0 0) mv-s (19 -1) (gc 1) (19 (still here)) mv-x (10))");
    const Ref before = slot(symbol("MOVER"), sym::kFunction);
    const Ref result = call("MOVER", {});
    const Ref after = slot(symbol("MOVER"), sym::kFunction);
    EXPECT_LT(after, before);
    EXPECT_EQ(elements(result), (std::vector<Ref>{symbol("STILL"), symbol("HERE")}));
    EXPECT_TRUE(verify_heap(5).empty());
}

} // namespace
