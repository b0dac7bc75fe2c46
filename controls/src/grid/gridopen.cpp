// Grid definitions from files and resources.
#include <cstring>

#include "grid/grid.h"
#include "grid/gridfile.h"

namespace vellum {

namespace {

// The context is the open file's handle. A short read counts as a failure, so a file that ends
// early trips In's failure flag.
int VAPI ReadFileBytes(void* context, void* buffer, int bytes) {
    DWORD got = 0;
    if (bytes < 0 || !ReadFile(static_cast<HANDLE>(context), buffer, DWORD(bytes), &got, nullptr))
        return 1;
    return got == DWORD(bytes) ? 0 : 1;
}

// The extension is looked for in the file's own name: a dot in a directory
// name does not make a name complete.
bool HasExtension(const char* path) {
    // For example, "C:\dir.v2\grid" leaves the name "grid", which has no dot, so HGridLoad appends
    // ".GRS".
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    return std::strchr(name, '.') != nullptr;
}

} // namespace

GridDef* LoadGridResource(HINSTANCE module, const char* name) {
    // A resource number passes the check; a string name must not be empty.
    if (!name || (!IS_INTRESOURCE(name) && !*name)) return nullptr;
    HRSRC found = FindResourceA(module, name, MAKEINTRESOURCEA(RT_GRIDDEF));
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return nullptr;
    // The locked resource bytes are read in place through the memory reader.
    return LoadGridFromMemory(bytes, SizeofResource(module, found));
}

} // namespace vellum

using namespace vellum;

VEXPORT GridDef* VAPI HGridLoad(const char* fileName, OFSTRUCT* openFileInfoOut) {
    OFSTRUCT local;
    OFSTRUCT* info = openFileInfoOut ? openFileInfoOut : &local;
    // The caller's open-file record is cleared here and again on an open failure, so it never
    // holds stale data after a failed load.
    std::memset(info, 0, sizeof *info);
    if (!fileName) return nullptr;
    const size_t length = std::strlen(fileName);
    char path[MAX_PATH + 8];
    // The path buffer holds MAX_PATH plus 8 characters. Refusing names of MAX_PATH or more leaves
    // room for ".GRS" and its terminator.
    if (length >= MAX_PATH) return nullptr;
    std::memcpy(path, fileName, length + 1);
    if (!HasExtension(path)) std::memcpy(path + length, ".GRS", 5);
    HFILE file = OpenFile(path, info, OF_READ);
    if (file == HFILE_ERROR) {
        std::memset(info, 0, sizeof *info);
        return nullptr;
    }
    // The value OpenFile returned is used as the handle for ReadFile and CloseHandle.
    HANDLE handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(file));
    GridDef* def = HGLoad(ReadFileBytes, handle);
    CloseHandle(handle);
    return def;
}
