// Builds small pieces of x86 machine code in executable memory, so tests can
// enter the kernel exactly as compiled Lisp code does.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>
#include <windows.h>

namespace lisp::test {

class Code {
  public:
    Code& b(std::initializer_list<uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes);
        return *this;
    }
    Code& d(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Code& push_imm(uint32_t v) { return b({0x68}).d(v); }
    Code& mov_eax(uint32_t v) { return b({0xB8}).d(v); }
    Code& mov_ecx(uint32_t v) { return b({0xB9}).d(v); }
    Code& mov_edi(uint32_t v) { return b({0xBF}).d(v); }
    // call [edi + disp]
    Code& call_nil_relative(int32_t disp) { return b({0xFF, 0x97}).d(static_cast<uint32_t>(disp)); }
    // mov [address], ebp
    Code& store_ebp(uint32_t* address) {
        return b({0x89, 0x2D}).d(reinterpret_cast<uint32_t>(address));
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    // Bytes so far: the offset of the next instruction.
    size_t size() const { return bytes_.size(); }

    // Copies the code into executable memory; the result stays valid for the
    // life of the program.
    template <typename F> F finish() {
        static uint8_t* pool = nullptr;
        static size_t used = 0;
        const size_t kPool = 4 << 20;
        const size_t size = (bytes_.size() + 15) & ~size_t(15);
        if (!pool || used + size > kPool) {
            pool = static_cast<uint8_t*>(
                VirtualAlloc(nullptr, kPool, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
            used = 0;
        }
        uint8_t* mem = pool + used;
        used += size;
        memcpy(mem, bytes_.data(), bytes_.size());
        return reinterpret_cast<F>(mem);
    }

  private:
    std::vector<uint8_t> bytes_;
};

} // namespace lisp::test
