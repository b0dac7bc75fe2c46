#!/usr/bin/env python3
"""Draws the kernel's cursors and icon and writes them as .cur and .ico files.

Run from this directory; the outputs are committed beside the script so the
build needs no Python.  Each picture is a small character grid:
  '#' black, '.' white, ' ' transparent (icon: see PALETTE).
"""
import struct

SAVE = [  # a disk with a down arrow: the image is being written
    "##########################      ",
    "#..#................#....##     ",
    "#..#................#....#.#    ",
    "#..#................#.##.#..#   ",
    "#..#................#.##.#...#  ",
    "#..#................#.##.#...#  ",
    "#..#................#....#...#  ",
    "#..##################.####...#  ",
    "#............................#  ",
    "#............................#  ",
    "#...######################...#  ",
    "#...#....................#...#  ",
    "#...#........###.........#...#  ",
    "#...#........#.#.........#...#  ",
    "#...#........#.#.........#...#  ",
    "#...#........#.#.........#...#  ",
    "#...#......###.###.......#...#  ",
    "#...#.......#...#........#...#  ",
    "#...#........#.#.........#...#  ",
    "#...#.........#..........#...#  ",
    "#...#....................#...#  ",
    "#...#....................#...#  ",
    "#...#....................#...#  ",
    "##############################  ",
] + [" " * 32] * 8

LOAD = [  # the same disk with an up arrow: the image is being read
    row for row in SAVE[:12]
] + [
    "#...#.........#..........#...#  ",
    "#...#........#.#.........#...#  ",
    "#...#.......#...#........#...#  ",
    "#...#......###.###.......#...#  ",
    "#...#........#.#.........#...#  ",
    "#...#........#.#.........#...#  ",
    "#...#........#.#.........#...#  ",
    "#...#........###.........#...#  ",
] + SAVE[20:]

# The icon: a lambda on a rounded blue tile.
PALETTE = {" ": None, "b": (0x20, 0x50, 0xA0), "w": (0xFF, 0xFF, 0xFF), "d": (0x10, 0x28, 0x50)}


def icon_rows():
    rows = []
    for y in range(32):
        row = ""
        for x in range(32):
            corner = min(x, 31 - x) + min(y, 31 - y)
            if corner < 3:
                row += " "
            elif x in (0, 31) or y in (0, 31) or corner == 3:
                row += "d"
            else:
                row += "b"
        rows.append(list(row))
    # the lambda: a long stroke from top left to bottom right, a short one
    # from its middle to the bottom left
    for t in range(0, 22):
        for w in range(3):
            x, y = 8 + t * 16 // 21 + w, 5 + t
            rows[y][x] = "w"
    for t in range(0, 11):
        for w in range(3):
            x, y = 15 - t * 8 // 10 + w - 1, 16 + t
            rows[y][x] = "w"
    return ["".join(r) for r in rows]


def pack_rows(bits_rows):
    """1-bit rows, bottom-up, each padded to 4 bytes."""
    out = b""
    for row in reversed(bits_rows):
        value = 0
        for bit in row:
            value = (value << 1) | bit
        out += struct.pack(">I", value)
    return out


def monochrome_cursor(grid, hotspot):
    xor = [[1 if c == "." else 0 for c in row] for row in grid]
    mask = [[1 if c == " " else 0 for c in row] for row in grid]
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, 0, 0, 0, 2, 0)
    colours = struct.pack("<II", 0x000000, 0xFFFFFF)
    image = header + colours + pack_rows(xor) + pack_rows(mask)
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 2, 0, hotspot[0], hotspot[1], len(image), 6 + 16)
    return directory + entry + image


def colour_icon(grid):
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 32, 0, 32 * 32 * 4, 0, 0, 0, 0)
    pixels = b""
    for row in reversed(grid):
        for c in row:
            rgb = PALETTE[c]
            pixels += struct.pack("<BBBB", 0, 0, 0, 0) if rgb is None else bytes(
                (rgb[2], rgb[1], rgb[0], 0xFF))
    mask = pack_rows([[1 if c == " " else 0 for c in row] for row in grid])
    image = header + pixels + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def main():
    for grid in (SAVE, LOAD):
        assert len(grid) == 32 and all(len(r) == 32 for r in grid)
    with open("isave.cur", "wb") as f:
        f.write(monochrome_cursor(SAVE, (15, 15)))
    with open("iload.cur", "wb") as f:
        f.write(monochrome_cursor(LOAD, (15, 15)))
    with open("lisp.ico", "wb") as f:
        f.write(colour_icon(icon_rows()))


if __name__ == "__main__":
    main()
