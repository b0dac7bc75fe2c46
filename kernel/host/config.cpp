// The configuration file: one section of a Windows profile file.  Missing
// keys and values out of range are written back with their defaults, so that
// after the first run the file lists every setting.
#include "host/host.h"
#include "memory/globals.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

char post_mortem_path[100];

namespace {

const char kSection[] = "Brindle CL";

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The program's own path with its file name and extension replaced; false
// when the result does not fit.
bool beside_program(const char* file_name, char* out, size_t size) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return false;
    char* slash = std::strrchr(path, '\\');
    char* slash2 = std::strrchr(path, '/');
    if (slash2 > slash)
        slash = slash2;
    size_t dir_length = slash ? static_cast<size_t>(slash - path + 1) : 0;
    if (dir_length + std::strlen(file_name) + 1 > size)
        return false;
    std::memcpy(out, path, dir_length);
    std::strcpy(out + dir_length, file_name);
    return true;
}

} // namespace

const char* config_file_name() {
    // Re-formed on every call: callers take the name afresh before each
    // group of accesses.
    static char name[MAX_PATH + 16];
    if (startup.ini_override[0] != '\0')
        return startup.ini_override;
    if (!beside_program("Brindle.INI", name, sizeof name))
        std::strcpy(name, "Brindle.INI");
    return name;
}

int read_key_with_default(const char* key, char* buf, int size) {
    char text[100];
    const char* file = config_file_name();
    GetPrivateProfileStringA(kSection, key, "Default", text, sizeof text, file);
    if (std::strcmp(text, "Default") != 0)
        lstrcpynA(buf, text, size);
    else
        WritePrivateProfileStringA(kSection, key, buf, file);
    return static_cast<int>(std::strlen(buf));
}

double text_to_double(const char* text) {
    // Only sign, digits, fraction and exponent: the C library would also
    // take "nan", which no range test can refuse.
    const char* p = text;
    while (is_space(*p))
        ++p;
    const char* q = p;
    if (*q == '+' || *q == '-')
        ++q;
    int digits = 0;
    while (is_digit(*q))
        ++q, ++digits;
    if (*q == '.') {
        ++q;
        while (is_digit(*q))
            ++q, ++digits;
    }
    if (digits == 0)
        return 0.0;
    if (*q == 'e' || *q == 'E') {
        const char* r = q + 1;
        if (*r == '+' || *r == '-')
            ++r;
        if (is_digit(*r)) {
            while (is_digit(*r))
                ++r;
            q = r;
        }
    }
    char number[128];
    size_t length = static_cast<size_t>(q - p);
    if (length >= sizeof number)
        length = sizeof number - 1; // only digits can be lost, far past float precision
    std::memcpy(number, p, length);
    number[length] = '\0';
    return std::strtod(number, nullptr);
}

int32_t text_to_int32(const char* text) {
    // Saturates instead of wrapping, so a huge number is out of range rather
    // than some small value that happens to pass.
    const char* p = text;
    while (is_space(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t value = 0;
    while (is_digit(*p)) {
        if (value <= INT64_C(0x100000000))
            value = value * 10 + (*p - '0');
        ++p;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

uint32_t megabytes_to_bytes(float megabytes) {
    float bytes = megabytes * 1048576.0f;
    return static_cast<uint32_t>(bytes);
}

float read_real_setting(const char* key, float def, float min, float max) {
    char text[100];
    std::snprintf(text, sizeof text, "%.2f", def);
    read_key_with_default(key, text, sizeof text);
    // Narrowed before the range test: the bounds are single-precision too.
    float value = static_cast<float>(text_to_double(text));
    if (value < min || value > max) {
        value = def;
        std::snprintf(text, sizeof text, "%.2f", def);
        WritePrivateProfileStringA(kSection, key, text, config_file_name());
    }
    return value;
}

int32_t read_integer_setting(const char* key, int32_t def, int32_t min, int32_t max) {
    char text[100];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(def));
    read_key_with_default(key, text, sizeof text);
    int32_t value = text_to_int32(text);
    if (value < min || value > max) {
        value = def;
        std::snprintf(text, sizeof text, "%d", static_cast<int>(def));
        WritePrivateProfileStringA(kSection, key, text, config_file_name());
    }
    return value;
}

void read_post_mortem_path() {
    char configured[260];
    GetPrivateProfileStringA(kSection, "Post_Mortem_Dump_Path", "", configured,
                             sizeof configured, config_file_name());
    if (configured[0] != '\0') {
        char full[MAX_PATH];
        DWORD n = GetFullPathNameA(configured, sizeof full, full, nullptr);
        if (n > 0 && n < sizeof post_mortem_path) {
            std::strcpy(post_mortem_path, full);
            return;
        }
        // Too long for the report path: a cut path would name another file,
        // so the report goes to its usual place instead.
    }
    if (!beside_program("Zkvxdump.txt", post_mortem_path, sizeof post_mortem_path))
        post_mortem_path[0] = '\0'; // no place for a report
}

void read_configuration() {
    read_post_mortem_path();
    config_file_name();
    mouse_driver_warning();

    float heap = read_real_setting("HeapSize", 16.0f, 1.0f, 1000.0f);
    float space = read_real_setting("GC_Space", 0.25f, 0.05f, heap);
    int32_t generations = read_integer_setting("No_of_Generations", 4, 1, 10);
    lisp::g.no_of_generations = generations;
    lisp::g.promote_after_gcs = read_integer_setting("Promote_After_GCs", 3, 1, 10);
    lisp::g.gcs_per_generation = read_integer_setting("GCs_Per_Generation", 6, 1, 10);
    lisp::g.dynamic_gc = read_integer_setting("Dynamic_GC", 0, -1, generations);
    lisp::g.explicit_gc = read_integer_setting("Explicit_GC", -1, -1, generations);

    lisp::g.heap_size = megabytes_to_bytes(heap);
    lisp::g.gc_space = megabytes_to_bytes(space);
}

} // namespace host
