// The console driven as a person and the command line drive it: text put into
// the input edit and a click on the send button (or Enter, or a close
// request) posted to the dialog, then read back through console_read_char();
// -script and -dlgout through the start-up argument cursor; the input file
// stack; and the console's primitives called through the primitive table.
#include "../kernel/heap_fixture.h"
#include "../kernel/lisp_call.h"
#include "console/console.h"
#include "console/console_state.h"
#include "host/host.h"
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

using namespace lisp;
using lisp::test::call_prim;
using lisp::test::catch_error;
using lisp::test::make_string;

namespace {

// GetTempPathA returns the directory with a trailing backslash, so the bare file name can be
// appended directly. Every test file lands in the user's temporary directory under a fixed name,
// so a rerun overwrites it.
std::string temp_path(const char* name) {
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    return std::string(dir) + name;
}

// The stream is opened in binary mode so the bytes land unchanged, with no line-end translation.
// The temporary stream is destroyed at the end of the statement, so the file is closed and
// complete before the code under test opens it.
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the whole file in binary so the CR LF pairs written by -dlgout can be compared byte for
// byte.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The buffer gets one extra byte for the terminating null that GetWindowTextA writes. It is then
// cut to the count actually copied, so the string holds no trailing null.
std::string control_text(int id) {
    HWND c = GetDlgItem(console_window(), id);
    std::string text(GetWindowTextLengthA(c) + 1, '\0');
    text.resize(GetWindowTextA(c, text.data(), static_cast<int>(text.size())));
    return text;
}

// Each character comes through console_read_char, which the tests rely on to run the console's
// messages itself until input arrives. Casting back to char lets bytes 128 to 255 compare equal to
// the bytes that were written.
std::string read_chars(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(console_read_char());
    return s;
}

// Handles the messages waiting for the console as its message loop would.
void pump() {
    // TranslateMessage is not called, so the only characters are those posted by a test or
    // produced by IsDialogMessage. IsDialogMessage turns Enter into a click on the default button.
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageA(console_window(), &m)) DispatchMessageA(&m);
}

// The click is posted rather than sent, so nothing happens until the reader or a pump dispatches
// it. This is the same order in which a real click would reach the dialog.
void post_send(const std::string& text) {
    SetDlgItemTextA(console_window(), kConsoleInput, text.c_str());
    PostMessageA(console_window(), WM_COMMAND, MAKEWPARAM(kConsoleSend, BN_CLICKED), 0);
}

// What a message box would have shown.
struct Box {
    // Each call of the hook installed in SetUp adds one entry, so a test can count the boxes and
    // read their text.
    std::string text, caption;
};
std::vector<Box> boxes;

