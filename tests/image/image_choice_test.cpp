// The start-up choice of an image: the command line, then the `ImageName`
// setting, then the dialog (replaced here by a hook), and what each step does
// with a name that fails the image check.
#include "../host/test_support.h"
#include "host/host.h"
#include "image/image.h"
#include "image/image_format.h"
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace lisp;

namespace {

// What the two hooks saw. SetUp and each loop case reset it, so every count starts at zero.
struct Seen {
    std::vector<std::string> boxes; // caption: text
    int dialogs = 0;
    std::string dialog_title, dialog_pattern;
    std::string dialog_answer; // "" cancels
} seen;

// Stands in for the message box. It keeps "caption: text" and answers IDOK, so the choice goes on
// as if OK had been clicked.
int record_box(const char* text, const char* caption, unsigned) {
    seen.boxes.push_back(std::string(caption ? caption : "") + ": " + text);
    return IDOK;
}

// Stands in for the file dialog. It counts calls and keeps the title and pattern. An empty answer
// is returned as a cancel (false), and so is an answer of `size` characters or more, which would
// leave no room for the terminating zero.
bool fake_dialog(const char* title, const char* pattern, char* out, size_t size) {
    ++seen.dialogs;
    seen.dialog_title = title;
    seen.dialog_pattern = pattern;
    if (seen.dialog_answer.empty() || seen.dialog_answer.size() >= size) return false;
    std::strcpy(out, seen.dialog_answer.c_str());
    return true;
}

// An image file good enough for the check (magic and tag), and a bad one.
std::string good_image(const test::ScratchDir& dir, const char* name) {
    // Only a header from new_header(1) is written; the image check passes a file that holds a
    // header and no data.
    uint8_t bytes[image::kHeaderSize];
    image::encode_header(image::new_header(1), bytes);
    const std::string path = dir.file(name);
    test::write_file(path, std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
    return path;
}

class ImageChoice : public ::testing::Test {
  protected:
    void SetUp() override {
        seen = Seen{};
        host::message_box_hook = record_box;
        image_dialog_hook = fake_dialog;
        good = good_image(dir, "good.img");
        bad = dir.file("bad.img");
        // This file is shorter than a header, so the check fails even though it opens with the
        // same eight letters as an encoded header.
        test::write_file(bad, "WIN3IMAG but not ours");
        ini = dir.file("choice.ini");
        // Points the settings at a scratch file, so ImageName is read from and written to this
        // test's own file.
        std::strcpy(host::startup.ini_override, ini.c_str());
    }
    void TearDown() override {
        host::message_box_hook = nullptr;
        image_dialog_hook = nullptr;
        host::startup.ini_override[0] = '\0';
    }
    // Runs the choice over this command line; returns the chosen name.
    std::string choose(std::vector<std::string> args) {
        // Builds argv as main would receive it: pointers into the member strings, ended by
        // nullptr. Both vectors are members, so the pointers stay valid after this method returns.
        arguments = std::move(args);
        pointers.clear();
        for (std::string& a : arguments)
            pointers.push_back(a.data());
        pointers.push_back(nullptr);
        host::startup.argv = pointers.data();
        host::startup.argc = static_cast<int>(arguments.size());
        const int n = choose_image();
        EXPECT_EQ(n, static_cast<int>(std::strlen(g.image_name)));
        return g.image_name;
    }
    void set_image_name(const std::string& value) {
        WritePrivateProfileStringA("Brindle CL", "ImageName", value.c_str(), ini.c_str());
    }
    // The argument count left after the choice. With {good, "-dlgout", "x"} it drops from 3 to 2
    // once the name is taken.
    int unconsumed() const { return host::startup.argc; }

    test::ScratchDir dir;
    std::string good, bad, ini;
    std::vector<std::string> arguments;
    std::vector<char*> pointers;
};

TEST_F(ImageChoice, TheCommandLineComesFirst) {
    // The setting names a failing file, yet the good name on the command line wins without any box
    // or dialog.
    set_image_name(bad);
    EXPECT_EQ(choose({good, "-dlgout", "x"}), good);
    EXPECT_EQ(unconsumed(), 2);
    EXPECT_TRUE(seen.boxes.empty());
    EXPECT_EQ(seen.dialogs, 0);
}

TEST_F(ImageChoice, AFailingCommandLineNameIsReportedThenTheSettingIsUsed) {
    set_image_name(good);
    EXPECT_EQ(choose({bad}), good);
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0],
              bad + ": Missing or corrupt image file.  Possibly inappropriate image version.");
    EXPECT_EQ(seen.dialogs, 0);
}

