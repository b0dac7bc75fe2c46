// The kernel reader, printer and evaluator, fed from files on the input
// stack and read back from the console transcript.
#include "console/console.h"
#include "console/eval.h"
#include "console/printer.h"
#include "console/reader.h"
#include "data/symbols.h"
#include "heap_fixture.h"
#include "lisp_call.h"
#include "memory/verify.h"
#include <cstdio>
#include <string>

using namespace lisp;
using lisp::test::call_prim;
using lisp::test::catch_error;
using lisp::test::symbol_name;

namespace {

// Fixture shared by every reader test; the heap and the syntax table are set up once for the whole
// suite, because read_object needs the table to classify characters.
class Reader : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        test::ensure_heap();
        init_syntax_table();
    }
    // Reads one object from a file holding `text`; the text must end with a
    // character that finishes the object, so the reader never waits on the
    // console.
    static Ref read_from(const std::string& text) {
        // The file is written in binary mode so the reader sees the exact bytes of `text`. Earlier
        // input files and any pushed-back character are dropped first, so nothing left from a
        // previous read leaks into this one. The file stays on the input stack after one object is
        // read, so later read_object calls continue reading from it.
        char path[MAX_PATH];
        GetTempPathA(MAX_PATH, path);
        std::string name = std::string(path) + "reader_test.lsp";
        FILE* f = std::fopen(name.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        close_all_input_files();
        g.pushback = 0;
        EXPECT_EQ(push_input_file(name.c_str()), 0);
        return read_object();
    }
    // Interning the raw bytes applies no upcasing, so sym("FoO") gives exactly the symbol that the
    // escaped token f\oo reads as.
    static Ref sym(const char* name) {
        return intern_bytes(reinterpret_cast<const uint8_t*>(name), strlen(name));
    }
    // Only the text that this print appends to the console transcript is returned.
    static std::string printed(Ref r) {
        const size_t before = console_transcript().size();
        print_object(r);
        return console_transcript().substr(before);
    }
    // Conses from the last item backwards so the first item ends up at the head; for example,
    // {1,2,3} conses 3, then 2, then 1. A zero tail means the list ends in NIL.
    static Ref list(std::initializer_list<Ref> items, Ref tail = 0) {
        Ref l = tail ? tail : nil();
        std::vector<Ref> v(items);
        for (auto it = v.rbegin(); it != v.rend(); ++it)
            l = call_prim("CONS", {*it, l});
        return l;
    }
    BaseContext context_;
};

TEST_F(Reader, TokensAndNumbers) {
    EXPECT_EQ(read_from("foo "), sym("FOO"));
    // A backslash keeps the next character's case while the rest of the token is upcased.
    EXPECT_EQ(read_from("f\\oo "), sym("FoO"));
    EXPECT_EQ(read_from("123 "), make_fixnum(123));
    // 40000 is past the largest fixnum (32767 prints as a fixnum below), so it reads as a bignum
    // whose value word sits at offset 4.
    const Ref big = read_from("40000 ");
    EXPECT_EQ(type_of(big), T_BIGNUM);
    EXPECT_EQ(u32_at(big, 4), 40000u);
    EXPECT_EQ(read_from("-5 "), make_fixnum(-5));
    EXPECT_EQ(read_from("-32768 "), make_fixnum(-32768));
    const Ref neg = read_from("-70000 ");
    // A negative bignum's word is read back as a signed 32-bit value.
    EXPECT_EQ(static_cast<int32_t>(u32_at(neg, 4)), -70000);
    // A minus sign that is not followed by a digit starts a symbol.
    EXPECT_EQ(read_from("-x "), sym("-X"));
    EXPECT_EQ(read_from("   \t\r\n nil "), nil());
    EXPECT_EQ(read_from(") "), sym(")"));           // a stray close reads as a symbol
    EXPECT_EQ(read_from("12ab "), make_fixnum(12)); // digits stop at the first non-digit
    EXPECT_EQ(read_from("\\( "), sym("("));
}

TEST_F(Reader, StringsKeepBackslashes) {
    // Inside a string the backslash is kept as a literal character, so the string's length is 3.
    const Ref s = read_from("\"a\\b\" ");
    ASSERT_EQ(type_of(s), T_SIMPLE_STRING);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s + 4), u16_at(s, 2)), "a\\b");
    // A zero byte follows the characters, at offset 4 plus the length.
    EXPECT_EQ(byte_at(s, 4 + 3), 0);
    const Ref empty = read_from("\"\" ");
    EXPECT_EQ(u16_at(empty, 2), 0);
}

