// Also compiled into the image benchmark, hence the plain include.
#include "ImageFixtures.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace ImageFixtures {

// Takes the low 16 bits of v, high byte first; the casts drop the rest, so 0x12345 comes out as 23
// 45.
void be16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
// Two be16 calls, upper half first: 768 becomes 00 00 03 00.
void be32(Bytes& out, uint32_t v) {
    be16(out, v >> 16);
    be16(out, v & 0xFFFF);
}
void le16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
// Lower half first, the mirror of be32: 0x73524742 becomes 42 47 52 73.
void le32(Bytes& out, uint32_t v) {
    le16(out, v & 0xFFFF);
    le16(out, v >> 16);
}

namespace {

// Stops at strlen, so the terminating zero is not written and a four-letter signature takes
// exactly four bytes.
void append(Bytes& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text)); }

// Uses the low 24 bits and leaves the top byte zero. paletteOf needs that room to shift in alpha,
// and writeGif needs it for a key that no colour can produce.
uint32_t rgbKey(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }

// The picture's distinct colours (with alpha) with each pixel's index.
struct Palette {
    // Entries stand in order of first appearance. index is row-major, so the pixel (x, y) is found
    // at y * width + x.
    std::vector<std::array<uint8_t, 4>> colors;
    std::vector<int> index;
};
// Scans the rows from the top and gives a colour the next free number when it first turns up, so
// the same picture always yields the same palette. More than limit colours throws, which keeps the
// writers' one-byte indices and fixed-size tables from overflowing.
Palette paletteOf(const Picture& picture, size_t limit) {
    Palette palette;
    std::map<uint32_t, int> known;
    palette.index.reserve(size_t(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* px = picture.pixel(x, y);
            // Alpha takes the low byte, so equal RGB with different alpha makes two entries: (200,
            // 40, 90, 255) has the key 0xC8285AFF.
            const uint32_t key = (rgbKey(px) << 8) | px[3];
            auto it = known.find(key);
            if (it == known.end()) {
                // The size is read before the push_back below, so the number stored is the
                // position the new colour is about to take.
                it = known.emplace(key, int(palette.colors.size())).first;
                palette.colors.push_back({px[0], px[1], px[2], px[3]});
            }
            palette.index.push_back(it->second);
        }
    }
    if (palette.colors.size() > limit) throw std::runtime_error("too many colours for a palette");
    return palette;
}

// PackBits, as Photoshop writes it.
void packBits(const uint8_t* row, size_t n, Bytes& out) {
    size_t i = 0;
    while (i < n) {
        // Counts the equal bytes from i on, at most 128, which is the longest repeat a header byte
        // can express.
        size_t run = 1;
        while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
        // A pair is left to the literal branch: as a repeat it would take two bytes as well and
        // could split a literal, costing another header.
        if (run >= 3) {
            // A repeat header is 1 - run as a signed byte: a run of 3 gives -2 (0xFE) and 128
            // gives -127 (0x81). The value -128 cannot occur.
            out.push_back(uint8_t(int8_t(1 - int(run))));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        const size_t start = i;
        // The literal ends at 128 bytes or just before three equal ones. It takes at least one
        // byte, because a run of three at its start would have gone to the branch above. Example:
        // 1 1 2 2 2 becomes 01 01 01, then FE 02.
        while (i < n && i - start < 128) {
            if (i + 2 < n && row[i] == row[i + 1] && row[i] == row[i + 2]) break;
            ++i;
        }
        out.push_back(uint8_t(i - start - 1));
        out.insert(out.end(), row + start, row + i);
    }
}

}  // namespace

// Mixes flat 4 x 4 blocks, which give the run-length coders repeats, with blocks whose colour
// changes from pixel to pixel, which give them literals. It depends on the coordinates alone, so a
// test can make the same picture again.
Picture makePattern(int width, int height, bool withAlpha) {
    Picture p{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* px = p.pixel(x, y);
            if ((x / 4 + y / 4) % 3 == 0) {
                px[0] = 200;
                px[1] = 40;
                px[2] = 90;
            } else {
                // The casts wrap modulo 256 on purpose of variety: at x = 7, y = 0 red is 259,
                // stored as 3.
                px[0] = uint8_t(x * 37 + y * 11);
                px[1] = uint8_t(x * 5 + y * 53 + 17);
                px[2] = uint8_t((x ^ y) * 13);
            }
            // Alpha wraps in the same way and starts at 0 in the top left corner, so transparent,
            // partly transparent and nearly opaque pixels can all occur.
            px[3] = withAlpha ? uint8_t(x * 29 + y * 7) : 255;
        }
    }
    return p;
}

