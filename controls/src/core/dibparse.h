// Decoding of picture files from a byte buffer, with every read checked.
// Pure code: the window side turns the result into bitmaps and icons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vellum {

// A device-independent bitmap in one normal form: a 40-byte information
// header, the colour table as 4-byte entries and uncompressed rows, bottom-up
// or top-down as the header says.
struct DecodedDib {
    std::vector<uint8_t> info; // header and colour table, ready for the system
    std::vector<uint8_t> bits;
    int width = 0;
    int height = 0; // as stored: negative for top-down rows
    int bitCount = 0;
    int colours = 0; // entries of the colour table
};

// The largest picture accepted from outside, in each direction and in bytes.
constexpr int kMaxPictureSide = 8192;
constexpr size_t kMaxPictureBytes = 64u << 20;

// A .BMP file ("BM", then a 40- or 12-byte header).  False for anything
// truncated, malformed or outside the supported forms.
bool DecodeBmpFile(const uint8_t* data, size_t size, DecodedDib& out);

// A packed bitmap as stored in resources (header, colours, bits).
bool DecodePackedDib(const uint8_t* data, size_t size, DecodedDib& out);

// An .ICO file: finds the image best fitting the wanted size and checks it.
// On success [offset, offset + bytes) is a valid icon image in data.
bool FindIconImage(const uint8_t* data, size_t size, int wantedSide, size_t& offset, size_t& bytes);

} // namespace vellum
