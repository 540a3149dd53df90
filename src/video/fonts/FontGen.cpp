// Build-time converter: turns the host's bitmap console and X11 fonts into the
// six ROM_FONT resources of the emulator, picking each glyph by the Unicode
// character that the PC character code stands for. Writes one C++ source with
// the resource bytes, and with --preview a PNG of every font for inspection.
//
//   vemlo-fontgen OUT.cpp --supplement F.txt --vga8 F.psf.gz[,G.psf.gz...] --fixed4x6 F.pcf.gz
//   --fixed5x8 F.pcf.gz
//                 --fixed6x10 F.pcf.gz --fixed6x12 F.pcf.gz [--preview DIR]
#include "host/Cp437.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vemlo::CP437_TO_UNICODE;

struct Glyph {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // row major, 1 = ink
    bool At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && pixels[y * width + x];
    }
    void Set(int x, int y, bool on) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[y * width + x] = on;
    }
};

Glyph BlankGlyph(int w, int h) {
    return Glyph{w, h, std::vector<uint8_t>(size_t(w) * h)};
}

using UnicodeFont = std::map<char32_t, Glyph>;

std::vector<uint8_t> ReadGzip(const std::string& path) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) throw std::runtime_error("cannot open " + path);
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0)
        data.insert(data.end(), buf, buf + n);
    gzclose(f);
    if (n < 0) throw std::runtime_error("cannot read " + path);
    return data;
}

// --- console fonts (PSF version 1 with its Unicode table) -----------------
// Console fonts list look-alike characters behind a glyph's own one (a
// single-line corner standing in for a double one); only the first Unicode
// value of each glyph is taken, so every character gets its true shape or none.
UnicodeFont LoadPsf1(const std::string& path) {
    const std::vector<uint8_t> d = ReadGzip(path);
    if (d.size() < 4 || d[0] != 0x36 || d[1] != 0x04) throw std::runtime_error(path + ": not PSF1");
    const int count = (d[2] & 1) ? 512 : 256;
    const int height = d[3];
    if (!(d[2] & 2)) throw std::runtime_error(path + ": no Unicode table");
    size_t pos = 4 + size_t(count) * height;
    if (d.size() < pos) throw std::runtime_error(path + ": truncated");
    UnicodeFont font;
    for (int g = 0; g < count; ++g) {
        Glyph glyph = BlankGlyph(8, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 8; ++x)
                glyph.Set(x, y, (d[4 + g * height + y] >> (7 - x)) & 1);
        bool first = true;
        while (pos + 1 < d.size()) {
            const char32_t u = d[pos] | (d[pos + 1] << 8);
            pos += 2;
            if (u == 0xFFFF) break;
            if (first && u != 0xFFFE) font.emplace(u, glyph);
            first = false;
        }
    }
    return font;
}

// Several console fonts, comma separated; the first that has a character wins.
UnicodeFont LoadPsf1List(const std::string& paths) {
    UnicodeFont merged;
    size_t start = 0;
    while (start <= paths.size()) {
        const size_t comma = std::min(paths.find(',', start), paths.size());
        merged.merge(LoadPsf1(paths.substr(start, comma - start)));
        start = comma + 1;
    }
    return merged;
}

// --- X11 fonts (PCF) --------------------------------------------------------
class PcfReader {
  public:
    explicit PcfReader(const std::string& path) : path_(path), d_(ReadGzip(path)) {}

    UnicodeFont Load() {
        if (d_.size() < 8 || std::memcmp(d_.data(), "\1fcp", 4) != 0) Fail("not PCF");
        const uint32_t tables = Le32(4);
        for (uint32_t i = 0; i < tables; ++i) {
            const size_t at = 8 + i * 16;
            toc_[Le32(at)] = Le32(at + 12);
        }
        ReadAccelerators();
        ReadMetrics();
        ReadBitmaps();
        return ReadEncodings();
    }

  private:
    enum : uint32_t { ACCELERATORS = 2, METRICS = 4, BITMAPS = 8, ENCODINGS = 32 };
    struct Metric {
        int lsb, rsb, width, ascent, descent;
    };