// Red rises from left to right, green from top to bottom, and blue falls along the diagonal.
// Neighbours differ little in a picture of some size, which suits lossy formats compared within a
// tolerance.
Picture makeSmoothPattern(int width, int height) {
    Picture p{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    // The divisors are the last coordinates, so the ramps end exactly on 255 (width 64: 63 * 255 /
    // 63). The lower bound of 1 avoids a division by zero in a picture one pixel wide or high.
    const int wx = std::max(1, width - 1), wy = std::max(1, height - 1), wxy = std::max(1, width + height - 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* px = p.pixel(x, y);
            px[0] = uint8_t(x * 255 / wx);
            px[1] = uint8_t(y * 255 / wy);
            px[2] = uint8_t(255 - (x + y) * 255 / wxy);
            px[3] = 255;
        }
    }
    return p;
}

// Slow sine waves with grain on top. The grain comes from the seed and is drawn in the order red,
// green, blue, row by row; changing that order changes the picture for a given seed.
Picture makeNoisyPhoto(int width, int height, uint32_t seed) {
    Picture p{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    // Xorshift never leaves the state 0, so a zero seed is replaced by 1; seeds 0 and 1 therefore
    // give the same picture.
    uint32_t state = seed ? seed : 1;
    auto grain = [&state] {  // xorshift32: about -16..15
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return int(state & 31u) - 16;
    };
    const float sx = 1.0f / float(std::max(1, width)), sy = 1.0f / float(std::max(1, height));
    // Clamps before the cast, since converting a float outside the range of uint8_t is undefined.
    // With the present amplitudes red stays within about 22 to 233.
    auto byte = [](float v) { return uint8_t(std::clamp(v, 0.0f, 255.0f)); };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float fx = float(x) * sx, fy = float(y) * sy;
            uint8_t* px = p.pixel(x, y);
            px[0] = byte(128.0f + 90.0f * std::sin(fx * 7.0f + fy * 3.0f) + float(grain()));
            px[1] = byte(128.0f + 80.0f * std::cos(fy * 9.0f - fx * 2.0f) + float(grain()));
            px[2] = byte(128.0f + 70.0f * std::sin((fx + fy) * 5.0f) + float(grain()));
            px[3] = 255;
        }
    }
    return p;
}

// Builds a table of distinct colours and walks through it diagonally. colors must be at least 1,
// as the table size is used as a divisor, and the entries stay distinct up to 256.
Picture makePalettePattern(int width, int height, int colors, bool transparent) {
    std::vector<uint32_t> table;
    for (int i = 0; i < colors; ++i) {
        // The first eight entries are the corners of the RGB cube, with bit 0 for red, bit 1 for
        // green and bit 2 for blue: entry 5 is 0xFF00FF. From 8 on, red equals i, which keeps the
        // entries apart.
        if (i < 8) table.push_back((i & 1 ? 0xFF0000u : 0) | (i & 2 ? 0xFF00u : 0) | (i & 4 ? 0xFFu : 0));
        else table.push_back((uint32_t(i) << 16) | (uint32_t(255 - i) << 8) | uint32_t((i * 7) & 255));
    }
    Picture p{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* px = p.pixel(x, y);
            // Transparent pixels are zero in all four channels, so they add a single palette
            // entry, distinct from opaque black. A palette limited to 256 therefore has room for
            // 255 other colours.
            if (transparent && (x + y) % 5 == 0) {
                px[0] = px[1] = px[2] = px[3] = 0;
                continue;
            }
            // Each row starts three entries further on than the row above, so the columns do not
            // repeat a single colour.
            const uint32_t c = table[size_t(x + y * 3) % table.size()];
            px[0] = uint8_t(c >> 16);
            px[1] = uint8_t(c >> 8);
            px[2] = uint8_t(c);
            px[3] = 255;
        }
    }
    return p;
}

// Spreads the red channel over green and blue instead of computing a luminance. The grey branches
// of the writers store px[0], so this is the picture a reader should give back for them.
Picture greyOf(const Picture& picture, bool keepAlpha) {
    Picture p = picture;
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        p.rgba[i + 1] = p.rgba[i + 2] = p.rgba[i];
        if (!keepAlpha) p.rgba[i + 3] = 255;
    }
    return p;
}