// With an option first, the command line gives no name and only the setting is tried. A good
// setting is chosen; an empty or failing one leaves the name empty. In none of these cases does
// the choice fall back to the dialog, and both arguments stay unconsumed.
TEST_F(ImageChoice, AnOptionFirstNeverShowsTheDialog) {
    struct Case {
        const char* setting;
        bool chosen;
    } cases[] = {{"good", true}, {"", false}, {"bad", false}};
    for (const Case& c : cases) {
        seen = Seen{};
        seen.dialog_answer = good;
        const std::string value = std::string(c.setting) == "good"  ? good
                                  : std::string(c.setting) == "bad" ? bad
                                                                    : "";
        set_image_name(value);
        EXPECT_EQ(choose({"-dlgout", "out.txt"}), c.chosen ? good : "") << c.setting;
        EXPECT_EQ(seen.dialogs, 0) << c.setting;
        EXPECT_TRUE(seen.boxes.empty()) << c.setting;
        EXPECT_EQ(unconsumed(), 2);
    }
}

// The scratch settings file has no ImageName here, so each case reaches the dialog. An answer that
// fails the check, or names a missing file, leaves the name empty and shows no box.
TEST_F(ImageChoice, AnEmptyCommandLineRunsTheDialog) {
    struct Case {
        const char* what;
        std::string answer;
        std::string chosen;
    } cases[] = {
        {"cancelled", "", ""},
        {"a good file", good, good},
        {"a file that fails the check", bad, ""},
        {"a file that is not there", dir.file("none.img"), ""},
    };
    for (const Case& c : cases) {
        seen = Seen{};
        seen.dialog_answer = c.answer;
        EXPECT_EQ(choose({}), c.chosen) << c.what;
        EXPECT_EQ(seen.dialogs, 1) << c.what;
        EXPECT_TRUE(seen.boxes.empty()) << c.what;
    }
    EXPECT_EQ(seen.dialog_title, "Brindle CL for Windows [3.0.7, K]: Select Image File to Load");
    EXPECT_EQ(seen.dialog_pattern, "*.img");
    // The missing setting was written back, empty.
    EXPECT_EQ(test::ini_value(ini, "ImageName"), "");
}

// The failing name is reported and consumed. With no arguments left and no setting, the dialog
// runs and its good answer is chosen.
TEST_F(ImageChoice, AFailingNameConsumedLeavesNothingSoTheDialogRuns) {
    seen.dialog_answer = good;
    EXPECT_EQ(choose({bad}), good);
    EXPECT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.dialogs, 1);
}

TEST_F(ImageChoice, NamesTooLongForTheBufferAreRefusedNotCut) {
    const std::string long_dir = dir.path() + "\\" + std::string(80, 'd');
    ASSERT_TRUE(CreateDirectoryA(long_dir.c_str(), nullptr));
    // The directory of 80 characters and the file name of 64 make this path longer than 99
    // characters; 300 more characters make too_long longer still.
    const std::string deep = long_dir + "\\" + std::string(60, 'f') + ".img";
    test::write_file(deep, test::read_file(good));
    const std::string too_long = deep + std::string(300, 'x');

    set_image_name(deep);
    EXPECT_EQ(choose({"-x", "y"}), deep) << "a setting of more than 99 characters is used whole";

    set_image_name(too_long);
    EXPECT_EQ(choose({"-x", "y"}), "");

    seen = Seen{};
    set_image_name("");
    // A command-line name too long for the buffer gets one box and yields an empty name.
    EXPECT_EQ(choose({too_long, "-x", "y"}), "");
    EXPECT_EQ(seen.boxes.size(), 1u);
    DeleteFileA(deep.c_str());
    RemoveDirectoryA(long_dir.c_str());
}

} // namespace
