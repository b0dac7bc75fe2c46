// Object representation: type codes, layouts and the small helpers that every
// part of the kernel uses on raw object references.
//
// A reference is the 32-bit address of byte 0 of the object, no tag bits.
// Byte 0 is the type code.  Fixnums and characters are addresses inside two
// reserved ranges below NIL whose every byte holds their type code, so the
// same byte-0 test works for them too.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lisp {

using Ref = uint32_t; // an object reference as compiled code sees it

enum TypeCode : uint8_t {
    T_CONS = 0,
    T_SYMBOL = 1,
    T_FIXNUM = 2,
    T_BIGNUM = 3,
    T_FLOAT = 4,
    T_CHARACTER = 5,
    T_CODE = 6,
    T_STRUCTURE = 7,
    T_SIMPLE_STRING = 8,
    T_CHAR_VECTOR = 9,
    T_ARRAY_HEADER = 10,
    T_SIMPLE_VECTOR = 11,
    T_POINTER_VECTOR = 12,
    T_VALUE_VECTOR = 13,
    T_COMPLEX = 14,
    T_RATIO = 15,
    T_CLOSURE = 16,
    T_CLOSURE_PACKET = 17,
    T_STREAM_HANDLE = 18,
    T_INSTANCE = 19,
    T_POSITION = 20,
    T_BOX = 21,
    T_JUMP_CLOSURE = 22,
    T_SHORT_HANDLE = 23,
    T_LONG_HANDLE = 24,
    T_CPOINTER = 25,
    T_CSTRUCTURE = 26,
    T_FILLER = 29,
    T_SMALL_GAP = 30,
    T_LARGE_GAP = 31,
};
constexpr int kTypeCount = 32;
constexpr uint8_t kMarkBit = 0x80;

// Symbol: 24 bytes, its name (a simple string) follows directly at +24.
namespace sym {
constexpr uint32_t kVarFlags = 1, kFnFlags = 2, kArgCount = 3, kFunction = 4, kValue = 8,
                   kPlist = 12, kPackage = 16, kIndex = 20, kSlotHash = 22, kName = 24;
constexpr uint32_t kSize = 24;
// variable flags
constexpr uint8_t kSpecial = 0x01, kConstant = 0x02, kMarkedTwice = 0x04, kAlwaysBound = 0x08;
// function flags
constexpr uint8_t kIntrinsic = 0x80, kMacro = 0x40, kFixedArity = 0x10, kCallBits = 0x03;
} // namespace sym

namespace cons {
constexpr uint32_t kCar = 4, kCdr = 8, kSize = 12;
}

namespace str { // simple string: +2 16-bit length, +4 bytes, then a NUL
constexpr uint32_t kLength = 2, kData = 4;
}

namespace code { // code object
constexpr uint32_t kArgs = 1, kLength = 2, kExit = 4, kRestart = 6, kBody = 8;
constexpr uint32_t kMaxBody = 32767;
// The reference map is the last (L + 8) / 9 bytes of a body of length L.
constexpr uint32_t map_bytes(uint32_t body_length) { return (body_length + 8) / 9; }
} // namespace code

namespace bignum {
constexpr uint32_t kDigits = 2, kData = 4;
}

// The fixed block below NIL (offsets from NIL).  Compiled code reaches all of
// it through its NIL register, so none of these may move.
namespace nilrel {
constexpr int32_t kPrimitiveTable = -0x18000;
constexpr int32_t kSupportTable = -0x16000;
constexpr int32_t kCatchChain = -0x14000;
constexpr int32_t kClosureEnv = -0x13FFC;
constexpr int32_t kCharSpace = -0x10100;
constexpr int32_t kFixnumSpace = -0x10000;
constexpr uint32_t kBelowNil = 0x20000; // NIL sits this far above the 64 KB aligned base
} // namespace nilrel

constexpr int kPrimitiveCount = 364;
constexpr int kSupportCount = 26;

// --- size rule -----------------------------------------------------------
// One row per type code: how to compute the size of an object from its header.
enum SizeKind : uint8_t {
    SZ_FIXED = 0,
    SZ_LEN16 = 1,
    SZ_LEN16_ROUND = 2,
    SZ_LEN32 = 3,
    SZ_LEN32_ROUND = 4,
    SZ_VALUE_VECTOR = 5,
    SZ_INVALID = 6,
};
struct SizeRow {
    SizeKind kind;
    uint16_t base;
    uint8_t length_offset;
    uint8_t element;
};
extern const SizeRow kSizeTable[kTypeCount];

inline uint8_t byte_at(Ref r, uint32_t off) { return *reinterpret_cast<const uint8_t*>(r + off); }
inline uint16_t u16_at(Ref r, uint32_t off) { return *reinterpret_cast<const uint16_t*>(r + off); }
inline uint32_t u32_at(Ref r, uint32_t off) { return *reinterpret_cast<const uint32_t*>(r + off); }
inline Ref& slot(Ref r, uint32_t off) { return *reinterpret_cast<Ref*>(r + off); }
inline void set_u8(Ref r, uint32_t off, uint8_t v) { *reinterpret_cast<uint8_t*>(r + off) = v; }
inline void set_u16(Ref r, uint32_t off, uint16_t v) { *reinterpret_cast<uint16_t*>(r + off) = v; }
inline void set_u32(Ref r, uint32_t off, uint32_t v) { *reinterpret_cast<uint32_t*>(r + off) = v; }
inline uint8_t type_of(Ref r) { return byte_at(r, 0); }

// Size in bytes by the size rule; 0 for fixnums and characters.  An invalid
// type writes "Get_Size found invalid object" to the console and gives 0.
uint32_t object_size(Ref r);
// The same rule on a raw header, without the fixnum/character test.
uint32_t size_from_header(Ref r);

} // namespace lisp
