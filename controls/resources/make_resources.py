#!/usr/bin/env python3
"""Draws the library's bitmaps, cursors and icon into the given directory.

Every picture is a 16-colour image drawn from a character grid, so the
pictures stay reviewable as text.  Pixels drawn with 'g' are bright green,
the colour that the controls treat as transparent.
"""
import os
import struct
import sys

# The standard 16-colour palette (index: red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
# Characters of the grids and their palette entries.
INK = {
    'k': 0, 'r': 1, 'G': 2, 'o': 3, 'n': 4, 'p': 5, 't': 6, 'l': 7,
    'd': 8, 'R': 9, 'g': 10, 'y': 11, 'b': 12, 'm': 13, 'c': 14, 'w': 15,
}


def canvas(width, height, fill='g'):
    return [[fill] * width for _ in range(height)]


def rect(c, x0, y0, x1, y1, ink):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            c[y][x] = ink


def frame(c, x0, y0, x1, y1, top_left, bottom_right):
    for x in range(x0, x1 + 1):
        c[y0][x] = top_left
        c[y1][x] = bottom_right
    for y in range(y0, y1 + 1):
        c[y][x0] = top_left
        c[y][x1] = bottom_right


def line(c, x0, y0, x1, y1, ink, width=1):
    steps = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(steps + 1):
        x = round(x0 + (x1 - x0) * i / steps)
        y = round(y0 + (y1 - y0) * i / steps)
        for dy in range(width):
            for dx in range(width):
                if 0 <= y + dy < len(c) and 0 <= x + dx < len(c[0]):
                    c[y + dy][x + dx] = ink


def disc(c, cx, cy, radius, ink, inner=None):
    for y in range(len(c)):
        for x in range(len(c[0])):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            if d <= radius + 0.3:
                c[y][x] = ink if inner is None or d > radius - 1.2 else inner


def grid(rows):
    return [list(r) for r in rows]


