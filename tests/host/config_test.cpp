/*
 * Tests the reading of the kernel's configuration file. read_configuration reads each heap and
 * collector setting from the file named in startup.ini_override, range-checks it, stores it in
 * lisp::g, and writes the default back when the value is missing or rejected, while accepted text
 * stays in the file as written. Some checks depend on earlier settings: GC_Space is bounded by the
 * already validated HeapSize, and No_of_Generations bounds Dynamic_GC and Explicit_GC. The fixture
 * points the override at a scratch file and installs a message-box hook that fails the test on any
 * box; TearDown undoes both.
 */
#include "host/host.h"
#include "memory/globals.h"
#include "test_support.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// Returns IDOK so the code under test carries on after the failure is recorded.
int no_box_expected(const char* text, const char*, unsigned) {
    ADD_FAILURE() << "unexpected message box: " << text;
    return IDOK;
}

// A configuration file of our own in a scratch directory, and no mouse
// driver on the load line.
class Config : public ::testing::Test {
protected:
    // The path is copied with %s, so it is truncated to the override buffer's size rather than
    // overrunning it.
    void SetUp() override {
        std::snprintf(host::startup.ini_override, sizeof host::startup.ini_override, "%s",
                      ini.c_str());
        host::message_box_hook = no_box_expected;
    }
    void TearDown() override {
        host::startup.ini_override[0] = '\0';
        host::message_box_hook = nullptr;
    }
    void write_ini(const std::string& body) { test::write_file(ini, "[Brindle CL]\r\n" + body); }
    std::string value(const char* key) { return test::ini_value(ini, key); }

    // dir must be declared before ini, because members are built in declaration order and ini is
    // made from dir.file.
    test::ScratchDir dir;
    std::string ini = dir.file("k.ini");
    test::LoadLineOverride no_mouse_driver{""};
};

// With no file present, every setting takes its default and is written out; the three keys checked
// as missing last are never created by this call.
TEST_F(Config, FirstRunWritesEveryDefault) {
    host::read_configuration();
    EXPECT_EQ(lisp::g.heap_size, 16u * 1048576u);
    EXPECT_EQ(lisp::g.gc_space, 262144u);
    EXPECT_EQ(lisp::g.no_of_generations, 4);
    EXPECT_EQ(lisp::g.promote_after_gcs, 3);
    EXPECT_EQ(lisp::g.gcs_per_generation, 6);
    EXPECT_EQ(lisp::g.dynamic_gc, 0);
    EXPECT_EQ(lisp::g.explicit_gc, -1);

    EXPECT_EQ(value("HeapSize"), "16.00");
    EXPECT_EQ(value("GC_Space"), "0.25");
    EXPECT_EQ(value("No_of_Generations"), "4");
    EXPECT_EQ(value("Promote_After_GCs"), "3");
    EXPECT_EQ(value("GCs_Per_Generation"), "6");
    EXPECT_EQ(value("Dynamic_GC"), "0");
    EXPECT_EQ(value("Explicit_GC"), "-1");
    EXPECT_EQ(value("Post_Mortem_Dump_Path"), "<missing>");
    EXPECT_EQ(value("SuppressMouseWarning"), "<missing>");
    EXPECT_EQ(value("ImageName"), "<missing>");
}

// One row per run of read_configuration: the file is rewritten from ini before each one.
struct SettingCase {
    const char* ini;         // file body before the run
    const char* key;         // the key under test
    int64_t expected;        // its value in the globals block
    const char* file_after;  // its text in the file after the run
};

// Widens every global to int64_t, so that the -1 defaults and the unsigned byte sizes compare
// directly with the expected values.
int64_t global_of(const char* key) {
    std::string k = key;
    if (k == "HeapSize") return lisp::g.heap_size;
    if (k == "GC_Space") return lisp::g.gc_space;
    if (k == "No_of_Generations") return lisp::g.no_of_generations;
    if (k == "Promote_After_GCs") return lisp::g.promote_after_gcs;
    if (k == "GCs_Per_Generation") return lisp::g.gcs_per_generation;
    if (k == "Dynamic_GC") return lisp::g.dynamic_gc;
    if (k == "Explicit_GC") return lisp::g.explicit_gc;
    ADD_FAILURE() << "no global for " << key;
    return 0;
}