    [[noreturn]] void Fail(const std::string& what) {
        throw std::runtime_error(path_ + ": " + what);
    }
    void Need(size_t at, size_t n) {
        if (at + n > d_.size()) Fail("truncated");
    }
    uint32_t Le32(size_t at) {
        Need(at, 4);
        return d_[at] | d_[at + 1] << 8 | d_[at + 2] << 16 | uint32_t(d_[at + 3]) << 24;
    }
    // Reads in the byte order named by the table's format word.
    uint32_t U32(size_t at) {
        Need(at, 4);
        return msb_ ? uint32_t(d_[at]) << 24 | d_[at + 1] << 16 | d_[at + 2] << 8 | d_[at + 3]
                    : Le32(at);
    }
    int16_t S16(size_t at) {
        Need(at, 2);
        return int16_t(msb_ ? d_[at] << 8 | d_[at + 1] : d_[at] | d_[at + 1] << 8);
    }
    size_t Table(uint32_t type) {
        auto it = toc_.find(type);
        if (it == toc_.end()) Fail("missing table " + std::to_string(type));
        format_ = Le32(it->second);
        msb_ = (format_ & 4) != 0;
        return it->second + 4;
    }

    void ReadAccelerators() {
        const size_t at = Table(ACCELERATORS);
        ascent_ = int(U32(at + 8));
        descent_ = int(U32(at + 12));
    }

    void ReadMetrics() {
        size_t at = Table(METRICS);
        if (format_ & 0x100) {
            const int n = S16(at);
            at += 2;
            Need(at, size_t(n) * 5);
            for (int i = 0; i < n; ++i, at += 5)
                metrics_.push_back({d_[at] - 0x80, d_[at + 1] - 0x80, d_[at + 2] - 0x80,
                                    d_[at + 3] - 0x80, d_[at + 4] - 0x80});
        } else {
            const uint32_t n = U32(at);
            at += 4;
            for (uint32_t i = 0; i < n; ++i, at += 12)
                metrics_.push_back({S16(at), S16(at + 2), S16(at + 4), S16(at + 6), S16(at + 8)});
        }
        for (const Metric& m : metrics_)
            cellWidth_ = std::max(cellWidth_, m.width);
    }

    void ReadBitmaps() {
        size_t at = Table(BITMAPS);
        const uint32_t n = U32(at);
        if (n != metrics_.size()) Fail("bitmap count");
        const int pad = 1 << (format_ & 3);
        const bool msbBit = (format_ & 8) != 0;
        const int unit = 1 << ((format_ >> 4) & 3);
        if (msb_ != msbBit && unit > 1) Fail("unsupported bit layout");
        const size_t data = at + 4 + n * 4 + 16;
        for (uint32_t g = 0; g < n; ++g) {
            const Metric& m = metrics_[g];
            const size_t start = data + U32(at + 4 + g * 4);
            const int w = m.rsb - m.lsb;
            const int rows = m.ascent + m.descent;
            const int stride = ((w + 7) / 8 + pad - 1) / pad * pad;
            Glyph glyph = BlankGlyph(cellWidth_, ascent_ + descent_);
            for (int y = 0; y < rows; ++y) {
                for (int x = 0; x < w; ++x) {
                    const size_t byte = start + size_t(y) * stride + x / 8;
                    Need(byte, 1);
                    const int bit = msbBit ? 7 - x % 8 : x % 8;
                    glyph.Set(m.lsb + x, ascent_ - m.ascent + y, (d_[byte] >> bit) & 1);
                }
            }
            glyphs_.push_back(std::move(glyph));
        }
    }

    UnicodeFont ReadEncodings() {
        const size_t at = Table(ENCODINGS);
        const int min2 = S16(at), max2 = S16(at + 2), min1 = S16(at + 4), max1 = S16(at + 6);
        UnicodeFont font;
        size_t idx = at + 10;
        for (int b1 = min1; b1 <= max1; ++b1) {
            for (int b2 = min2; b2 <= max2; ++b2, idx += 2) {
                const uint16_t g = uint16_t(S16(idx));
                if (g != 0xFFFF && g < glyphs_.size())
                    font.emplace(char32_t(b1 << 8 | b2), glyphs_[g]);
            }
        }
        return font;
    }

    std::string path_;
    std::vector<uint8_t> d_;
    std::map<uint32_t, size_t> toc_;
    uint32_t format_ = 0;
    bool msb_ = false;
    int ascent_ = 0, descent_ = 0, cellWidth_ = 0;
    std::vector<Metric> metrics_;
    std::vector<Glyph> glyphs_;
};

// --- fitting source glyphs into the cells of the resources ------------------
bool IsJoiningGraphic(int code) {
    return code >= 0xB0 && code <= 0xDF;
}

