/*
 * Decodes BMP files, packed resource bitmaps and ICO directories from byte buffers into the
 * DecodedDib normal form, checking each read against the buffer size. DecodeBmpFile and
 * DecodePackedDib both remove their outer framing and pass the header to DecodeDib. DecodeDib
 * checks a 12- or 40-byte header, rebuilds it as a 40-byte header with 4-byte colour entries, and
 * then either copies uncompressed rows or expands run-length data through DecodeRle. FindIconImage
 * decodes no pixels: it scores directory entries by how close they are to a wanted side and checks
 * that the chosen image's header and rows fit inside its entry.
 */
#include "core/dibparse.h"

#include <cstring>

namespace vellum {

namespace {

// Little-endian reads; the caller must already have checked that every byte read lies inside the
// buffer.
uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
    // The top byte is widened to uint32_t before the shift, so a byte of 0x80 or more never shifts
    // into the sign bit of a promoted int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
int32_t S32(const uint8_t* p) {
    return int32_t(U32(p));
}

// Only the low 16 bits of v are stored; Put32 writes the low half and then the high half.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// Compression codes as stored in the 40-byte header.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2;

// Rows are padded to a 32-bit boundary: width 5 at 4 bits is 20 bits, (20 + 31) / 32 = 1 word, so
// 4 bytes; width 10 at 24 bits is 240 bits, 271 / 32 = 8 words, so 32 bytes.
size_t RowBytes(int width, int bitCount) {
    return ((size_t(width) * size_t(bitCount) + 31) / 32) * 4;
}

// Expands run-length data into rows of the same bit count; false when the
// stream is malformed or runs past the picture.
bool DecodeRle(const uint8_t* src, size_t size, int width, int height, int bitCount,
               std::vector<uint8_t>& bits) {
    const size_t stride = RowBytes(width, bitCount);
    // The zero fill means any pixel the stream skips (through a delta, an early end of line or a
    // missing end mark) stays at colour index 0.
    bits.assign(stride * size_t(height), 0);
    int x = 0, y = 0;
    // Writes one pixel at (x, y) and advances x. It refuses any pixel past the right edge or the
    // last row, so no run can write outside bits. In 4-bit mode an even x fills the high nibble
    // and an odd x fills the low nibble.
    auto set = [&](uint8_t index) {
        if (x >= width || y >= height) return false;
        uint8_t* row = bits.data() + size_t(y) * stride;
        if (bitCount == 8) {
            row[x] = index;
        } else {
            uint8_t& b = row[x / 2];
            b = (x % 2) ? uint8_t((b & 0xF0) | (index & 0x0F)) : uint8_t((b & 0x0F) | (index << 4));
        }
        ++x;
        return true;
    };
    size_t i = 0;
    // Each record takes two bytes, so a single trailing byte is ignored.
    while (i + 1 < size) {
        uint8_t count = src[i], value = src[i + 1];
        i += 2;
        // An encoded run repeats value count times. In 4-bit mode it alternates the high and low
        // nibble: count 3 with value 0x12 gives indexes 1, 2, 1.
        if (count) {
            for (int k = 0; k < count; ++k) {
                uint8_t index =
                    bitCount == 8 ? value : uint8_t((k % 2) ? (value & 0x0F) : (value >> 4));
                if (!set(index)) return false;
            }
            continue;
        }
        switch (value) {
        // y is not checked here; a pixel on a row at or beyond height fails later in set.
        case 0: // end of line
            x = 0;
            ++y;
            break;
        case 1: // end of picture
            return true;
        case 2: // delta
            // The delta needs two more bytes. It may land exactly on width or height, but any
            // pixel written from there fails in set.
            if (i + 1 >= size) return false;
            x += src[i];
            y += src[i + 1];
            i += 2;
            if (x > width || y > height) return false;
            break;
        default: { // absolute run of value pixels
            // An absolute run takes value literal pixels. They fill value bytes at 8 bits, or
            // ceil(value / 2) bytes at 4 bits: 5 pixels take 3 bytes.
            size_t bytes = bitCount == 8 ? value : (size_t(value) + 1) / 2;
            if (i + bytes > size) return false;
            for (int k = 0; k < value; ++k) {
                uint8_t index = bitCount == 8 ? src[i + k]
                                              : uint8_t((k % 2) ? (src[i + k / 2] & 0x0F)
                                                                : (src[i + k / 2] >> 4));
                if (!set(index)) return false;
            }
            // Padding can move i one byte past size; the loop condition then ends decoding.
            i += (bytes + 1) & ~size_t(1); // runs are padded to words
            break;
        }
        }
    }
    return true; // a missing end mark leaves the rest of the picture blank
}

// Decodes a header at data[0..size) whose pixel data starts at bitsOffset
// (0: right after the colour table).
bool DecodeDib(const uint8_t* data, size_t size, size_t bitsOffset, DecodedDib& out) {
    // Twelve bytes is the size of the smaller header form.
    if (size < 12) return false;
    const uint32_t headerSize = U32(data);
    int32_t width, height;
    uint16_t planes, bitCount;
    uint32_t compression = kRgb, used = 0;
    size_t entryBytes;
    // The 12-byte form has 16-bit unsigned sizes and 3-byte colour entries, and no compression or
    // colours-used fields.
    if (headerSize == 12) {
        width = U16(data + 4);
        height = U16(data + 6);
        planes = U16(data + 8);
        bitCount = U16(data + 10);
        entryBytes = 3;
    } else if (headerSize == 40) {
        if (size < 40) return false;
        width = S32(data + 4);
        height = S32(data + 8);
        planes = U16(data + 12);
        bitCount = U16(data + 14);
        compression = U32(data + 16);
        used = U32(data + 32);
        entryBytes = 4;
    } else {
        return false;
    }
    if (planes != 1) return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) return false;
    // RLE8 needs 8 bits and RLE4 needs 4 bits; any other code except uncompressed is rejected.
    if (compression == kRle8   ? bitCount != 8
        : compression == kRle4 ? bitCount != 4
                               : compression != kRgb)
        return false;
    if (width <= 0 || width > kMaxPictureSide) return false;
    // A negative height marks top-down rows; the side limit applies to its magnitude.
    if (height == 0 || height < -kMaxPictureSide || height > kMaxPictureSide) return false;
    if (height < 0 && compression != kRgb) return false; // run-length pictures are bottom-up
    const int rows = height < 0 ? -height : height;
    const size_t stride = RowBytes(width, bitCount);
    // With both sides at most 8192, the product stays far within size_t. It is checked against
    // kMaxPictureBytes before anything is allocated.
    const size_t imageBytes = stride * size_t(rows);
    if (imageBytes > kMaxPictureBytes) return false;