// A value is accepted when a numeric prefix parses and is in range, so "2.5e0xyz" gives 2.5 MB =
// 2621440 and "7.9" gives 7, with the file left as written. A rejected value restores the default
// in both places, and HeapSize's default is written back as 16.00.
TEST_F(Config, RangesConversionsAndWriteBack) {
    const int64_t MB = 1048576;
    const SettingCase cases[] = {
        {"HeapSize=0.5\r\n", "HeapSize", 16 * MB, "16.00"},
        {"HeapSize=1.5\r\n", "HeapSize", 1572864, "1.5"},
        {"HeapSize=1\r\n", "HeapSize", MB, "1"},
        {"HeapSize=1000\r\n", "HeapSize", 1000 * MB, "1000"},
        {"HeapSize=1e3\r\n", "HeapSize", 1000 * MB, "1e3"},
        {"HeapSize=1000.01\r\n", "HeapSize", 16 * MB, "16.00"},
        {"HeapSize=Default\r\n", "HeapSize", 16 * MB, "16.00"},
        {"HeapSize=lots\r\n", "HeapSize", 16 * MB, "16.00"},
        {"HeapSize=\r\n", "HeapSize", 16 * MB, "16.00"},
        {"HeapSize=2.5e0xyz\r\n", "HeapSize", 2621440, "2.5e0xyz"},
        {"HeapSize=2.5e\r\n", "HeapSize", 2621440, "2.5e"},
        {"HeapSize=-4\r\n", "HeapSize", 16 * MB, "16.00"},
        {"HeapSize=.5e1\r\n", "HeapSize", 5 * MB, ".5e1"},
        // Words the C library would read as numbers must not slip past the range test.
        {"HeapSize=nan\r\n", "HeapSize", 16 * MB, "16.00"},
        {"HeapSize=inf\r\n", "HeapSize", 16 * MB, "16.00"},
        {"HeapSize=1e999\r\n", "HeapSize", 16 * MB, "16.00"},
        {"HeapSize=0x20\r\n", "HeapSize", 16 * MB, "16.00"},
        // Single-precision range test: exactly 0.05 is the lower bound itself.
        {"GC_Space=0.05\r\n", "GC_Space", 52428, "0.05"},
        {"GC_Space=0.049\r\n", "GC_Space", 262144, "0.25"},
        {"HeapSize=8\r\nGC_Space=20\r\n", "GC_Space", 262144, "0.25"},
        {"HeapSize=8\r\nGC_Space=8\r\n", "GC_Space", 8 * MB, "8"},
        // The upper bound is HeapSize after its own validation (0.5 became 16).
        {"HeapSize=0.5\r\nGC_Space=10\r\n", "GC_Space", 10 * MB, "10"},
        {"HeapSize=0.5\r\nGC_Space=17\r\n", "GC_Space", 262144, "0.25"},
        {"GC_Space=Default\r\n", "GC_Space", 262144, "0.25"},
        {"No_of_Generations=0\r\n", "No_of_Generations", 4, "4"},
        {"No_of_Generations=10\r\n", "No_of_Generations", 10, "10"},
        {"No_of_Generations=11\r\n", "No_of_Generations", 4, "4"},
        {"No_of_Generations=abc\r\n", "No_of_Generations", 4, "4"},
        {"No_of_Generations=+7\r\n", "No_of_Generations", 7, "+7"},
        {"No_of_Generations=7.9\r\n", "No_of_Generations", 7, "7.9"},
        {"Promote_After_GCs=Default\r\n", "Promote_After_GCs", 3, "3"},
        {"Promote_After_GCs=1\r\n", "Promote_After_GCs", 1, "1"},
        {"GCs_Per_Generation=-6\r\n", "GCs_Per_Generation", 6, "6"},
        {"GCs_Per_Generation=9\r\n", "GCs_Per_Generation", 9, "9"},
        {"Dynamic_GC=-1\r\n", "Dynamic_GC", -1, "-1"},
        {"Dynamic_GC=-2\r\n", "Dynamic_GC", 0, "0"},
        {"Dynamic_GC=word\r\n", "Dynamic_GC", 0, "word"}, // 0 is in range and stays
        {"No_of_Generations=1\r\nDynamic_GC=2\r\n", "Dynamic_GC", 0, "0"},
        {"Explicit_GC=7\r\nNo_of_Generations=4\r\n", "Explicit_GC", -1, "-1"},
        {"Explicit_GC=4\r\nNo_of_Generations=4\r\n", "Explicit_GC", 4, "4"},
        {"Explicit_GC=Default\r\n", "Explicit_GC", -1, "-1"},
        // Saturated, not wrapped round to 1.
        {"Explicit_GC=4294967297\r\n", "Explicit_GC", -1, "-1"},
    };
    for (const SettingCase& c : cases) {
        // The file is deleted first so that no key from the previous case survives into this one.
        DeleteFileA(ini.c_str());
        write_ini(c.ini);
        host::read_configuration();
        EXPECT_EQ(global_of(c.key), c.expected) << c.ini;
        EXPECT_EQ(value(c.key), c.file_after) << c.ini;
    }
}