// Starts at the first alpha byte and steps by whole pixels; the colours stay as they are, even
// where alpha was 0.
Picture opaqueOf(const Picture& picture) {
    Picture p = picture;
    for (size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;
    return p;
}

// Writes the header, the colour table, one resource, an empty layer section and then the merged
// image. The samples are planar: all rows of the first channel, then all rows of the next.
Bytes writePsd(const Picture& picture, const PsdOptions& options) {
    const bool bitmap = options.mode == PsdMode::Bitmap, indexed = options.mode == PsdMode::Indexed;
    const int colorChannels = options.mode == PsdMode::Rgb ? 3 : options.mode == PsdMode::Cmyk ? 4 : 1;
    // The order in the file is colour channels, alpha, spot channels; sampleOf relies on the same
    // order.
    const int channels = colorChannels + (options.alpha ? 1 : 0) + options.spotChannels;
    const int depth = bitmap ? 1 : options.depth;
    const bool sixteen = depth == 16;
    Palette palette;
    // Alpha is made opaque first, because it travels in a channel of its own; otherwise one colour
    // with several alphas would use up several entries.
    if (indexed) palette = paletteOf(opaqueOf(picture), 256);
    Bytes out;
    append(out, "8BPS");
    be16(out, uint32_t(options.version));
    out.insert(out.end(), 6, 0);
    be16(out, uint32_t(channels));
    // Height comes before width in this header.
    be32(out, uint32_t(picture.height));
    be32(out, uint32_t(picture.width));
    be16(out, uint32_t(depth));
    // The enumerator's number goes straight into the file, so the values of PsdMode must be the
    // format's own mode codes.
    be16(out, uint32_t(options.mode));
    if (indexed) {
        // The colour table: all reds, all greens, all blues; unused entries 0.
        be32(out, 768);
        for (int channel = 0; channel < 3; ++channel)
            for (size_t i = 0; i < 256; ++i) out.push_back(i < palette.colors.size() ? palette.colors[i][size_t(channel)] : 0);
    } else {
        be32(out, 0);  // colour mode data
    }
    // One image resource, which readers of the merged image skip.
    be32(out, 16);
    append(out, "8BIM");
    be16(out, 0x0400);
    be16(out, 0);  // empty name, padded
    be32(out, 4);
    be32(out, 0xDEADBEEF);
    // Layer and mask information: four bytes of filler.
    if (options.version == 2) be32(out, 0);
    // The length of the section. In version 2 it is eight bytes wide, and the zero written just
    // before is its upper half.
    be32(out, 4);
    be32(out, 0);
    be16(out, options.rle ? 1 : 0);

    // Gives the 8-bit sample of one channel; the loop below turns it into 1, 8 or 16 bits. Bitmap
    // mode falls through to px[0], and spot channels hold one constant whatever the picture shows.
    auto sampleOf = [&](int channel, int x, int y) -> uint8_t {
        const uint8_t* px = picture.pixel(x, y);
        if (channel < colorChannels) {
            if (indexed) return uint8_t(palette.index[size_t(y) * picture.width + x]);
            if (options.mode == PsdMode::Grey) return px[0];
            // The first three inks are the RGB values unchanged, since the file stores 255 for no
            // ink. Black is the same for the whole picture.
            return channel < 3 ? px[channel] : uint8_t(options.cmykBlack);  // CMYK: inverted ink
        }
        if (options.alpha && channel == colorChannels) return px[3];
        return 0x5A;
    };
    // Rows of a bitmap are rounded up to whole bytes: a width of 10 takes 2.
    const size_t rowBytes = bitmap ? (size_t(picture.width) + 7) / 8 : size_t(picture.width) * (sixteen ? 2 : 1);
    std::vector<Bytes> rows;
    rows.reserve(size_t(channels) * picture.height);
    Bytes row(rowBytes);
    for (int c = 0; c < channels; ++c) {
        for (int y = 0; y < picture.height; ++y) {
            // The buffer is reused and the bits are only ORed in, so those of the previous row
            // must go first.
            if (bitmap) std::fill(row.begin(), row.end(), uint8_t(0));
            for (int x = 0; x < picture.width; ++x) {
                const uint8_t v = sampleOf(c, x, y);
                if (bitmap) {
                    // A set bit means black, hence the test for dark samples; the leftmost pixel
                    // is the highest bit. x = 10 sets 0x20 in byte 1.
                    if (v < 128) row[size_t(x) / 8] |= uint8_t(0x80u >> (x % 8));
                } else if (sixteen) {
                    // Doubling the byte maps 0..255 exactly onto 0..65535: 0x80 becomes 0x8080.
                    row[2 * size_t(x)] = v;  // v * 257 big-endian
                    row[2 * size_t(x) + 1] = v;
                } else {
                    row[size_t(x)] = v;
                }
            }
            if (options.rle) {
                // Rows are packed one at a time, so no packet crosses a row end and each row has a
                // length for the table below.
                Bytes packed;
                packBits(row.data(), row.size(), packed);
                rows.push_back(std::move(packed));
            } else {
                rows.push_back(row);
            }
        }
    }
    // The lengths of all rows of all channels precede the data, which is why the rows were
    // collected first. They take two bytes in version 1 and four in version 2.
    if (options.rle)
        for (const Bytes& r : rows) options.version == 1 ? be16(out, uint32_t(r.size())) : be32(out, uint32_t(r.size()));
    for (const Bytes& r : rows) out.insert(out.end(), r.begin(), r.end());
    return out;
}

// Type 1 is colour-mapped, 2 true colour and 3 grey. The pixels are first put in file order as
// small byte strings, then written raw or in run-length packets.
Bytes writeTga(const Picture& picture, const TgaOptions& options) {
    const bool mapped = options.type == 1;
    Palette palette;
    if (mapped) palette = paletteOf(picture, 256);
    const int alphaBits = options.type == 2 ? (options.bits == 32 ? 8 : options.bits == 16 ? 1 : 0) : 0;
    Bytes out;
    // Must match the length of the text appended right after the 18-byte header, or a reader would
    // look for the colour map and pixels in the wrong place.
    out.push_back(3);  // id length
    out.push_back(mapped ? 1 : 0);
    // The run-length variants are numbered 8 higher: true colour 2 becomes 10.
    out.push_back(uint8_t(options.type + (options.rle ? 8 : 0)));
    le16(out, 0);
    le16(out, mapped ? uint32_t(palette.colors.size()) : 0);
    out.push_back(mapped ? 24 : 0);
    le16(out, 0);
    le16(out, 0);
    le16(out, uint32_t(picture.width));
    le16(out, uint32_t(picture.height));
    out.push_back(uint8_t(options.bits));
    // The low four bits count the alpha bits and the two flags give the pixel order. A 32-bit
    // top-down picture has 0x28.
    out.push_back(uint8_t(alphaBits | (options.topDown ? 0x20 : 0) | (options.rightToLeft ? 0x10 : 0)));
    append(out, "zt!");
    // Entries are blue, green, red without alpha. The palette is empty for unmapped types, so
    // nothing is written then.
    for (const auto& c : palette.colors) {
        out.push_back(c[2]);
        out.push_back(c[1]);
        out.push_back(c[0]);
    }

    std::vector<Bytes> values;
    for (int r = 0; r < picture.height; ++r) {
        // Rows run from the bottom up unless the top-down flag is set; the flags in the header and
        // the order here must agree.
        const int y = options.topDown ? r : picture.height - 1 - r;
        for (int c = 0; c < picture.width; ++c) {
            const int x = options.rightToLeft ? picture.width - 1 - c : c;
            const uint8_t* px = picture.pixel(x, y);
            Bytes v;
            if (mapped) {
                v.push_back(uint8_t(palette.index[size_t(y) * picture.width + x]));
            } else if (options.type == 3) {
                v.push_back(px[0]);
            } else if (options.bits == 16) {
                // One alpha bit, then five bits per colour, with the low three bits cut off. (200,
                // 40, 90, 255) gives 25, 5, 11 and so 0xE4AB, stored as AB E4.
                le16(v, (px[3] >= 128 ? 0x8000u : 0) | (uint32_t(px[0] >> 3) << 10) | (uint32_t(px[1] >> 3) << 5) |
                            uint32_t(px[2] >> 3));
            } else {
                v = {px[2], px[1], px[0]};
                if (options.bits == 32) v.push_back(px[3]);
            }
            values.push_back(std::move(v));
        }
    }
    if (!options.rle) {
        for (const Bytes& v : values) out.insert(out.end(), v.begin(), v.end());
        return out;
    }
    // Packets may run on into the next row.
    size_t i = 0;
    while (i < values.size()) {
        size_t run = 1;
        while (i + run < values.size() && run < 128 && values[i + run] == values[i]) ++run;
        // Unlike in packBits, two equal pixels make a repeat, because the unit is a pixel and not
        // a byte.
        if (run >= 2) {
            // The high bit marks a repeat and the low seven hold the count less one: 2 pixels give
            // 0x81, 128 give 0xFF.
            out.push_back(uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), values[i].begin(), values[i].end());
            i += run;
            continue;
        }
        // A raw packet goes on until two equal pixels follow, 128 are taken or the picture ends.
        // Its header is the count less one with the high bit clear.
        const size_t start = i;
        while (i < values.size() && i - start < 128 && !(i + 1 < values.size() && values[i] == values[i + 1])) ++i;
        if (i == start) ++i;
        out.push_back(uint8_t(i - start - 1));
        for (size_t k = start; k < i; ++k) out.insert(out.end(), values[k].begin(), values[k].end());
    }
    return out;
}