// Places a source glyph at (ox, oy) in a w x h cell, optionally doubling every
// column. Box drawing and block characters have their edge columns and rows
// carried out to the cell edges so that neighbouring cells join up.
Glyph Fit(const Glyph& src, int w, int h, int ox, int oy, bool doubleWidth, int code) {
    Glyph out = BlankGlyph(w, h);
    const int sx = doubleWidth ? 2 : 1;
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
            if (src.At(x, y))
                for (int k = 0; k < sx; ++k)
                    out.Set(ox + x * sx + k, oy + y, true);
    if (IsJoiningGraphic(code)) {
        const int left = ox, right = ox + src.width * sx - 1, top = oy,
                  bottom = oy + src.height - 1;
        for (int y = 0; y < h; ++y) {
            const int cy = std::clamp(y, top, bottom);
            for (int x = 0; x < w; ++x) {
                const int cx = std::clamp(x, left, right);
                if (x != cx || y != cy) out.Set(x, y, out.At(cx, cy));
            }
        }
    }
    return out;
}

// Nearest-neighbour reduction of an 8x8 glyph, for the few characters a narrow
// source font lacks.
Glyph Shrink(const Glyph& src, int w, int h) {
    Glyph out = BlankGlyph(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int x0 = x * src.width / w, x1 = std::max(x0 + 1, (x + 1) * src.width / w);
            const int y0 = y * src.height / h, y1 = std::max(y0 + 1, (y + 1) * src.height / h);
            int ink = 0, all = 0;
            for (int yy = y0; yy < y1; ++yy)
                for (int xx = x0; xx < x1; ++xx, ++all)
                    ink += src.At(xx, yy);
            out.Set(x, y, ink * 2 >= all && ink > 0);
        }
    return out;
}

// Hand-drawn glyphs by cell size ("8x8") and character code.
using Supplement = std::map<std::pair<std::string, int>, Glyph>;

Supplement LoadSupplement(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    Supplement sup;
    std::string line;
    Glyph* current = nullptr;
    int row = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == ';') continue;
        if (line.rfind("glyph ", 0) == 0) {
            char size[16];
            int w, h;
            unsigned code;
            if (std::sscanf(line.c_str(), "glyph %15s %x", size, &code) != 2 ||
                std::sscanf(size, "%dx%d", &w, &h) != 2 || code > 255)
                throw std::runtime_error(path + ": bad line: " + line);
            current = &(sup[{size, int(code)}] = BlankGlyph(w, h));
            row = 0;
        } else if (current && row < current->height) {
            if (int(line.size()) != current->width)
                throw std::runtime_error(path + ": row of wrong width: " + line);
            for (int x = 0; x < current->width; ++x)
                current->Set(x, row, line[x] == '#');
            ++row;
        }
    }
    return sup;
}

struct CellFont {
    std::string name;
    int width, height;
    std::vector<Glyph> glyphs; // 256
};

// How one resource is made from a source font.
struct Recipe {
    int width, height; // cell
    int ox, oy;        // where the source cell goes
    bool doubleWidth;
};

CellFont BuildCellFont(const std::string& name, const UnicodeFont& source, const Recipe& r,
                       const Supplement& supplement, const std::vector<Glyph>* fallback8x8) {
    CellFont font{name, r.width, r.height, {}};
    std::string missing;
    for (int code = 0; code < 256; ++code) {
        const char32_t u = CP437_TO_UNICODE[code];
        auto it = source.find(u);
        auto drawn = supplement.find({name, code});
        if (code == 0 || code == 0xFF || u == 0x20) {
            font.glyphs.push_back(BlankGlyph(r.width, r.height));
        } else if (drawn != supplement.end()) {
            font.glyphs.push_back(Fit(drawn->second, r.width, r.height, 0, 0, false, code));
        } else if (it != source.end()) {
            font.glyphs.push_back(
                Fit(it->second, r.width, r.height, r.ox, r.oy, r.doubleWidth, code));
        } else if (fallback8x8) {
            const int sw = r.width - r.ox, sh = r.height - r.oy;
            font.glyphs.push_back(Fit(Shrink((*fallback8x8)[code], sw, sh), r.width, r.height, r.ox,
                                      r.oy, false, code));
            char buf[8];
            std::snprintf(buf, sizeof buf, " %02X", code);
            missing += buf;
        } else {
            throw std::runtime_error(name + ": no glyph for code " + std::to_string(code));
        }
    }
    if (!missing.empty())
        std::fprintf(stderr, "vemlo-fontgen: %s reduced from 8x8 for%s\n", name.c_str(),
                     missing.c_str());
    return font;
}

// One byte per row, bit 7 leftmost.
std::vector<uint8_t> PackRows8(const CellFont& f) {
    std::vector<uint8_t> out;
    for (const Glyph& g : f.glyphs)
        for (int y = 0; y < 8; ++y) {
            uint8_t b = 0;
            for (int x = 0; x < 8; ++x)
                b |= uint8_t(g.At(x, y) << (7 - x));
            out.push_back(b);
        }
    return out;
}