    int colours = 0;
    // The table size is used if it is non-zero, otherwise 2^bitCount: 4 bits with used 0 gives 16
    // entries. 24-bit pictures get no table, and used is ignored for them.
    if (bitCount <= 8) {
        const uint32_t most = 1u << bitCount;
        if (used > most) return false;
        colours = int(used ? used : most);
    }
    // Offsets here count from the header start: a 40-byte header with 256 four-byte entries gives
    // 40 + 1024 = 1064.
    const size_t tableEnd = headerSize + size_t(colours) * entryBytes;
    if (tableEnd > size) return false;
    if (bitsOffset == 0) bitsOffset = tableEnd;
    if (bitsOffset < tableEnd || bitsOffset > size) return false;
    const uint8_t* src = data + bitsOffset;
    const size_t available = size - bitsOffset;

    // The normal form is always a 40-byte header with 4-byte entries, marked uncompressed because
    // the bits are expanded below. The zero fill leaves the unset header fields and every entry's
    // fourth byte at 0.
    out.info.assign(40 + size_t(colours) * 4, 0);
    uint8_t* h = out.info.data();
    Put32(h, 40);
    Put32(h + 4, uint32_t(width));
    Put32(h + 8, uint32_t(height));
    Put16(h + 12, 1);
    Put16(h + 14, bitCount);
    Put32(h + 16, kRgb);
    Put32(h + 20, uint32_t(imageBytes));
    Put32(h + 32, uint32_t(colours));
    for (int i = 0; i < colours; ++i) {
        const uint8_t* e = data + headerSize + size_t(i) * entryBytes;
        // Only the first three bytes of each entry are copied; both entry forms start with blue,
        // green and red in that order.
        std::memcpy(h + 40 + size_t(i) * 4, e, 3);
    }
    if (compression == kRgb) {
        // Uncompressed data must cover every row; any bytes after imageBytes are ignored.
        if (available < imageBytes) return false;
        out.bits.assign(src, src + imageBytes);
    } else if (!DecodeRle(src, available, width, rows, bitCount, out.bits)) {
        return false;
    }
    // These fields are set only on success, but out.info and out.bits may already have been
    // overwritten by a failed call.
    out.width = width;
    out.height = height;
    out.bitCount = bitCount;
    out.colours = colours;
    return true;
}

} // namespace