// Each test starts with no console, no arguments and no collected boxes. Each test leaves behind
// no open input files and no queued messages.
class Console : public ::testing::Test {
  protected:
    // The heap is shared by the whole suite and is set up once.
    static void SetUpTestSuite() { test::ensure_heap(); }
    void SetUp() override {
        boxes.clear();
        // The hook stands in for the real box, so a failing open never blocks the test. It answers
        // IDOK as if the box had been dismissed.
        host::message_box_hook = [](const char* text, const char* caption, unsigned) {
            boxes.push_back({text ? text : "", caption ? caption : ""});
            return IDOK;
        };
        // Clearing the arguments keeps a console opened by this test from consuming options left
        // over from a previous test.
        set_arguments({});
    }
    // Input files are closed first, while the console still exists. The tests show that the last
    // pop writes a prompt to it.
    void TearDown() override {
        close_all_input_files();
        close_console();
        console_state.input.clear();
        console_state.position = 0;
        // Resetting the reader's buffer, position and script range gives the next test's console
        // an empty queue.
        console_state.script_begin = console_state.script_end = 0;
        host::message_box_hook = nullptr;
        MSG m; // a quit message left by a send nobody waited for
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    // The unconsumed command-line arguments the console sees when it opens.
    void set_arguments(std::vector<std::string> args) {
        // args_ owns the strings and argv_ points into them. argv_ is rebuilt after each
        // assignment, so it never points into strings that were replaced. The trailing null
        // mirrors a C argv.
        args_ = std::move(args);
        argv_.clear();
        for (auto& a : args_) argv_.push_back(a.data());
        argv_.push_back(nullptr);
        host::startup.argv = argv_.data();
        host::startup.argc = static_cast<int>(args_.size());
    }
    BaseContext context_;
    std::vector<std::string> args_;
    std::vector<char*> argv_;
};

// --- the dialog ---------------------------------------------------------------

TEST_F(Console, DialogShowsInputOutputAndButtonInsideItsClientArea) {
    // console_window stays null until something opens the console.
    EXPECT_EQ(console_window(), nullptr); // created on first use only
    open_console();
    HWND dialog = console_window();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(IsWindowVisible(dialog));

    char cls[32];
    struct Want {
        int id;
        const char* cls;
        bool multiline, readonly;
        const char* text;
    } wants[] = {{kConsoleInput, "Edit", true, false, "(exit-to-shell)"},
                 {kConsoleOutput, "Edit", true, true, "Image File Not Loaded"},
                 {kConsoleSend, "Button", false, false, "Quit"}};
    RECT client;
    GetClientRect(dialog, &client);
    RECT rects[3];
    for (int i = 0; i < 3; ++i) {
        const Want& w = wants[i];
        HWND c = GetDlgItem(dialog, w.id);
        ASSERT_NE(c, nullptr) << w.id;
        GetClassNameA(c, cls, sizeof cls);
        EXPECT_STRCASEEQ(cls, w.cls) << w.id;
        const LONG style = GetWindowLongA(c, GWL_STYLE);
        EXPECT_EQ((style & ES_MULTILINE) != 0, w.multiline) << w.id;
        EXPECT_EQ((style & ES_READONLY) != 0, w.readonly) << w.id;
        EXPECT_TRUE(IsWindowVisible(c)) << w.id;
        EXPECT_EQ(control_text(w.id), w.text) << w.id;
        GetWindowRect(c, &rects[i]);
        // Treating the RECT as two POINTs converts its screen coordinates into the dialog's client
        // coordinates, the same frame as client.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rects[i]), 2);
        EXPECT_GE(rects[i].left, client.left) << w.id;
        EXPECT_GE(rects[i].top, client.top) << w.id;
        EXPECT_LE(rects[i].right, client.right) << w.id;
        EXPECT_LE(rects[i].bottom, client.bottom) << w.id;
    }
    RECT overlap;
    // Each pair of the three controls is checked once, with i below j.
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            EXPECT_FALSE(IntersectRect(&overlap, &rects[i], &rects[j])) << i << " " << j;
    // DM_GETDEFID reports the default button in the low word and DC_HASDEFID in the high word.
    // Enter therefore clicks send.
    EXPECT_EQ(SendMessageA(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(kConsoleSend, DC_HASDEFID));

    // Centred on the screen.
    RECT r;
    GetWindowRect(dialog, &r);
    // The expected corner is worked out from the screen size and the dialog's own outer size, so
    // the test holds at any resolution.
    const POINT p = host::centre_position(GetSystemMetrics(SM_CXSCREEN),
                                          GetSystemMetrics(SM_CYSCREEN), r.right - r.left,
                                          r.bottom - r.top);
    EXPECT_EQ(r.left, p.x);
    EXPECT_EQ(r.top, p.y);
}

TEST_F(Console, SendHandsTheTextWithoutLineFeedClearsTheInputAndEchoesIt) {
    open_console();
    post_send("(+ 1 2)");
    EXPECT_EQ(console_read_char(), '(');
    EXPECT_TRUE(console_input_pending());
    EXPECT_EQ(read_chars(6), "+ 1 2)");
    // The reader sees exactly the seven characters typed. No line feed is appended to a send.
    EXPECT_FALSE(console_input_pending()); // no line feed was added
    EXPECT_EQ(control_text(kConsoleInput), "");
    // The echo follows the initial text with no separator. After the first send, the button's
    // label changes from Quit to Send.
    EXPECT_EQ(control_text(kConsoleOutput), "Image File Not Loaded(+ 1 2)");
    EXPECT_EQ(control_text(kConsoleSend), "Send");
}

TEST_F(Console, PressingQuitWithTheInitialInputHandsExitToShell) {
    open_console();
    PostMessageA(console_window(), WM_COMMAND, MAKEWPARAM(kConsoleSend, BN_CLICKED), 0);
    // The 15 characters are the initial input text, with no line end.
    EXPECT_EQ(read_chars(15), "(exit-to-shell)");
    EXPECT_FALSE(console_input_pending());
}

TEST_F(Console, CloseRequestHandsExitToShellWithLineFeed) {
    open_console();
    PostMessageA(console_window(), WM_CLOSE, 0, 0);
    // A close request differs from the button: it adds a line feed, making 16 characters, and
    // leaves the window open.
    EXPECT_EQ(read_chars(16), "(exit-to-shell)\n");
    EXPECT_FALSE(console_input_pending());
    EXPECT_NE(console_window(), nullptr); // the request does not destroy it
}

// Enter in the input edit sends what was typed.  The Enter is posted both as
// its key and as its character; IsDialogMessage translates the key into one
// more character, so two carriage returns follow the send, and neither may be
// typed into the input (it would go out with the next line).
TEST_F(Console, TypedCharactersAndEnterSendFromTheInputEdit) {
    open_console();
    HWND input = GetDlgItem(console_window(), kConsoleInput);
    // The initial (exit-to-shell) is cleared so that only the typed characters are sent.
    SetWindowTextA(input, "");
    for (char c : std::string("(car x)")) PostMessageA(input, WM_CHAR, c, 1);
    PostMessageA(input, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageA(input, WM_CHAR, '\r', 1);
    EXPECT_EQ(read_chars(7), "(car x)");
    EXPECT_FALSE(console_input_pending()); // Enter sent; it typed no line end
    // This pump consumes the two leftover carriage returns. An empty input afterwards shows
    // neither was typed into it.
    pump();
    EXPECT_EQ(control_text(kConsoleInput), "");
    // The next line goes out alone.
    for (char c : std::string("(cdr y)")) PostMessageA(input, WM_CHAR, c, 1);
    PostMessageA(input, WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(read_chars(7), "(cdr y)");
    EXPECT_FALSE(console_input_pending());
}

// With Shift held, Enter starts a new line in the input and sends nothing.
TEST_F(Console, ShiftEnterStartsANewLineWithoutSending) {
    open_console();
    HWND input = GetDlgItem(console_window(), kConsoleInput);
    SetWindowTextA(input, "");
    // SetKeyboardState changes only this thread's key state, which is what the console sees as
    // Shift held. It is released before the checks so that later tests see Shift up.
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    PostMessageA(input, WM_CHAR, 'a', 1);
    PostMessageA(input, WM_KEYDOWN, VK_RETURN, 1);
    pump();
    PostMessageA(input, WM_CHAR, 'b', 1);
    pump();
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    // The edit's own new line is CR LF, and b lands after it.
    EXPECT_EQ(control_text(kConsoleInput), "a\r\nb");
    EXPECT_FALSE(console_input_pending());
}

TEST_F(Console, LongTypedTextReachesTheReaderWhole) {
    open_console();
    std::string text;
    // Lines of the form (form N) followed by CR LF are added until the text reaches 5,000 bytes.
    // The CR LF pairs must reach the reader unchanged.
    for (int i = 0; text.size() < 5000; ++i) text += "(form " + std::to_string(i) + ")\r\n";
    post_send(text);
    EXPECT_EQ(read_chars(text.size()), text);
    EXPECT_FALSE(console_input_pending());
}

TEST_F(Console, SendWhileUnreadTextRemainsIsQueuedBehindIt) {
    // A send can arrive while Lisp's own message loop runs (the reader has
    // not finished the previous text): nothing of either text may be lost.
    open_console();
    post_send("abc");
    EXPECT_EQ(console_read_char(), 'a');
    // The second send is dispatched while bc of the first is still unread. The expected bcdef
    // shows it was appended after the remainder, not put in its place.
    post_send("def");
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageA(console_window(), &m)) DispatchMessageA(&m);
    EXPECT_EQ(read_chars(5), "bcdef");
    EXPECT_FALSE(console_input_pending());
}

// --- output ---------------------------------------------------------------

TEST_F(Console, OutputGoesToTheEndWithCrLfLineEndsAndKeepsEverything) {
    const size_t before = console_transcript().size();
    // The first write opens the console. The window shows each lone LF as CR LF, while the
    // transcript keeps the bytes as written.
    console_write("one\ntwo");
    HWND out = GetDlgItem(console_window(), kConsoleOutput);
    // Moving the caret to the start must not move the insertion point. The writes below still land
    // at the end.
    SendMessageA(out, EM_SETSEL, 0, 0); // a person clicked at the start
    // The CR ending this write and the LF starting the next form one CR LF in the window, not CR
    // CR LF.
    console_write("\r\nthree\r");
    console_write("\nfour");
    // console_prompt writes CR LF and "> ". console_diagnostic adds its own CR LF after the
    // message.
    console_prompt();
    console_diagnostic("Invalid frame tag");
    EXPECT_EQ(control_text(kConsoleOutput),
              "Image File Not Loadedone\r\ntwo\r\nthree\r\nfour\r\n> Invalid frame tag\r\n");
    EXPECT_EQ(console_transcript().substr(before),
              "one\ntwo\r\nthree\r\nfour\r\n> Invalid frame tag\r\n");

    // Far beyond an edit control's default limit.
    const std::string line(99, 'x');
    // Each 99-byte line plus its LF shows as 101 characters, so 400 lines exceed 40,400
    // characters. The unchanged start shows that nothing was trimmed from the front.
    for (int i = 0; i < 400; ++i) console_write((line + "\n").c_str());
    EXPECT_GT(GetWindowTextLengthA(out), 400 * 101);
    EXPECT_EQ(control_text(kConsoleOutput).substr(0, 24), "Image File Not Loadedone");
}

// --- the command line: -script and -dlgout ----------------------------------

TEST_F(Console, ScriptOfSeveralKilobytesReachesTheReaderWholeAndDlgoutTakesTheOutput) {
    std::string script;
    // Odd lines end in CR LF and even lines in LF. The 255 bytes appended after them show that
    // script input is passed through with no conversion of any kind.
    for (int i = 0; script.size() < 6000; ++i)
        script += "(print (list " + std::to_string(i) + " \"line\" 'sym))" +
                  (i % 2 ? "\r\n" : "\n");
    for (int c = 1; c < 256; ++c) script += static_cast<char>(c); // every byte but 0
    const std::string script_path = temp_path("console_script.lsp");
    const std::string out_path = temp_path("console_out.txt");
    write_file(script_path, script);
    DeleteFileA(out_path.c_str());
    // The options come before the image name, and opening the console consumes them. Only
    // image.img is left in argv.
    set_arguments({"-dlgout", out_path, "-script", script_path, "image.img"});

    console_prompt(); // opens the console, which takes the options
    EXPECT_EQ(host::startup.argc, 1);
    EXPECT_STREQ(host::startup.argv[0], "image.img");
    // With -dlgout in effect, the window shows only the notice naming the file. Later output goes
    // to the file.
    EXPECT_EQ(control_text(kConsoleOutput),
              "Image File Not Loaded\r\nOutput sent to file: \"" + out_path + "\"");

    EXPECT_EQ(read_chars(script.size()), script);
    EXPECT_FALSE(console_input_pending());

    console_write("(1 \"line\" SYM)\n");
    console_prompt();
    close_console();
    // The file receives the prompt written at 319, the line with its LF turned into CR LF, and the
    // final prompt. It is read only after close_console.
    EXPECT_EQ(read_file(out_path), "\r\n> (1 \"line\" SYM)\r\n\r\n> ");
}

TEST_F(Console, LeadingOptionsAreTakenUntilOneIsUnknownOrLacksItsValue) {
    const std::string out_path = temp_path("console_opts.txt");
    struct Case {
        std::vector<std::string> args;
        int left;          // arguments still unconsumed afterwards
        bool output_file;  // whether -dlgout took effect
    } cases[] = {
        {{"-lscript", "s.lsp", "image.img"}, 1, false},
        {{"-inifile", "x.ini", "-hookdll", "h.dll", "-dlgout", out_path}, 0, true},
        {{"-unknown", "-dlgout", out_path}, 3, false},
        {{"image.img", "-dlgout", out_path}, 3, false},
        {{"-dlgout"}, 1, false},
        {{"-lscript", "s.lsp", "-dlgout"}, 1, false},
    };
    for (const Case& c : cases) {
        set_arguments(c.args);
        open_console();
        EXPECT_EQ(host::startup.argc, c.left) << c.args[0];
        EXPECT_EQ(console_state.output != nullptr, c.output_file) << c.args[0];
        close_console();
    }
}

TEST_F(Console, ScriptThatCannotBeOpenedShowsItsBoxAndIsConsumed) {
    const std::string missing = temp_path("no_such_script.lsp");
    const std::string empty = temp_path("empty_script.lsp");
    write_file(empty, "");
    set_arguments({"-script", missing, "-script", empty});
    open_console();
    // Both -script options are consumed. Only the missing file raises a box, captioned with its
    // path. The empty file adds no input.
    ASSERT_EQ(boxes.size(), 1u); // the empty file gives nothing, silently
    EXPECT_EQ(boxes[0].text, "Can't open file");
    EXPECT_EQ(boxes[0].caption, missing);
    EXPECT_EQ(host::startup.argc, 0);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageA(console_window(), &m)) DispatchMessageA(&m);
    EXPECT_FALSE(console_input_pending());
}

TEST_F(Console, DlgoutThatCannotBeOpenedLeavesOutputInTheWindow) {
    // The directory does not exist, so opening the file fails. The notice is still shown, and
    // output stays in the window.
    set_arguments({"-dlgout", temp_path("no_such_dir\\out.txt")});
    console_write("visible");
    EXPECT_EQ(console_state.output, nullptr);
    const std::string text = control_text(kConsoleOutput);
    EXPECT_NE(text.find("Output sent to file: \""), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 7), "visible");
}

TEST_F(Console, AbandoningScriptInputDropsTheRestOfTheScriptOnly) {
    const std::string script_path = temp_path("console_abandon.lsp");
    write_file(script_path, "(first) (second) (third)");
    set_arguments({"-script", script_path});
    // The first read opens the console, which queues the script. close_all_input_files then drops
    // the rest of the script, while a later send is read normally.
    EXPECT_EQ(read_chars(7), "(first)");
    close_all_input_files();
    EXPECT_FALSE(console_input_pending());
    post_send("(typed)");
    EXPECT_EQ(read_chars(7), "(typed)");
    EXPECT_FALSE(console_input_pending());
}

// --- the input file stack --------------------------------------------------

TEST_F(Console, NestedFilesAreReadInnermostFirstThenTheConsole) {
    const std::string outer = temp_path("outer.lsp"), inner = temp_path("inner.lsp"),
                      empty = temp_path("empty.lsp");
    // 5,000 bytes span more than one 4,096-byte buffer, so the refill path is exercised.
    std::string big(5000, 'i'); // more than one 4,096-byte buffer
    write_file(outer, "o1o2");
    write_file(inner, big);
    write_file(empty, "");
    open_console();
    // The send is queued first, yet the reader takes from the innermost open file before console
    // input.
    post_send("c"); // waits until the files are done

    ASSERT_EQ(push_input_file(outer.c_str()), 0);
    EXPECT_TRUE(console_reading_files());
    EXPECT_EQ(read_chars(2), "o1");
    ASSERT_EQ(push_input_file(inner.c_str()), 0);
    ASSERT_EQ(push_input_file(empty.c_str()), 0);
    EXPECT_EQ(input_file_depth(), 3);
    EXPECT_EQ(read_chars(big.size()), big); // the empty file is popped at once
    EXPECT_EQ(input_file_depth(), 2);
    const size_t before = console_transcript().size();
    EXPECT_EQ(read_chars(2), "o2");
    EXPECT_EQ(console_transcript().size(), before); // no prompt between files
    EXPECT_EQ(console_read_char(), 'c');
    EXPECT_EQ(input_file_depth(), 0);
    EXPECT_FALSE(console_reading_files());
    // Exactly one prompt, CR LF and "> ", is written when the last file is popped, before console
    // input is read.
    EXPECT_EQ(console_transcript().substr(before), "\r\n> "); // after the last file
}

TEST_F(Console, StackRefusesMissingFilesAndATenthFile) {
    const std::string file = temp_path("stack.lsp");
    write_file(file, "x");
    // A file that cannot be opened returns -1 and pushes nothing.
    EXPECT_EQ(push_input_file(temp_path("no_such_file.lsp").c_str()), -1);
    EXPECT_EQ(input_file_depth(), 0);
    for (int i = 0; i < kMaxInputFiles; ++i) ASSERT_EQ(push_input_file(file.c_str()), 0);
    // Once kMaxInputFiles files are open, another push returns -1 and the depth stays the same.
    EXPECT_EQ(push_input_file(file.c_str()), -1);
    EXPECT_EQ(input_file_depth(), kMaxInputFiles);
    const size_t before = console_transcript().size();
    close_all_input_files();
    EXPECT_EQ(input_file_depth(), 0);
    EXPECT_EQ(console_transcript().substr(before), "\r\n> "); // once, at the last pop
}

// --- primitives ------------------------------------------------------------

Ref make_long_handle(uint32_t value) {
    // The 8-byte object has the type tag in byte 0, zeros in bytes 1 to 3, and the 32-bit value at
    // offset 4. The primitives below read and write that value.
    const Ref h = allocate(8);
    set_u8(h, 0, T_LONG_HANDLE);
    set_u8(h, 1, 0);
    set_u16(h, 2, 0);
    set_u32(h, 4, value);
    return h;
}

TEST_F(Console, LoadPushesAStringAndRejectsOtherObjectsAndMissingFiles) {
    const std::string file = temp_path("load.lsp");
    write_file(file, "L");
    EXPECT_EQ(call_prim("%LOAD", {make_string(file.c_str())}), t_sym());
    EXPECT_EQ(input_file_depth(), 1);
    EXPECT_EQ(console_read_char(), 'L');

    struct Case {
        Ref arg;
        int code;
    } cases[] = {{make_fixnum(3), 14},
                 {nil(), 14},
                 {make_character('a'), 14},
                 {make_long_handle(0), 14},
                 {make_string(temp_path("no_such_load.lsp").c_str()), 72}};
    for (const Case& c : cases) {
        Ref object = 0;
        EXPECT_EQ(catch_error([&] { call_prim("%LOAD", {c.arg}); }, &object), c.code);
        EXPECT_EQ(object, c.arg);
    }
}

TEST_F(Console, BootModeKeepsTheLowByteOfAFixnum) {
    struct Step {
        Ref arg;
        int before;
    } steps[] = {{make_fixnum(5), 0},   {nil(), 5},          {make_fixnum(0x1FF), 5},
                 {t_sym(), 0xFF},       {make_fixnum(-2), 0xFF}, {make_character('x'), 0xFE},
                 {make_fixnum(0), 0xFE}};
    for (const Step& s : steps) EXPECT_EQ(call_prim("BOOTMODE", {s.arg}), make_fixnum(s.before));
}

TEST_F(Console, WinMainArgsFillsThreeHandles) {
    host::startup.instance = reinterpret_cast<HINSTANCE>(0x00400000);
    host::startup.prev_instance = nullptr;
    host::startup.command_line = "-script x";
    Roots<3> r;
    r[0] = make_long_handle(1);
    r[1] = make_long_handle(2);
    r[2] = make_long_handle(3);
    // The instance, the previous instance and the command-line pointer are stored at offset 4 of
    // the three handles in turn. The third handle is returned.
    EXPECT_EQ(call_prim("WIN-MAIN-ARGS", {r[0], r[1], r[2]}), r[2]);
    EXPECT_EQ(u32_at(r[0], 4), 0x00400000u);
    EXPECT_EQ(u32_at(r[1], 4), 0u);
    EXPECT_EQ(u32_at(r[2], 4), reinterpret_cast<uint32_t>(host::startup.command_line));

    set_u32(r[0], 4, 7);
    Ref object = 0;
    // The third argument is a fixnum, not a handle, so the call fails with code 14. Because the
    // first handle still holds 7, the arguments are checked before anything is stored.
    EXPECT_EQ(catch_error([&] { call_prim("WIN-MAIN-ARGS", {r[0], r[1], make_fixnum(1)}); },
                          &object),
              14);
    EXPECT_EQ(object, make_fixnum(1));
    EXPECT_EQ(u32_at(r[0], 4), 7u); // nothing stored before the check
}

TEST_F(Console, IoDialogGivesTheWindowOnlyWhileTheConsoleIsOpen) {
    Roots<1> r;
    r[0] = make_long_handle(0xABCD);
    // While the console is closed, SYS-IODIALOG returns NIL and leaves the handle's value as it
    // was. Once the console is open, it returns T and stores the dialog window.
    EXPECT_EQ(call_prim("SYS-IODIALOG", {r[0]}), nil());
    EXPECT_EQ(u32_at(r[0], 4), 0xABCDu);
    open_console();
    EXPECT_EQ(call_prim("SYS-IODIALOG", {r[0]}), t_sym());
    EXPECT_EQ(u32_at(r[0], 4), reinterpret_cast<uint32_t>(console_window()));
    EXPECT_EQ(catch_error([&] { call_prim("SYS-IODIALOG", {make_fixnum(0)}); }), 14);
}

TEST_F(Console, DummyCallReturnsNil) {
    EXPECT_EQ(call_prim("DUMMY-CALL", {t_sym()}), nil());
}

// CV raises a breakpoint exception; a handler that steps over it lets the
// primitive return.
int breakpoints = 0;
// Other exceptions are passed on. For a breakpoint, the one-byte int3 is stepped over by moving
// Eip past it, so execution resumes after the instruction.
LONG CALLBACK step_over_breakpoint(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_BREAKPOINT)
        return EXCEPTION_CONTINUE_SEARCH;
    ++breakpoints;
    info->ContextRecord->Eip =
        reinterpret_cast<DWORD>(info->ExceptionRecord->ExceptionAddress) + 1;
    return EXCEPTION_CONTINUE_EXECUTION;
}

TEST_F(Console, CvExecutesABreakpoint) {
    // Passing 1 places the handler ahead of the others. It is removed before the count is checked,
    // so a later breakpoint does not reach it.
    void* handler = AddVectoredExceptionHandler(1, step_over_breakpoint);
    EXPECT_EQ(call_prim("CV", {nil()}), nil());
    RemoveVectoredExceptionHandler(handler);
    EXPECT_EQ(breakpoints, 1);
}

} // namespace
