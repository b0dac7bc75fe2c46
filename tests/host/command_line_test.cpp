/*
 * Tests host::split_command_line, which splits a command line into arguments and returns them as a
 * null-terminated vector of pointers whose text lives in the same allocation, so a single
 * std::free releases it all. The split helper collects the arguments, checks the terminating null
 * pointer, and either frees the block or passes it to the caller. The cases fix the splitting
 * rules: whitespace separators, quoted arguments and the absence of any escape character.
 */
#include "host/host.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct SplitCase {
    const char* line;
    std::vector<std::string> expected;
};

// When block_out is given, the block is handed to the caller, who must free it with std::free;
// otherwise it is freed here.
std::vector<std::string> split(const char* line, char*** block_out = nullptr) {
    int count = -1;
    char** block = host::split_command_line(line, &count);
    std::vector<std::string> out;
    EXPECT_NE(block, nullptr);
    if (!block)
        return out;
    for (int i = 0; i < count; ++i)
        out.emplace_back(block[i]);
    EXPECT_EQ(block[count], nullptr) << "the vector ends with a null pointer";
    if (block_out)
        *block_out = block;
    else
        std::free(block);
    return out;
}

TEST(CommandLineSplit, FollowsTheKernelRules) {
    // A quote opens an argument that ends at the next quote or at the end of the line, so "\"abc"
    // still yields abc; a quote met inside an unquoted argument is kept as text, and backslashes
    // are ordinary characters.
    const SplitCase cases[] = {
        {"", {}},
        {" \t\n\v\f\r ", {}},
        {"image.img", {"image.img"}},
        {"  a  b\tc\nd\re\vf\fg  ", {"a", "b", "c", "d", "e", "f", "g"}},
        {"\"a\" \"b c\" d", {"a", "b c", "d"}},
        {"\"\"", {""}},
        {"\"\"\"\"", {"", ""}},
        {"\"abc", {"abc"}},
        {"x \"a b", {"x", "a b"}},
        {"\"ab\"cd", {"ab", "cd"}},                // the closing quote ends the argument
        {"ab\"cd\" e", {"ab\"cd\"", "e"}},         // a quote inside is ordinary
        {"a\\\"b", {"a\\\"b"}},                   // no escape character
        {"\"a\\\" b\"", {"a\\", "b\""}},          // a backslash does not protect the quote
        {"\" x\"y", {" x", "y"}},
        {"-inifile \"C:\\my dir\\k.ini\" -hookdll h.dll",
         {"-inifile", "C:\\my dir\\k.ini", "-hookdll", "h.dll"}},
        {"\"\tq\t\"", {"\tq\t"}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(split(c.line), c.expected) << "line: [" << c.line << "]";
}

// Even with no line there is a block to free, holding only the terminating null pointer.
TEST(CommandLineSplit, NullLineGivesNoArguments) {
    int count = -1;
    char** block = host::split_command_line(nullptr, &count);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(block[0], nullptr);
    std::free(block);
}

// One block: the pointers, then the copied text, each argument terminated.
TEST(CommandLineSplit, VectorAndTextShareOneBlock) {
    char** block = nullptr;
    std::vector<std::string> args = split("  one \"two three\" \"\" four", &block);
    ASSERT_EQ(args.size(), 4u);
    // Four argument pointers and the null terminator take five slots, so the copied text begins
    // just after them; "one" sits at text and "two three" at text + 4.
    char* text = reinterpret_cast<char*>(block + 5);
    EXPECT_EQ(block[0], text);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(block[i], block[i - 1] + std::strlen(block[i - 1]) + 1);
    std::free(block);
}

} // namespace