// A 14-byte file header precedes the picture header, so the minimum is 14 + 12 bytes.
bool DecodeBmpFile(const uint8_t* data, size_t size, DecodedDib& out) {
    if (!data || size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return false;
    const uint32_t offBits = U32(data + 10);
    // The offset counts from the start of the file; 0 means "right after
    // the colour table", as some writers leave it.
    size_t bitsOffset = 0;
    if (offBits != 0) {
        // offBits is converted to an offset from the picture header: a file with offBits 54, a
        // 40-byte header and no table gives 40. Values below 14 would point into the file header.
        if (offBits < 14 || offBits > size) return false;
        bitsOffset = offBits - 14;
    }
    return DecodeDib(data + 14, size - 14, bitsOffset, out);
}

// Resource bitmaps carry no file header, and their pixels always follow the colour table.
bool DecodePackedDib(const uint8_t* data, size_t size, DecodedDib& out) {
    if (!data) return false;
    return DecodeDib(data, size, 0, out);
}

// The directory starts with a zero reserved word, a type of 1 and an entry count, followed by
// 16-byte entries. A width byte of 0 stands for 256.
bool FindIconImage(const uint8_t* data, size_t size, int wantedSide, size_t& offset,
                   size_t& bytes) {
    if (!data || size < 6) return false;
    if (U16(data) != 0 || U16(data + 2) != 1) return false;
    const unsigned count = U16(data + 4);
    if (count == 0 || 6 + size_t(count) * 16 > size) return false;
    bool found = false;
    int bestScore = 0;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* e = data + 6 + size_t(i) * 16;
        const int side = e[0] ? e[0] : 256;
        const size_t length = U32(e + 8), at = U32(e + 12);
        // length > size - at is the overflow-free form of at + length > size. The 40-byte minimum
        // makes the header reads below stay inside the entry.
        if (length < 40 || at > size || length > size - at) continue;
        // The image itself: an information header whose height covers the
        // colour image and the mask, and whose rows fit in the entry.
        const uint8_t* img = data + at;
        if (U32(img) != 40) continue;
        const int32_t w = S32(img + 4), h2 = S32(img + 8);
        const uint16_t planes = U16(img + 12), bitCount = U16(img + 14);
        const uint32_t compression = U32(img + 16), used = U32(img + 32);
        if (planes != 1 || compression != kRgb) continue;
        if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
            continue;
        // The stored height covers the colour rows and the mask rows, so it must be even: a
        // 32-by-32 image stores 64.
        if (w <= 0 || w > 256 || h2 <= 0 || h2 % 2 || h2 / 2 > 256) continue;
        const int h = h2 / 2;
        size_t colours = 0;
        if (bitCount <= 8) {
            if (used > (1u << bitCount)) continue;
            colours = used ? used : (1u << bitCount);
        }
        // The size needed is header, table, colour rows and 1-bit mask rows. For 32 by 32 at 4
        // bits: 40 + 64 + 16 * 32 + 4 * 32 = 744.
        const size_t need =
            40 + colours * 4 + RowBytes(w, bitCount) * size_t(h) + RowBytes(w, 1) * size_t(h);
        if (need > length) continue;
        // Scoring uses the directory's side, not the header width. A tie keeps the earlier entry,
        // and the first valid entry is always taken even when its score is negative.
        const int score = 1000 - (side > wantedSide ? side - wantedSide : wantedSide - side);
        if (!found || score > bestScore) {
            found = true;
            bestScore = score;
            offset = at;
            bytes = length;
        }
    }
    return found;
}

} // namespace vellum