// The buffer holds the default on entry. The call returns the length of what it holds afterwards
// and writes that value back to the file, so a missing key or the exact word Default leaves the
// default both in the buffer and in the file.
TEST_F(Config, ReadKeyWithDefault) {
    write_ini("Present=abc\r\nWord=Default\r\nLower=default\r\nEmpty=\r\nLong=" +
              std::string(150, 'x') + "\r\n");
    struct Case {
        const char* key;
        const char* result;
        const char* file_after;
    } cases[] = {
        {"Present", "abc", "abc"},
        {"Missing", "dflt", "dflt"},
        {"Word", "dflt", "dflt"},      // the word Default counts as missing
        {"Lower", "default", "default"}, // only the exact word
        {"Empty", "", ""},
    };
    for (const Case& c : cases) {
        char buf[100] = "dflt";
        int length = host::read_key_with_default(c.key, buf, sizeof buf);
        EXPECT_STREQ(buf, c.result) << c.key;
        EXPECT_EQ(length, static_cast<int>(std::strlen(c.result))) << c.key;
        EXPECT_EQ(value(c.key), c.file_after) << c.key;
    }
    // Values are read through a 100-character buffer.
    char buf[200] = "dflt";
    // The value is 150 characters and the buffer holds 200, yet only 99 come back: at most 99
    // characters plus a terminator are read.
    EXPECT_EQ(host::read_key_with_default("Long", buf, sizeof buf), 99);
    // The image name is read with an empty default, and written back empty.
    char image[100] = "";
    EXPECT_EQ(host::read_key_with_default("ImageName", image, sizeof image), 0);
    EXPECT_EQ(value("ImageName"), "");
}

// Keeps the trailing separator, so file names can be appended directly.
std::string program_directory() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string s = path;
    return s.substr(0, s.find_last_of("\\/") + 1);
}

// The override wins whenever it is set; once it is cleared, the name falls back to the file beside
// the executable.
TEST_F(Config, FileNameIsOverrideOrBrindleIniBesideProgram) {
    EXPECT_EQ(std::string(host::config_file_name()), ini);
    host::startup.ini_override[0] = '\0';
    EXPECT_EQ(std::string(host::config_file_name()), program_directory() + "Brindle.INI");
}

TEST_F(Config, PostMortemPath) {
    // The working directory is the scratch directory, so a relative path such as dump.txt resolves
    // inside it.
    test::InDirectory cwd(dir.path());
    struct Case {
        std::string configured;
        std::string expected;
    } cases[] = {
        {"", program_directory() + "Zkvxdump.txt"},
        {"dump.txt", dir.file("dump.txt")},
        {"C:\\reports\\pm.txt", "C:\\reports\\pm.txt"},
        // Longer than the 99 characters the report path holds: the usual place.
        {"C:\\" + std::string(120, 'd') + ".txt", program_directory() + "Zkvxdump.txt"},
    };
    // An empty or over-long path falls back to the default dump file in the program directory, and
    // the configured text is never rewritten.
    for (const Case& c : cases) {
        write_ini("Post_Mortem_Dump_Path=" + c.configured + "\r\n");
        host::read_post_mortem_path();
        EXPECT_EQ(std::string(host::post_mortem_path), c.expected) << c.configured;
        EXPECT_EQ(value("Post_Mortem_Dump_Path"), c.configured) << "never written";
    }
}

// The override names a file in a directory that does not exist, so the file cannot be written.
// heap_size is zeroed first, so the check proves that read_configuration still set the default.
TEST_F(Config, UnwritableFileStillGivesDefaults) {
    std::snprintf(host::startup.ini_override, sizeof host::startup.ini_override, "%s",
                  dir.file("no-such-dir\\k.ini").c_str());
    lisp::g.heap_size = 0;
    host::read_configuration();
    EXPECT_EQ(lisp::g.heap_size, 16u * 1048576u);
    EXPECT_EQ(lisp::g.explicit_gc, -1);
}

// The conversion multiplies in float and truncates: 0.1f × 1048576 = 104857.6 gives 104857, and
// 0.05f gives 52428.8, which becomes 52428.
TEST(Megabytes, TruncatedInSinglePrecision) {
    struct Case {
        float mb;
        uint32_t bytes;
    } cases[] = {{1.5f, 1572864}, {0.25f, 262144}, {16.0f, 16777216}, {0.05f, 52428},
                 {1000.0f, 1048576000}, {0.1f, 104857}};
    for (const Case& c : cases)
        EXPECT_EQ(host::megabytes_to_bytes(c.mb), c.bytes) << c.mb;
}

} // namespace
