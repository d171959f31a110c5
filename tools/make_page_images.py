#!/usr/bin/env python3
"""Draws the images of the page frame into KRHSImages/.

Only the standard library is used: PNG files are written with zlib and
struct, GIF files with a small LZW encoder. The sizes are those the page
templates give. Run from the repository's top folder:
    python3 tools/make_page_images.py
"""
import math
import pathlib
import struct
import zlib

FRAME = (0xEF, 0xF5, 0xE4)   # background of the page frame
HEADER = (0x72, 0x7A, 0xBF)  # header and footer colour
NIGHT = (0x20, 0x20, 0x45)   # page background


# ----------------------------------------------------------------- writers

def png(width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter: none
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def lzw(indices, min_code_size):
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bits = 0
    nbits = 0
    code_size = min_code_size + 1

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += code_size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    table = {}
    next_code = end + 1
    emit(clear)
    prefix = indices[0]
    for k in indices[1:]:
        key = (prefix, k)
        if key in table:
            prefix = table[key]
            continue
        emit(prefix)
        if next_code < 4000:
            table[key] = next_code
            next_code += 1
            if next_code > (1 << code_size) and code_size < 12:
                code_size += 1
        else:
            emit(clear)
            table = {}
            next_code = end + 1
            code_size = min_code_size + 1
        prefix = k
    emit(prefix)
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def gif(width, height, palette, indices, transparent=None):
    """palette: list of (r, g, b); indices: width * height palette indices."""
    depth = max(1, math.ceil(math.log2(max(2, len(palette)))))
    colours = list(palette) + [(0, 0, 0)] * ((1 << depth) - len(palette))
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", width, height, 0x80 | ((depth - 1) << 4) | (depth - 1), 0, 0)
    for c in colours:
        data += bytes(c)
    if transparent is not None:
        data += bytes((0x21, 0xF9, 4, 1, 0, 0, transparent, 0))
    data += b"," + struct.pack("<HHHHB", 0, 0, width, height, 0)
    min_code_size = max(2, depth)
    data.append(min_code_size)
    stream = lzw(indices, min_code_size)
    for i in range(0, len(stream), 255):
        block = stream[i:i + 255]
        data.append(len(block))
        data += block
    data += b"\x00;"
    return bytes(data)


# ---------------------------------------------------------------- drawing

def mix(a, b, t):
    t = min(1.0, max(0.0, t))
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def blend(dst, src, alpha):
    return mix(dst, src, alpha)


def canvas(width, height, colour):
    return [[colour for _ in range(width)] for _ in range(height)]


def coverage(inside, x, y, samples=4):
    """Share of the pixel (x, y) for which inside(px, py) holds."""
    hits = 0
    for sy in range(samples):
        for sx in range(samples):
            if inside(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples):
                hits += 1
    return hits / (samples * samples)


def fill(img, inside, colour_at, box=None):
    height, width = len(img), len(img[0])
    x0, y0, x1, y1 = box or (0, 0, width, height)
    for y in range(max(0, y0), min(height, y1)):
        for x in range(max(0, x0), min(width, x1)):
            c = coverage(inside, x, y)
            if c > 0:
                img[y][x] = blend(img[y][x], colour_at(x, y), c)


def rounded_rect(x0, y0, x1, y1, r):
    def inside(px, py):
        if not (x0 <= px <= x1 and y0 <= py <= y1):
            return False
        cx = min(max(px, x0 + r), x1 - r)
        cy = min(max(py, y0 + r), y1 - r)
        return (px - cx) ** 2 + (py - cy) ** 2 <= r * r
    return inside


def ellipse(cx, cy, rx, ry):
    return lambda px, py: ((px - cx) / rx) ** 2 + ((py - cy) / ry) ** 2 <= 1


def star(cx, cy, outer, inner, points=5):
    corners = []
    for i in range(points * 2):
        angle = -math.pi / 2 + i * math.pi / points
        radius = outer if i % 2 == 0 else inner
        corners.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))

    def inside(px, py):
        crossings = False
        for (ax, ay), (bx, by) in zip(corners, corners[1:] + corners[:1]):
            if (ay > py) != (by > py) and px < ax + (py - ay) * (bx - ax) / (by - ay):
                crossings = not crossings
        return crossings
    return inside