// Writes the header, then the planes of each row one after another, and for Palette256 a table at
// the end. The kind decides the bits per plane and the number of planes.
Bytes writePcx(const Picture& picture, PcxKind kind, bool rle) {
    int bits = 8, planes = 1;
    Palette palette;
    switch (kind) {
        case PcxKind::Palette256: palette = paletteOf(picture, 256); break;
        case PcxKind::Rgb24: planes = 3; break;
        case PcxKind::Rgba32: planes = 4; break;
        case PcxKind::Planar16:
            bits = 1;
            planes = 4;
            palette = paletteOf(picture, 16);
            break;
        case PcxKind::Mono: bits = 1; break;
    }
    // This is the length of one plane's row, rounded up to whole bytes and then to an even number:
    // a width of 17 at 1 bit takes 3 bytes, padded to 4.
    size_t bytesPerLine = (size_t(picture.width) * bits + 7) / 8;
    bytesPerLine += bytesPerLine % 2;
    Bytes out(128, 0);
    out[0] = 0x0A;
    out[1] = 5;
    out[2] = rle ? 1 : 0;
    out[3] = uint8_t(bits);
    // The header holds the last coordinates and not the size: a width of 300 is stored as 299,
    // bytes 2B 01.
    out[8] = uint8_t(picture.width - 1);
    out[9] = uint8_t((picture.width - 1) >> 8);
    out[10] = uint8_t(picture.height - 1);
    out[11] = uint8_t((picture.height - 1) >> 8);
    out[12] = out[14] = 72;
    if (kind == PcxKind::Planar16) {
        // Sixteen entries fill bytes 16 to 63 exactly, so the limit of 16 given to paletteOf also
        // keeps this loop out of the fields that follow.
        for (size_t i = 0; i < palette.colors.size(); ++i) {
            out[16 + 3 * i] = palette.colors[i][0];
            out[17 + 3 * i] = palette.colors[i][1];
            out[18 + 3 * i] = palette.colors[i][2];
        }
    }
    out[65] = uint8_t(planes);
    out[66] = uint8_t(bytesPerLine);
    out[67] = uint8_t(bytesPerLine >> 8);
    out[68] = 1;

    Bytes line(bytesPerLine * planes);
    for (int y = 0; y < picture.height; ++y) {
        // Clears the padding as well as the old bits, which the 1-bit kinds only OR in.
        std::fill(line.begin(), line.end(), 0);
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* px = picture.pixel(x, y);
            // Kinds without a palette leave index empty, so it must not be read for them.
            const int index = palette.index.empty() ? 0 : palette.index[size_t(y) * picture.width + x];
            switch (kind) {
                case PcxKind::Palette256: line[size_t(x)] = uint8_t(index); break;
                case PcxKind::Rgb24:
                case PcxKind::Rgba32:
                    for (int p = 0; p < planes; ++p) line[p * bytesPerLine + size_t(x)] = px[p];
                    break;
                case PcxKind::Planar16:
                    // Bit p of the colour index goes to plane p: index 5 sets the pixel's bit in
                    // planes 0 and 2.
                    for (int p = 0; p < 4; ++p)
                        if (index & (1 << p)) line[p * bytesPerLine + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
                    break;
                case PcxKind::Mono:
                    // Here a set bit means bright, the opposite of the PSD bitmap above.
                    if (px[0] >= 128) line[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
                    break;
            }
        }
        if (!rle) {
            out.insert(out.end(), line.begin(), line.end());
            continue;
        }
        // Runs are counted over the whole line, so one may pass from a plane into the next, but
        // none passes into the next row. A run is at most 63 long, as the count has six bits.
        size_t i = 0;
        while (i < line.size()) {
            size_t run = 1;
            while (i + run < line.size() && run < 63 && line[i + run] == line[i]) ++run;
            // A byte of 0xC0 or more needs a count even when it stands alone, since a reader would
            // take it for a count itself: a single C8 is written as C1 C8, a single 05 as it is.
            if (run > 1 || line[i] >= 0xC0) {
                out.push_back(uint8_t(0xC0 | run));
                out.push_back(line[i]);
            } else {
                out.push_back(line[i]);
            }
            i += run;
        }
    }
    if (kind == PcxKind::Palette256) {
        // The marker and the 768 palette bytes are not run-length coded. Readers look for them
        // from the end of the file, so nothing may follow.
        out.push_back(0x0C);
        for (size_t i = 0; i < 256; ++i) {
            const std::array<uint8_t, 4> c = i < palette.colors.size() ? palette.colors[i] : std::array<uint8_t, 4>{};
            out.push_back(c[0]);
            out.push_back(c[1]);
            out.push_back(c[2]);
        }
    }
    return out;
}

namespace {
// Output callback for giflib. UserData is the pointer handed to EGifOpen, and returning the full
// count reports success.
int gifWrite(GifFileType* gif, const GifByteType* data, int count) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}
}  // namespace

