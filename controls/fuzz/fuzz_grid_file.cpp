// The grid definition reader on any bytes: it must fail cleanly or give a
// definition that saves and reads back unchanged, and whose fields can be
// moved, deleted and copied with rows present, all without leaks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "grid/gridfile.h"

namespace {

int VAPI Collect(void* context, const void* buffer, int bytes) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* p = static_cast<const uint8_t*>(buffer);
    out->insert(out->end(), p, p + bytes);
    return 0;
}

std::vector<uint8_t> Save(GridDef* def) {
    std::vector<uint8_t> out;
    if (!HGSave(Collect, &out, def->version, def)) std::abort();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GridDef* def = vellum::LoadGridFromMemory(data, size);
    if (!def) return 0;

    // What was read saves in its own version and reads back the same.
    std::vector<uint8_t> bytes = Save(def);
    GridDef* back = vellum::LoadGridFromMemory(bytes.data(), bytes.size());
    if (!back || HGridChanged(def, back) != 0 || Save(back) != bytes) std::abort();
    HGridDestroy(back);

    // Rows survive field changes with their cells in place.
    for (int r = 0; r < 2; ++r) {
        std::vector<uint8_t> record(size_t(def->rows->itemSize), uint8_t(0xA0 + r));
        HLListAdd(def->rows, record.data());
    }
    const int n = vellum::FieldCount(def);
    if (n >= 2) {
        vellum::MoveField(def, 0, n - 1);
        if (n % 2) HGCreateFldMap(def);
        vellum::MoveField(def, n - 1, 1);
        vellum::DeleteField(def, 0);
    }
    GridField* extra = HGFieldCreate("x", 0, 10, 0, 's', 's', 0, 0, 3, 'e', 0, "");
    if (HGInsertFld(def, extra, 1) < 0) HGFieldDestroy(extra);
    GridDef* copy = HGridDup(def);
    if (copy && HGridChanged(def, copy) != 0) std::abort();
    HGridDestroy(copy);
    HGridDestroy(def);
    return 0;
}