def bmp(pixels):
    """A 4-bit bottom-up .BMP file."""
    height, width = len(pixels), len(pixels[0])
    stride = ((width * 4 + 31) // 32) * 4
    rows = b''
    for row in reversed(pixels):
        data = bytearray(stride)
        for x, ch in enumerate(row):
            v = INK[ch]
            data[x // 2] |= v << 4 if x % 2 == 0 else v
        rows += bytes(data)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    header = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 4, 0, len(rows), 0, 0, 16, 0)
    offset = 14 + len(header) + len(palette)
    return b'BM' + struct.pack('<IHHI', offset + len(rows), 0, 0, offset) + header + palette + rows


def icon_image(pixels, mask, bit_count):
    """The image of an icon or cursor entry: colour rows, then the AND mask."""
    height, width = len(pixels), len(pixels[0])
    stride = ((width * bit_count + 31) // 32) * 4
    mask_stride = ((width + 31) // 32) * 4
    colour = b''
    masks = b''
    for y in reversed(range(height)):
        data = bytearray(stride)
        m = bytearray(mask_stride)
        for x in range(width):
            v = INK[pixels[y][x]]
            if bit_count == 4:
                data[x // 2] |= v << 4 if x % 2 == 0 else v
            elif v:  # 1 bit: entry 1 is white
                data[x // 8] |= 0x80 >> (x % 8)
            if mask[y][x]:
                m[x // 8] |= 0x80 >> (x % 8)
        colour += bytes(data)
        masks += bytes(m)
    colours = 16 if bit_count == 4 else 2
    if bit_count == 4:
        palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    else:
        palette = struct.pack('<BBBBBBBB', 0, 0, 0, 0, 255, 255, 255, 0)
    header = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, bit_count, 0,
                         len(colour) + len(masks), 0, 0, colours, 0)
    return header + palette + colour + masks


def icon_file(pixels, transparent='g'):
    mask = [[1 if ch == transparent else 0 for ch in row] for row in pixels]
    shown = [['k' if ch == transparent else ch for ch in row] for row in pixels]
    image = icon_image(shown, mask, 4)
    entry = struct.pack('<BBBBHHII', len(pixels[0]), len(pixels), 16, 0, 1, 4, len(image), 22)
    return struct.pack('<HHH', 0, 1, 1) + entry + image


def cursor_file(rows, hot_x, hot_y):
    """A 32 x 32 two-colour cursor: 'k' black, 'w' white, '.' transparent."""
    pixels = [[('w' if ch == 'w' else 'k') for ch in row] for row in rows]
    mask = [[1 if ch == '.' else 0 for ch in row] for row in rows]
    image = icon_image(pixels, mask, 1)
    entry = struct.pack('<BBBBHHII', 32, 32, 2, 0, hot_x, hot_y, len(image), 22)
    return struct.pack('<HHH', 0, 2, 1) + entry + image


# ---- the pictures ---------------------------------------------------------

def check_box(fill, mark, hatched=False):
    c = canvas(13, 13)
    frame(c, 0, 0, 12, 12, 'd', 'w')
    frame(c, 1, 1, 11, 11, 'k', 'l')
    rect(c, 2, 2, 10, 10, fill)
    if hatched:
        for y in range(2, 11):
            for x in range(2, 11):
                if (x + y) % 2 == 0:
                    c[y][x] = 'd'
    if mark:
        for i, (x, y) in enumerate([(3, 6), (4, 7), (5, 8), (6, 7), (7, 6), (8, 5), (9, 4)]):
            c[y][x] = c[y - 1][x] = c[y - 2][x] = mark
    return c


def radio(fill, dot):
    c = canvas(13, 13)
    disc(c, 6, 6, 5.6, 'd', inner=fill)
    for y in range(13):  # light lower-right half of the ring
        for x in range(13):
            if c[y][x] == 'd' and x + y > 13:
                c[y][x] = 'w'
    if dot:
        disc(c, 6, 6, 1.8, dot)
    return c


def flat_box(fill, mark):
    c = canvas(13, 13)
    frame(c, 0, 0, 12, 12, 'k', 'k')
    rect(c, 1, 1, 11, 11, fill)
    if mark:
        line(c, 3, 3, 9, 9, mark)
        line(c, 9, 3, 3, 9, mark)
    return c


def flat_radio(fill, dot):
    c = canvas(13, 13)
    disc(c, 6, 6, 5.6, 'k', inner=fill)
    if dot:
        disc(c, 6, 6, 2.2, dot)
    return c


def tick(width, height, ink, thickness):
    c = canvas(width, height)
    x0, y0 = width * 0.12, height * 0.55
    x1, y1 = width * 0.40, height * 0.85
    x2, y2 = width * 0.88, height * 0.15
    line(c, round(x0), round(y0), round(x1), round(y1), ink, thickness)
    line(c, round(x1), round(y1), round(x2), round(y2), ink, thickness)
    return c


def cross(width, height, ink, thickness):
    c = canvas(width, height)
    m = max(1, width // 6)
    line(c, m, m, width - m - thickness, height - m - thickness, ink, thickness)
    line(c, width - m - thickness, m, m, height - m - thickness, ink, thickness)
    return c


def clear_mark():
    c = canvas(12, 12)
    rect(c, 1, 7, 10, 10, 'l')
    frame(c, 1, 7, 10, 10, 'k', 'k')
    line(c, 3, 6, 8, 1, 'R', 2)
    return c


def small_button():
    c = canvas(21, 12, 'l')
    frame(c, 0, 0, 20, 11, 'k', 'k')
    frame(c, 1, 1, 19, 10, 'w', 'd')
    rect(c, 8, 4, 12, 7, 'k')
    for x, y in [(0, 0), (20, 0), (0, 11), (20, 11)]:
        c[y][x] = 'g'
    return c


def help_mark(ink):
    rows = [
        '...................',
        '......kkkkkkk......',
        '....kkkkkkkkkkk....',
        '...kkkk.....kkkk...',
        '..kkkk.......kkkk..',
        '..kkkk.......kkkk..',
        '..kkkk.......kkkk..',
        '.............kkkk..',
        '............kkkk...',
        '...........kkkk....',
        '..........kkkk.....',
        '.........kkkk......',
        '........kkkk.......',
        '........kkkk.......',
        '........kkkk.......',
        '........kkkk.......',
        '...................',
        '...................',
        '........kkkk.......',
        '........kkkk.......',
        '........kkkk.......',
        '........kkkk.......',
        '...................',
    ]
    c = canvas(19, 31)
    top = 4
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            if ch == 'k':
                c[top + y][x] = ink
    return c


def arrow(width, height, ink):
    c = canvas(width, height)
    half = width // 2
    top = (height - (half + 1)) // 2
    for i in range(half + 1):
        for x in range(i, width - i):
            c[top + i][x] = ink
    return c


def picture_rows(c):
    return c


CURSOR_GRID = [
    '................................',
    '...........kkkkkkkk.............',
    '...........kwwwwwwk.............',
    '...........kwwwwwwk.............',
    '...........kwwwwwwk.............',
    '...........kwwwwwwk.............',
    '...........kwwwwwwk.............',
    '...........kwwwwwwk.............',
    '...........kwwwwwwk.............',
    '....kkkkkkkkwwwwwwkkkkkkkkk.....',
    '....kwwwwwwwwwwwwwwwwwwwwwk.....',
    '....kwwwwwwwwwwwwwwwwwwwwwk.....',
    '....kwwwwwwwwwwwwwwwwwwwwwk.....',
    '....kwwwwwwwwwwwwwwwwwwwwwk.....',
    '....kwwwwwwwwwwwwwwwwwwwwwk.....',
    '....kwwwwwwwwwwwwwwwwwwwwwk.....',
    '....kkkkkkkkwwwwwwkkkkkkkkk.....',
    '...........kwwwwwwk.............',
    '...........kwwwwwwk.............',
    '...........kwwwwwwk.............',
    '...........kwwwwwwk.............',
    '...........kwwwwwwk.............',
    '...........kwwwwwwk.............',
    '...........kkkkkkkk.............',
] + ['.' * 32] * 8


def double_arrow(horizontal):
    c = [['.'] * 32 for _ in range(32)]
    mid = 15
    def put(x, y, ch):
        if horizontal:
            c[y][x] = ch
        else:
            c[x][y] = ch
    # the bar
    for a in range(6, 25):
        put(mid - 1, a, 'k')
        put(mid, a, 'w')
        put(mid + 1, a, 'k')
    # the arrow shaft and heads, across the bar
    for a in range(5, 26):
        put(a, mid - 1, 'k')
        put(a, mid, 'w')
        put(a, mid + 1, 'k')
    for i in range(5):
        for s in (-1, 1):
            put(5 + i, mid + s * i, 'w')
            put(25 - i, mid + s * i, 'w')
            put(4 + i, mid + s * i, 'k')
            put(26 - i, mid + s * i, 'k')
    for a in range(6, 25):
        put(mid, a, 'w')
    return [''.join(r) for r in c]


def four_arrows():
    h = double_arrow(True)
    v = double_arrow(False)
    rows = []
    for y in range(32):
        row = ''
        for x in range(32):
            a, b = h[y][x], v[y][x]
            row += 'w' if 'w' in (a, b) else 'k' if 'k' in (a, b) else '.'
        rows.append(row)
    return rows


def grid_icon():
    c = canvas(32, 32)
    rect(c, 2, 3, 29, 28, 'w')
    frame(c, 2, 3, 29, 28, 'k', 'k')
    rect(c, 3, 4, 28, 8, 'n')  # title row
    for x in range(3, 29):
        for y in (14, 20):
            c[y][x] = 'd'
    for y in range(9, 28):
        for x in (11, 20):
            c[y][x] = 'd'
    rect(c, 12, 15, 19, 19, 'y')
    frame(c, 12, 15, 19, 19, 'k', 'k')
    return c


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    bitmaps = {
        'HC1': check_box('w', None),
        'HC2': check_box('w', 'k'),
        'HC3': check_box('l', None),
        'HC4': check_box('l', 'k'),
        'HC5': check_box('w', None, hatched=True),
        'HC6': check_box('l', 'd'),
        'HR1': radio('w', None),
        'HR2': radio('w', 'k'),
        'HR3': radio('l', None),
        'HR4': radio('l', 'k'),
        'CB1': flat_box('w', None),
        'CB2': flat_box('w', 'k'),
        'CB3': flat_box('l', None),
        'CB4': flat_box('l', 'k'),
        'CB5': flat_box('d', None),
        'CB6': flat_box('l', 'd'),
        'RB1': flat_radio('w', None),
        'RB2': flat_radio('w', 'k'),
        'RB3': flat_radio('l', None),
        'RB4': flat_radio('l', 'k'),
        'OK': tick(10, 10, 'G', 2),
        'CANCEL': cross(10, 10, 'R', 2),
        'OK1': tick(28, 27, 'G', 4),
        'OK2': tick(28, 27, 'd', 4),
        'CAN1': cross(24, 27, 'R', 4),
        'CAN2': cross(24, 27, 'd', 4),
        'CLR': clear_mark(),
        'GPUSH': small_button(),
        'HLP1': help_mark('b'),
        'HLP2': help_mark('d'),
        '2002': arrow(7, 9, 'k'),
        '2004': arrow(7, 9, 'd'),
        '2003': arrow(9, 12, 'k'),
        '2005': arrow(9, 12, 'd'),
    }
    for name, pixels in bitmaps.items():
        with open(os.path.join(out, name + '.bmp'), 'wb') as f:
            f.write(bmp(pixels))
    cursors = {
        '4301': (CURSOR_GRID, 15, 12),
        '4302': (double_arrow(True), 15, 15),
        '4303': (double_arrow(False), 15, 15),
        '4304': (four_arrows(), 15, 15),
    }
    for name, (rows, x, y) in cursors.items():
        with open(os.path.join(out, name + '.cur'), 'wb') as f:
            f.write(cursor_file(rows, x, y))
    with open(os.path.join(out, '3000.ico'), 'wb') as f:
        f.write(icon_file(grid_icon()))


if __name__ == '__main__':
    main()