// Maps the pixels to indices first and hands them to giflib afterwards, so a picture with too many
// colours throws before an encoder exists. Alpha is either 0 or ignored: partly transparent pixels
// are written as opaque.
Bytes writeGif(const Picture& picture, const GifOptions& options) {
    // Colour table: the opaque colours, then one entry for transparency if needed.
    std::map<uint32_t, int> known;
    std::vector<GifColorType> colors;
    std::vector<GifPixelType> indices;
    int transparent = -1;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* px = picture.pixel(x, y);
            // All pixels with alpha 0 share one key outside the range of rgbKey, so they get one
            // entry whatever colour they hold, apart from opaque black.
            const uint32_t key = px[3] == 0 ? 0xFF000000u : rgbKey(px);
            auto it = known.find(key);
            if (it == known.end()) {
                it = known.emplace(key, int(colors.size())).first;
                colors.push_back(GifColorType{px[0], px[1], px[2]});
                // Entries are numbered by first appearance, so the transparent one can be anywhere
                // in the table and its number has to be remembered.
                if (px[3] == 0) transparent = it->second;
            }
            indices.push_back(GifPixelType(it->second));
        }
    }
    if (colors.size() > 256) throw std::runtime_error("too many colours for a GIF");
    // A GIF colour table has a power of two entries, at least 2: five colours are padded to 8.
    int mapSize = 2;
    while (mapSize < int(colors.size())) mapSize *= 2;
    colors.resize(size_t(mapSize), GifColorType{0, 0, 0});

    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &error);
    if (!gif) throw std::runtime_error("EGifOpen failed");
    // Transparency needs the GIF89a version. It is chosen before the screen descriptor, because
    // that call writes the signature.
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(mapSize, colors.data());
    // A screen size of 0 means the size of the picture.
    const int screenWidth = options.screenWidth ? options.screenWidth : picture.width;
    const int screenHeight = options.screenHeight ? options.screenHeight : picture.height;
    EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, map);
    // The graphic control block applies to the image after it, so it has to come before the image
    // descriptor.
    if (transparent >= 0) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.DelayTime = 0;
        control.TransparentColor = transparent;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    }
    // Without a local colour map the image uses the global one from the screen descriptor.
    EGifPutImageDesc(gif, options.left, options.top, picture.width, picture.height, options.interlaced, nullptr);
    std::vector<int> order;
    // giflib does not reorder rows, so the interlaced order is made here. Ten rows go out as 0 8,
    // 4, 2 6, 1 3 5 7 9.
    if (options.interlaced) {
        const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < picture.height; y += step[pass]) order.push_back(y);
    } else {
        for (int y = 0; y < picture.height; ++y) order.push_back(y);
    }
    for (int y : order) EGifPutLine(gif, indices.data() + size_t(y) * picture.width, picture.width);
    // Closing writes the trailer through gifWrite, so out is complete only after this call.
    EGifCloseFile(gif, &error);
    // giflib keeps a copy of its own of the map, so this one still has to be freed here.
    GifFreeMapObject(map);
    return out;
}