# A 5 x 7 pixel font for the banner's letters.
FONT = {
    "H": ["X...X", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"],
    "I": ["XXXXX", "..X..", "..X..", "..X..", "..X..", "..X..", "XXXXX"],
    "G": [".XXXX", "X....", "X....", "X..XX", "X...X", "X...X", ".XXXX"],
    "S": [".XXXX", "X....", "X....", ".XXX.", "....X", "....X", "XXXX."],
    "C": [".XXXX", "X....", "X....", "X....", "X....", "X....", ".XXXX"],
    "O": [".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."],
    "R": ["XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"],
    "E": ["XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"],
    " ": ["....."] * 7,
}


def text(img, message, left, top, scale, colour, alpha=1.0):
    for n, letter in enumerate(message):
        glyph = FONT[letter]
        gx = left + n * 6 * scale
        for row, line in enumerate(glyph):
            for col, cell in enumerate(line):
                if cell != "X":
                    continue
                x0, y0 = gx + col * scale, top + row * scale
                for y in range(y0, y0 + scale):
                    for x in range(x0, x0 + scale):
                        img[y][x] = mix(img[y][x], colour, alpha)


def opaque(img):
    return [[(r, g, b, 255) for r, g, b in row] for row in img]


# ------------------------------------------------------------------ images

def top_png():
    w, h = 558, 97
    light, dark = (0x9A, 0xA1, 0xDD), (0x55, 0x5C, 0xA2)
    img = [[mix(light, dark, y / (h - 1)) for _ in range(w)] for y in range(h)]
    # soft round lights
    for cx, cy, r, a in [(60, 20, 46, 0.16), (150, 80, 30, 0.10), (470, 25, 52, 0.14),
                         (530, 85, 28, 0.12), (330, 12, 22, 0.10)]:
        # a disc that fades out towards its rim
        for y in range(max(0, cy - r), min(h, cy + r + 1)):
            for x in range(max(0, cx - r), min(w, cx + r + 1)):
                d = math.hypot(x - cx, y - cy) / r
                if d <= 1:
                    img[y][x] = mix(img[y][x], (255, 255, 255), a * (1 - d * d))
    message = "HIGHSCORES"
    scale = 5
    width = len(message) * 6 * scale - scale
    left, top = (w - width) // 2, (h - 7 * scale) // 2
    text(img, message, left + 3, top + 3, scale, (0x30, 0x34, 0x70), 0.6)
    text(img, message, left, top, scale, (0xFF, 0xFF, 0xFF))
    for x, y, r in [(left - 30, h // 2, 9), (left + width + 30, h // 2, 9)]:
        fill(img, star(x, y, r, r * 0.45), lambda px, py: (0xFF, 0xD8, 0x4A),
             (x - r - 1, y - r - 1, x + r + 2, y + r + 2))
    for x in range(w):
        img[h - 1][x] = mix(img[h - 1][x], (255, 255, 255), 0.35)
    return png(w, h, opaque(img))


def footer_png():
    w, h = 558, 42
    img = [[mix(HEADER, (0x4C, 0x53, 0x94), y / (h - 1)) for _ in range(w)] for y in range(h)]
    for x in range(w):
        img[0][x] = mix(img[0][x], (255, 255, 255), 0.45)
        img[1][x] = mix(img[1][x], (255, 255, 255), 0.15)
    for i in range(-2, 3):
        cx, cy, r = w // 2 + i * 18, h // 2 + 1, 3 if i else 4
        fill(img, ellipse(cx, cy, r, r), lambda x, y: (0xC8, 0xCD, 0xF0),
             (cx - r - 1, cy - r - 1, cx + r + 2, cy + r + 2))
    return png(w, h, opaque(img))


def button_png(top, bottom, border):
    w, h = 153, 32
    img = [[(0, 0, 0, 0) for _ in range(w)] for _ in range(h)]
    outer = rounded_rect(0.5, 0.5, w - 0.5, h - 0.5, 9)
    inner = rounded_rect(1.5, 1.5, w - 1.5, h - 1.5, 8)
    shine = rounded_rect(3, 2.5, w - 3, h / 2, 6)
    for y in range(h):
        for x in range(w):
            a_outer = coverage(outer, x, y)
            if a_outer == 0:
                continue
            a_inner = coverage(inner, x, y)
            body = mix(top, bottom, y / (h - 1))
            colour = mix(border, body, a_inner)
            s = coverage(shine, x, y)
            colour = mix(colour, (255, 255, 255), 0.25 * s)
            img[y][x] = colour + (round(255 * a_outer),)
    return png(w, h, img)


def bgmain_gif():
    w = h = 64
    palette = [NIGHT, (0x26, 0x26, 0x50), (0x1B, 0x1B, 0x3C)]
    indices = []
    for y in range(h):
        for x in range(w):
            d = (x + y) % 16
            indices.append(1 if d < 2 else 2 if (x * 7 + y * 3) % 29 == 0 else 0)
    return gif(w, h, palette, indices)


def null_gif():
    return gif(1, 1, [(0, 0, 0), (255, 255, 255)], [0], transparent=0)


def prv_gif():
    w, h = 119, 96
    img = canvas(w, h, FRAME)
    gold_light, gold_dark = (0xFF, 0xE0, 0x6A), (0xC8, 0x8A, 0x10)
    shade = lambda x, y: mix(gold_light, gold_dark, abs(x - 52) / 34)
    # shadow
    fill(img, ellipse(60, 89, 34, 5), lambda x, y: (0xC9, 0xD3, 0xBC))
    # handles: rings on both sides of the cup
    for cx in (28, 91):
        ring = lambda px, py, cx=cx: 9 <= math.hypot(px - cx, py - 30) <= 14
        fill(img, ring, lambda x, y: (0xD9, 0xA2, 0x22), (cx - 15, 14, cx + 16, 46))
    # bowl
    bowl = lambda px, py: (py >= 12 and ((px - 59.5) / 31) ** 2 + ((py - 12) / 44) ** 2 <= 1)
    fill(img, bowl, shade)
    fill(img, ellipse(59.5, 12, 31, 5), lambda x, y: (0xB0, 0x78, 0x0C))
    fill(img, ellipse(59.5, 12.5, 28, 3.5), lambda x, y: (0x8E, 0x5F, 0x08))
    # stem and base
    fill(img, rounded_rect(54, 54, 65, 70, 2), shade)
    fill(img, rounded_rect(44, 68, 75, 76, 3), shade)
    fill(img, rounded_rect(38, 76, 81, 88, 3), lambda x, y: (0x6B, 0x3E, 0x1E))
    fill(img, rounded_rect(48, 79, 71, 85, 1.5), lambda x, y: (0xE8, 0xC0, 0x50))
    # star on the cup
    fill(img, star(59.5, 32, 11, 4.6), lambda x, y: (0xFF, 0xFF, 0xF0))
    # highlight
    fill(img, ellipse(44, 30, 3, 11), lambda x, y: (0xFF, 0xF6, 0xC8))

    # palette: the colours in use, rounded until there are few enough
    step = 1
    while True:
        # the frame colour stays exact, so the image blends into its cell
        q = lambda c: c if c == FRAME or step == 1 else tuple(
            min(255, (v // step) * step + step // 2) for v in c)
        palette = sorted({q(c) for row in img for c in row})
        if len(palette) <= 256:
            break
        step *= 2
    index = {c: i for i, c in enumerate(palette)}
    indices = [index[q(c)] for row in img for c in row]
    return gif(w, h, palette, indices)


def main():
    folder = pathlib.Path(__file__).resolve().parent.parent / "KRHSImages"
    folder.mkdir(exist_ok=True)
    files = {
        "top.png": top_png(),
        "footer.png": footer_png(),
        "btn_2_green.png": button_png((0xC6, 0xE8, 0x8C), (0x74, 0xB2, 0x32), (0x4A, 0x80, 0x1E)),
        "btn_2_green-o.png": button_png((0xDE, 0xF6, 0xAE), (0x92, 0xCC, 0x4C), (0x58, 0x94, 0x26)),
        "bgmain.gif": bgmain_gif(),
        "null.gif": null_gif(),
        "prv.gif": prv_gif(),
    }
    for name, data in files.items():
        (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