// Tokens longer than the reader keeps in its frame move into the heap as
// they grow; with a collection at every allocation they still come out
// whole, equal names are the same symbol, and one longer than a string can
// hold is error 31 after which reading goes on with the next object.
TEST_F(Reader, LongTokensAndStrings) {
    // With a collection at every allocation, any Ref kept in a C++ local across an allocation may
    // go stale; this is why the results go into Roots.
    enable_gc_stress();
    struct Case {
        size_t length;
    } const cases[] = {{255}, {256}, {257}, {1000}, {70000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string name;
        for (size_t i = 0; i < c.length; ++i)
            name.push_back(static_cast<char>('a' + i % 26));
        std::string upper = name;
        // Subtracting 32 upcases each character, which works because every character in the name
        // is a lower-case letter.
        for (char& ch : upper)
            ch = static_cast<char>(ch - 32);
        // Each case reads three objects in order: the name as a string, the same name as a symbol,
        // then NEXT.
        const std::string text = std::string("\"") + name + "\" " + name + " next ";
        // Here both the string and the symbol raise error 31, and the next read still returns NEXT
        // from the same file.
        if (c.length > 0xFFFF) {
            Ref object = 0;
            EXPECT_EQ(catch_error([&] { read_from(text); }, &object), 31) << "string";
            EXPECT_EQ(catch_error([&] { read_object(); }, &object), 31) << "symbol";
            EXPECT_EQ(read_object(), sym("NEXT"));
            continue;
        }
        // r[0] and r[1] stay visible to the collector while the later reads allocate.
        Roots<2> r;
        r[0] = read_from(text);
        ASSERT_EQ(type_of(r[0]), T_SIMPLE_STRING);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r[0] + 4), u16_at(r[0], 2)), name);
        EXPECT_EQ(byte_at(r[0], 4 + c.length), 0);
        r[1] = read_object();
        ASSERT_EQ(type_of(r[1]), T_SYMBOL);
        EXPECT_EQ(symbol_name(r[1]), upper);
        EXPECT_EQ(r[1], sym(upper.c_str())) << "interned once";
        EXPECT_EQ(read_object(), sym("NEXT"));
    }
    // Collection at every allocation is turned off again so the later tests run at normal speed.
    disable_gc_stress();
}

TEST_F(Reader, Lists) {
    EXPECT_EQ(read_from("() "), nil());
    EXPECT_EQ(printed(read_from("(a b . c) ")), "(A B . C)");
    // A dot followed directly by a token still marks a dotted tail.
    EXPECT_EQ(printed(read_from("(a .b) ")), "(A . B)");
    // The ']' closes every open list. The printer puts a space before the ')' of a proper list but
    // none after a dotted tail.
    EXPECT_EQ(printed(read_from("(a (b (c] ")), "(A (B (C ) ) )");
    EXPECT_EQ(g.pushback, ']'); // the close-all stays pushed back
    EXPECT_EQ(printed(read_from("(1 (2 3) \"x\" -4) ")), "(1 (2 3 ) \"x\" -4 )");
}

TEST_F(Reader, SyntaxTable) {
    // GETSYNTAX gives T for a macro character and NIL for a constituent.
    EXPECT_EQ(call_prim("GETSYNTAX", {sym("(")}), t_sym());
    EXPECT_EQ(call_prim("GETSYNTAX", {sym("A")}), nil());
    Ref obj = 0;
    // A name longer than one character raises error 72 with NIL as its object; a non-symbol
    // argument to SETSYNTAX raises error 8.
    EXPECT_EQ(catch_error([&] { call_prim("GETSYNTAX", {sym("AB")}); }, &obj), 72);
    EXPECT_EQ(obj, nil());
    EXPECT_EQ(catch_error([&] { call_prim("SETSYNTAX", {make_fixnum(1), t_sym()}); }, &obj), 8);

    // X (the name of the symbol that (quote x) reads as) becomes a
    // terminating macro character whose function is called.
    const Ref x = sym("X");
    // These bytes become the body of a code object, stored after an 8-byte header: type at byte 0,
    // zero at byte 1 and the body length at bytes 2–3.
    const uint8_t body[] = {0x8F, 0x45, 0x04, 0xB8, 0, 0, 0, 0, 0xC9, 0xC3, 0, 0};
    const Ref co = allocate(8 + sizeof body);
    memcpy(reinterpret_cast<void*>(co + 8), body, sizeof body);
    // Offset 12 is body byte 4; the fixnum 77 stored there is the value the read below expects.
    set_u32(co, 12, make_fixnum(77));
    set_u8(co, 0, T_CODE);
    set_u8(co, 1, 0);
    set_u16(co, 2, sizeof body);
    // X's function slot receives the code object, so once SETSYNTAX marks X, the token aX splits
    // into A and whatever X's function returns.
    slot(x, sym::kFunction) = co;
    EXPECT_EQ(call_prim("SETSYNTAX", {x, t_sym()}), t_sym());
    EXPECT_EQ(call_prim("GETSYNTAX", {x}), t_sym());
    EXPECT_EQ(printed(read_from("(aX b) ")), "(A 77 B )");
    EXPECT_EQ(printed(read_from("(ax b) ")), "(AX B )"); // lower-case x is another character
    EXPECT_EQ(call_prim("SETSYNTAX", {x, nil()}), nil());
    // After X's syntax is cleared, X is a constituent again and aX reads as one symbol.
    EXPECT_EQ(read_from("aX "), sym("AX"));
}

