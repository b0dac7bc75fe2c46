/*
 * Tests the mouse-driver warning in two parts. load_line_names_pointer_exe judges from a load line
 * whether its last program is POINTER.EXE. mouse_driver_warning shows a Yes/No box unless the
 * INI's SuppressMouseWarning suppresses it, and stores Yes when Yes is picked. The fixture points
 * the host at a scratch INI through startup.ini_override and routes boxes to record_box. It also
 * sets the registry load line through LoadLineOverride for the test's lifetime.
 */
#include "host/host.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(MouseWarning, LoadLineMatchesOnlyPointerExeAsTheWholePath) {
    struct Case {
        const char* line;
        bool warns;
    } cases[] = {
        {"C:\\MOUSE\\POINTER.EXE", true},
        {"pointer.exe", true},
        {"Pointer.Exe", true},
        {"c:/mouse/pointer.exe", true},
        {"C:POINTER.EXE", true},
        {"C:\\OTHER.EXE C:\\MOUSE\\POINTER.EXE", true}, // the last path component is the driver
        {"C:\\MOUSE\\POINTER.EXE C:\\OTHER.EXE", false}, // further programs after it
        {"pointer.exe other.exe", false},
        {"pointer.com", false},
        {"pointer", false},
        {"mypointer.exe", false},
        {"pointer.exe.bak", false},
        {"C:\\POINTER.EXE\\", false},
        {"default", false},
        {"", false},
    };
    // Per the cases, matching ignores case and accepts either slash or a bare drive prefix. The
    // name must still be exactly pointer.exe and must be the last entry on the line.
    for (const Case& c : cases)
        EXPECT_EQ(host::load_line_names_pointer_exe(c.line), c.warns) << c.line;
}

struct Box {
    std::string text, caption;
    unsigned flags;
};
std::vector<Box> boxes;
// answer stands for the button the user picked; record_box returns it and each test sets it before
// calling the warning.
int answer = IDNO;
int record_box(const char* text, const char* caption, unsigned flags) {
    // A null caption is stored as "<null>", since a std::string can't be built from a null
    // pointer.
    boxes.push_back({text, caption ? caption : "<null>", flags});
    return answer;
}

class MouseWarningBox : public ::testing::Test {
protected:
    void SetUp() override {
        boxes.clear();
        // snprintf bounded by the buffer's size keeps the copy terminated. ini is a member built
        // before SetUp runs, so its path is ready here.
        std::snprintf(host::startup.ini_override, sizeof host::startup.ini_override, "%s",
                      ini.c_str());
        host::message_box_hook = record_box;
    }
    void TearDown() override {
        host::startup.ini_override[0] = '\0';
        host::message_box_hook = nullptr;
    }
    test::ScratchDir dir;
    std::string ini = dir.file("m.ini");
    test::LoadLineOverride driver{"C:\\MOUSE\\POINTER.EXE"};
};

TEST_F(MouseWarningBox, NoKeepsWarningYesSuppressesIt) {
    answer = IDNO;
    host::mouse_driver_warning();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Brindle CL for Windows Warning");
    EXPECT_EQ(boxes[0].flags, unsigned(MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2));
    EXPECT_EQ(boxes[0].text.rfind("Brindle CL for Windows has detected that a file POINTER.EXE", 0),
              0u);
    // Answering No writes nothing, so the key is still absent from the INI.
    EXPECT_EQ(test::ini_value(ini, "SuppressMouseWarning"), "<missing>");

    answer = IDYES;
    host::mouse_driver_warning();
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(test::ini_value(ini, "SuppressMouseWarning"), "Yes");

    // The stored Yes makes the warning return before any box is shown.
    host::mouse_driver_warning();
    EXPECT_EQ(boxes.size(), 2u) << "suppressed from now on";
}

TEST_F(MouseWarningBox, SuppressedByAValueStartingWithY) {
    struct Case {
        const char* value;
        bool warns;
    } cases[] = {{"Yes", false}, {"y", false}, {"YES please", false}, {"No", true},
                 {"", true},     {"ok", true}, {"n yes", true}};
    // Per the cases, only the first character counts: "YES please" suppresses, while "n yes", "ok"
    // and an empty value still warn.
    answer = IDNO;
    for (const Case& c : cases) {
        // Each case rewrites the whole INI with just its own value, so a Yes from an earlier case
        // can't carry over.
        test::write_file(ini, std::string("[Brindle CL]\r\nSuppressMouseWarning=") + c.value + "\r\n");
        boxes.clear();
        host::mouse_driver_warning();
        EXPECT_EQ(boxes.size(), c.warns ? 1u : 0u) << c.value;
    }
}

} // namespace