// Takes 8, 24 or 32 bits. The 32-bit kind has the longer header, since that one has a field for
// the alpha mask.
Bytes writeBmp(const Picture& picture, int bits, bool topDown) {
    Palette palette;
    if (bits == 8) palette = paletteOf(picture, 256);
    const uint32_t headerSize = bits == 32 ? 108 : 40;
    const uint32_t paletteBytes = uint32_t(palette.colors.size()) * 4;
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 15 bytes, stored as 16.
    const size_t stride = (size_t(picture.width) * bits + 31) / 32 * 4;
    // Where the pixels start. With 10 palette entries it is 14 + 40 + 40 = 94; it must follow any
    // change to what is written before the rows.
    const uint32_t offset = 14 + headerSize + paletteBytes;
    Bytes out;
    append(out, "BM");
    le32(out, uint32_t(offset + stride * picture.height));
    le32(out, 0);
    le32(out, offset);
    le32(out, headerSize);
    le32(out, uint32_t(picture.width));
    // A negative height tells the reader that the top row comes first.
    le32(out, uint32_t(topDown ? -picture.height : picture.height));
    le16(out, 1);
    le16(out, uint32_t(bits));
    // 3 announces channel masks, 0 plain uncompressed pixels.
    le32(out, bits == 32 ? 3 : 0);
    le32(out, uint32_t(stride * picture.height));
    le32(out, 2835);
    le32(out, 2835);
    le32(out, uint32_t(palette.colors.size()));
    le32(out, 0);
    if (bits == 32) {
        // Red, green, blue and alpha masks for little-endian pixels, matching the byte order blue,
        // green, red, alpha of the rows below.
        le32(out, 0x00FF0000);
        le32(out, 0x0000FF00);
        le32(out, 0x000000FF);
        le32(out, 0xFF000000);
        le32(out, 0x73524742);  // sRGB
        // Masks 16, colour space 4 and these 48 bytes add up to the 68 by which this header
        // exceeds the 40-byte one.
        out.insert(out.end(), 36 + 12, 0);  // end points, gamma
    }
    // Little-endian order puts the bytes down as blue, green, red, 0, so the palette's alpha is
    // not stored.
    for (const auto& c : palette.colors) le32(out, (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | c[2]);
    for (int r = 0; r < picture.height; ++r) {
        const int y = topDown ? r : picture.height - 1 - r;
        Bytes row(stride, 0);
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* px = picture.pixel(x, y);
            if (bits == 8) {
                row[size_t(x)] = uint8_t(palette.index[size_t(y) * picture.width + x]);
            } else {
                uint8_t* dst = row.data() + size_t(x) * (bits / 8);
                dst[0] = px[2];
                dst[1] = px[1];
                dst[2] = px[0];
                if (bits == 32) dst[3] = px[3];
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// The channels of levels are the stored field values, not 0..255: at most 31, or 63 for green in
// Rgb565. Nothing is scaled or masked, so a larger value would run into the neighbouring field.
Bytes writeBmp16(const Picture& levels, Bmp16Kind kind) {
    const bool bitFields = kind != Bmp16Kind::Rgb555;
    const uint32_t headerSize = kind == Bmp16Kind::Argb1555 ? 124 : 40;
    // The short header has no room for masks, so for Rgb565 they follow it and move the pixels on
    // by 12 bytes; the long header contains them.
    const uint32_t masksAfterHeader = kind == Bmp16Kind::Rgb565 ? 12 : 0;
    const size_t stride = (size_t(levels.width) * 16 + 31) / 32 * 4;
    const uint32_t offset = 14 + headerSize + masksAfterHeader;
    Bytes out;
    append(out, "BM");
    le32(out, uint32_t(offset + stride * levels.height));
    le32(out, 0);
    le32(out, offset);
    le32(out, headerSize);
    le32(out, uint32_t(levels.width));
    le32(out, uint32_t(levels.height));
    le16(out, 1);
    le16(out, 16);
    le32(out, bitFields ? 3 : 0);
    le32(out, uint32_t(stride * levels.height));
    le32(out, 2835);
    le32(out, 2835);
    le32(out, 0);
    le32(out, 0);
    if (kind == Bmp16Kind::Rgb565) {
        le32(out, 0xF800);
        le32(out, 0x07E0);
        le32(out, 0x001F);
    } else if (kind == Bmp16Kind::Argb1555) {
        le32(out, 0x7C00);
        le32(out, 0x03E0);
        le32(out, 0x001F);
        le32(out, 0x8000);
        le32(out, 0x73524742);  // sRGB
        // Masks 16, colour space 4 and these 64 bytes make the 84 that a 124-byte header has
        // beyond the first 40.
        out.insert(out.end(), 36 + 12 + 16, 0);  // end points, gamma, intent and profile
    }
    for (int r = 0; r < levels.height; ++r) {
        const int y = levels.height - 1 - r;
        Bytes row(stride, 0);
        for (int x = 0; x < levels.width; ++x) {
            const uint8_t* px = levels.pixel(x, y);
            uint32_t v = 0;
            // Levels (1, 2, 3) give 0x0800 + 0x0040 + 3 = 0x0843, stored as 43 08.
            if (kind == Bmp16Kind::Rgb565) v = (uint32_t(px[0]) << 11) | (uint32_t(px[1]) << 5) | px[2];
            else v = (uint32_t(px[0]) << 10) | (uint32_t(px[1]) << 5) | px[2];
            // Any alpha other than 0 sets the single alpha bit; in Rgb555 the top bit stays clear.
            if (kind == Bmp16Kind::Argb1555 && px[3]) v |= 0x8000;
            row[size_t(x) * 2] = uint8_t(v);
            row[size_t(x) * 2 + 1] = uint8_t(v >> 8);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

Bytes writeJpeg(const Picture& picture, const JpegOptions& options) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager must be in place before the compressor is created, as that call may
    // already report an error. The standard one ends the process on a fatal error, so no failure
    // comes back to the caller.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // With a null buffer and size 0 the library allocates the memory itself and enlarges it as
    // needed; the caller has to free it.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(picture.width);
    info.image_height = JDIMENSION(picture.height);
    info.input_components = options.grey ? 1 : 3;
    info.in_color_space = options.grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. Quality, arithmetic
    // coding and progression come afterwards, since this call would reset them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.quality, TRUE);
    info.arith_code = options.arithmetic ? TRUE : FALSE;
    if (options.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    Bytes row(size_t(picture.width) * 3);
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop and selects the
    // picture's row.
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* px = picture.pixel(x, y);
            if (options.grey) {
                row[size_t(x)] = px[0];
            } else {
                row[3 * size_t(x)] = px[0];
                row[3 * size_t(x) + 1] = px[1];
                row[3 * size_t(x) + 2] = px[2];
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Finishing writes out the remaining data and sets the final buffer and size, so the copy
    // below has to wait for it.
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    // Destroying the compressor does not release the output buffer.
    std::free(buffer);
    return out;
}

// qtFormat is a QImage::Format as a number and format is the name of the file type. Formats other
// than Indexed8 go through Qt's conversion; a failed save throws.
Bytes writeWithQt(const Picture& picture, const char* format, int qtFormat) {
    // This image refers to the picture's pixels without copying them, so picture must outlive its
    // use.
    const QImage source(picture.rgba.data(), picture.width, picture.height, qsizetype(picture.width) * 4,
                        QImage::Format_RGBA8888);
    QImage converted;
    if (qtFormat == QImage::Format_Indexed8) {
        // Qt's own conversion may dither; the colour table is made exactly here.
        const Palette palette = paletteOf(picture, 256);
        converted = QImage(picture.width, picture.height, QImage::Format_Indexed8);
        QList<QRgb> table;
        for (const auto& c : palette.colors) table.push_back(qRgba(c[0], c[1], c[2], c[3]));
        converted.setColorTable(table);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                converted.scanLine(y)[x] = uint8_t(palette.index[size_t(y) * picture.width + x]);
    } else {
        converted = source.convertToFormat(QImage::Format(qtFormat));
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!converted.save(&buffer, format)) throw std::runtime_error("Qt could not write the fixture");
    const QByteArray& data = buffer.data();
    return Bytes(data.begin(), data.end());
}

// Replaces what the file held. If it cannot be opened the stream is in a failed state, the write
// does nothing and the result is false.
bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// A file that cannot be opened gives an empty result, the same as an empty file.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The largest difference in any one channel, alpha included. rgba must hold at least as many bytes
// as expected, in tightly packed rows.
int maxDifference(const unsigned char* rgba, const Picture& expected) {
    int worst = 0;
    for (size_t i = 0; i < expected.rgba.size(); ++i) worst = std::max(worst, std::abs(int(rgba[i]) - int(expected.rgba[i])));
    return worst;
}

// The mean is taken over channel values, not pixels: one pixel off by 4 in a single channel gives
// 1.0. An empty picture gives 0 instead of dividing by zero.
double meanDifference(const unsigned char* rgba, const Picture& expected) {
    double sum = 0;
    for (size_t i = 0; i < expected.rgba.size(); ++i) sum += std::abs(int(rgba[i]) - int(expected.rgba[i]));
    return expected.rgba.empty() ? 0.0 : sum / double(expected.rgba.size());
}

// Decodes to RGBA, four bytes a pixel, with libpng's simplified interface. An empty result means
// that the file could not be opened or decoded.
std::vector<unsigned char> decodePng(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<unsigned char> pixels;
    if (png_image_begin_read_from_file(&image, path.c_str())) {
        // The format is set after the header is read and before the size is computed, because
        // PNG_IMAGE_SIZE depends on it.
        image.format = PNG_FORMAT_RGBA;
        pixels.resize(PNG_IMAGE_SIZE(image));
        // A row stride of 0 means tightly packed rows. Partly decoded pixels are thrown away, so a
        // failure cannot pass for a picture.
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
    }
    png_image_free(&image);
    width = int(image.width);
    height = int(image.height);
    return pixels;
}

}  // namespace ImageFixtures