// A 10-byte header (a tag the program does not read), then per glyph its
// width, height and rows (one or two bytes each).
std::vector<uint8_t> PackRecords(const CellFont& f) {
    std::vector<uint8_t> out = {'V', 'E', 'M', 'L', 'O', 'F', 'O', 'N', 'T', 0};
    const int bytesPerRow = f.width > 8 ? 2 : 1;
    for (const Glyph& g : f.glyphs) {
        out.push_back(uint8_t(f.width));
        out.push_back(0);
        out.push_back(uint8_t(f.height));
        out.push_back(0);
        for (int y = 0; y < f.height; ++y)
            for (int b = 0; b < bytesPerRow; ++b) {
                uint8_t v = 0;
                for (int x = 0; x < 8; ++x)
                    v |= uint8_t(g.At(b * 8 + x, y) << (7 - x));
                out.push_back(v);
            }
    }
    return out;
}

void WritePreview(const std::string& path, const CellFont& f) {
    const int gap = 1, scale = std::max(3, 900 / (16 * (f.width + gap)));
    const int w = 16 * (f.width + gap) * scale, h = 16 * (f.height + gap) * scale;
    std::vector<uint8_t> img(size_t(w) * h, 200);
    for (int c = 0; c < 256; ++c)
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx) {
                        const int px = ((c % 16) * (f.width + gap) + x) * scale + sx;
                        const int py = ((c / 16) * (f.height + gap) + y) * scale + sy;
                        img[size_t(py) * w + px] = f.glyphs[c].At(x, y) ? 0 : 255;
                    }
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, fp);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y)
        png_write_row(png, &img[size_t(y) * w]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(fp);
}

void WriteSource(const std::string& path,
                 const std::vector<std::pair<int, std::vector<uint8_t>>>& resources) {
    std::ofstream out(path);
    out << "// Generated by vemlo-fontgen from the host's bitmap fonts; do not edit.\n"
           "#include \"FontResources.h\"\n\nnamespace vemlo {\nnamespace {\n";
    for (const auto& [id, bytes] : resources) {
        out << "const uint8_t FONT_" << id << "[" << bytes.size() << "] = {";
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i % 16 == 0) out << "\n   ";
            out << " " << int(bytes[i]) << ",";
        }
        out << "\n};\n";
    }
    out << "}  // namespace\n\nconst std::array<FontResource, " << resources.size()
        << "> ROM_FONT_RESOURCES = {{\n";
    for (const auto& [id, bytes] : resources)
        out << "    {" << id << ", FONT_" << id << ", " << bytes.size() << "},\n";
    out << "}};\n\n}  // namespace vemlo\n";
    if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace

int main(int argc, char** argv) {
    try {
        std::map<std::string, std::string> opt;
        if (argc < 2) throw std::runtime_error("usage: vemlo-fontgen OUT.cpp --NAME FILE ...");
        for (int i = 2; i + 1 < argc; i += 2)
            opt[argv[i]] = argv[i + 1];
        auto need = [&](const char* key) {
            if (!opt.count(key)) throw std::runtime_error(std::string("missing ") + key);
            return opt[key];
        };
        const Supplement sup = LoadSupplement(need("--supplement"));
        const CellFont f8 =
            BuildCellFont("8x8", LoadPsf1List(need("--vga8")), {8, 8, 0, 0, false}, sup, nullptr);
        const auto* shrinkFrom = &f8.glyphs;
        const CellFont f6 = BuildCellFont("6x8", PcfReader(need("--fixed5x8")).Load(),
                                          {6, 8, 0, 0, false}, sup, shrinkFrom);
        const CellFont f4 = BuildCellFont("4x8", PcfReader(need("--fixed4x6")).Load(),
                                          {4, 8, 0, 1, false}, sup, shrinkFrom);
        const CellFont f10 = BuildCellFont("10x11", PcfReader(need("--fixed6x10")).Load(),
                                           {10, 11, 2, 0, false}, sup, shrinkFrom);
        const CellFont f16 = BuildCellFont("16x12", PcfReader(need("--fixed6x12")).Load(),
                                           {16, 12, 2, 0, true}, sup, shrinkFrom);
        WriteSource(argv[1], {{226, PackRows8(f4)},
                              {206, PackRows8(f6)},
                              {207, PackRows8(f8)},
                              {203, PackRecords(f8)},
                              {204, PackRecords(f10)},
                              {205, PackRecords(f16)}});
        if (opt.count("--preview"))
            for (const CellFont* f : {&f4, &f6, &f8, &f10, &f16})
                WritePreview(opt["--preview"] + "/font-" + f->name + ".png", *f);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vemlo-fontgen: %s\n", e.what());
        return 1;
    }
}