TEST_F(Reader, CharacterPrimitives) {
    // Reading one object leaves this file on the input stack for the character primitives that
    // follow.
    read_from("q ");
    // The unread z is returned by both peek and read before q is reached.
    EXPECT_EQ(call_prim("SYS-UNREAD-CHAR", {make_character('z')}), make_character('z'));
    EXPECT_EQ(call_prim("SYS-PEEK-CHAR", {}), make_character('z'));
    EXPECT_EQ(call_prim("SYS-READ-CHAR", {}), make_character('z'));
    Ref obj = 0;
    // A non-character argument raises error 18 with that argument as the object; the calls below
    // with the wrong number of arguments raise error 7.
    EXPECT_EQ(catch_error([&] { call_prim("SYS-UNREAD-CHAR", {make_fixnum(3)}); }, &obj), 18);
    EXPECT_EQ(obj, make_fixnum(3));
    EXPECT_EQ(catch_error([&] { call_prim("SYS-READ", {nil(), nil()}); }), 7);
    EXPECT_EQ(catch_error([&] { call_prim("SYS-PRINC", {}); }), 7);
    EXPECT_EQ(catch_error([&] { call_prim("SYS-TERPRI", {nil(), nil()}); }), 7);
}

TEST_F(Reader, PrintedForms) {
    // Codes above 127 print with META-; for example, 129 is 128 + 1, giving META-CTRL-A, and 225
    // is 128 + 97, giving META-a.
    const struct {
        Ref object;
        const char* text;
    } cases[] = {
        {make_fixnum(-1), "-1"},
        {make_fixnum(32767), "32767"},
        {make_character(1), "#\\CTRL-A"},
        {make_character(129), "#\\META-CTRL-A"},
        {make_character(225), "#\\META-a"},
        {make_character('A'), "#\\A"},
        {nil(), "NIL"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printed(c.object), c.text);
    EXPECT_EQ(printed(list({make_fixnum(1), make_fixnum(2), make_fixnum(3)})), "(1 2 3 )");
    EXPECT_EQ(printed(call_prim("CONS", {make_fixnum(1), make_fixnum(2)})), "(1 . 2)");

    // Builds a bare object: type at byte 0, b1 at byte 1, len at bytes 2–3, then each word from
    // offset 4 on.
    auto object = [](uint8_t type, std::initializer_list<uint32_t> words, uint8_t b1 = 0,
                     uint16_t len = 0) {
        const Ref o = allocate(4 + 4 * static_cast<uint32_t>(words.size()));
        set_u8(o, 0, type);
        set_u8(o, 1, b1);
        set_u16(o, 2, len);
        uint32_t off = 4;
        for (uint32_t w : words)
            set_u32(o, off, w), off += 4;
        return o;
    };
    // Bignum words print from the last word to the first, so {1,2} with length 2 prints as
    // 00000002 followed by 00000001.
    EXPECT_EQ(printed(object(T_BIGNUM, {1, 2}, 0, 2)), "#x0000000200000001");
    EXPECT_EQ(printed(object(T_COMPLEX, {make_fixnum(1), make_fixnum(2)})), "#C(1,2)");
    EXPECT_EQ(printed(object(T_RATIO, {make_fixnum(1), make_fixnum(3)})), "1/3");
    // -6 is stored as an unsigned word and printed as a signed value.
    EXPECT_EQ(printed(object(T_POSITION, {5, static_cast<uint32_t>(-6)})),
              "#.(MAKE-POSITION 5 -6)");
    EXPECT_EQ(printed(object(T_BOX, {1, 2, 3, 4})), "#.(MAKE-BOX 1 2 3 4)");
    EXPECT_EQ(printed(object(T_LONG_HANDLE, {9}, 0, 3)), "<LHANDLE 3 = 9>");
    EXPECT_EQ(printed(object(T_SHORT_HANDLE, {}, 4, 5)), "<SHANDLE 4 = 5>");
    EXPECT_EQ(printed(object(T_CSTRUCTURE, {7}, 0, 0)), "<CSTRUCT 7>");
    EXPECT_EQ(printed(object(T_CPOINTER, {0x12345678, 0}, 0, 2)), "<CPOINTER.16 2 = #x1234:5678>");
    const Ref heap_ptr = object(T_CPOINTER, {4, make_fixnum(8)}, 2, 1);
    // With byte 1 set to 2 the pointer prints in heap form: the fixnum base 8 plus the offset 4.
    EXPECT_EQ(printed(heap_ptr), "<CPOINTER.heap 1 = [8 + 4>");
    double d = 1.5;
    const Ref fl = object(T_FLOAT, {0, 0});
    // The double's 8 raw bytes are stored at offset 4.
    memcpy(reinterpret_cast<void*>(fl + 4), &d, 8);
    EXPECT_EQ(printed(fl), "1.500000");
    char expect[64];
    const Ref sv = object(T_SIMPLE_VECTOR, {}, 0, 0);
    // Both this object and the unknown type print their own address, so the expected text is built
    // at run time.
    snprintf(expect, sizeof expect, "<SIMPLE VECTOR #x%.8lX>", (unsigned long)sv);
    EXPECT_EQ(printed(sv), expect);
    const Ref unknown = object(27, {});
    snprintf(expect, sizeof expect, "<UNKNOWN TYPE 27 AT #x%.8lX>", (unsigned long)unknown);
    EXPECT_EQ(printed(unknown), expect);
    EXPECT_EQ(printed(object(T_FILLER, {})), "");
}

TEST_F(Reader, PrintPrimitives) {
    const size_t before = console_transcript().size();
    EXPECT_EQ(call_prim("SYS-PRINT", {make_fixnum(5)}), make_fixnum(5));
    EXPECT_EQ(call_prim("SYS-PRINC", {make_fixnum(6), nil()}), make_fixnum(6));
    EXPECT_EQ(call_prim("SYS-TERPRI", {}), nil());
    // The expected text is CRLF then 5 from SYS-PRINT, 6 from SYS-PRINC, then CRLF from
    // SYS-TERPRI.
    EXPECT_EQ(console_transcript().substr(before), "\r\n56\r\n");
}

TEST_F(Reader, Evaluator) {
    Ref form = read_from("(quote (1 2)) ");
    EXPECT_EQ(printed(eval_form(&form)), "(1 2 )");
    form = read_from("(cons 1 (cons 2 3)) ");
    EXPECT_EQ(printed(eval_form(&form)), "(1 2 . 3)");
    form = read_from("t ");
    EXPECT_EQ(eval_form(&form), t_sym());
    form = read_from("\"s\" ");
    // A string evaluates to itself.
    EXPECT_EQ(eval_form(&form), form);
    Ref obj = 0;
    form = read_from("unbound-thing ");
    // An unbound symbol raises error 64 with the symbol as its object; a list whose head is not a
    // function raises error 8 with that head.
    EXPECT_EQ(catch_error([&] { eval_form(&form); }, &obj), 64);
    EXPECT_EQ(obj, sym("UNBOUND-THING"));
    form = read_from("(1 2) ");
    EXPECT_EQ(catch_error([&] { eval_form(&form); }, &obj), 8);
    EXPECT_EQ(obj, make_fixnum(1));
    // Arguments are evaluated: (set (quote v) (cons 1 2)) then v.
    form = read_from("(set (quote v) (cons 1 2)) ");
    // SET stores the evaluated cons as the value of V, which the next evaluation reads back.
    eval_form(&form);
    form = read_from("v ");
    EXPECT_EQ(printed(eval_form(&form)), "(1 . 2)");
}

} // namespace
