// make_map: writes a deterministic, map-like 24-bit BMP: the README's sample map (1000 × 800) and the
// benchmarks' pictures; and the README's scan of the sample map.
//
//   make_map OUT.bmp [WIDTH HEIGHT]        (default 12000 × 9000)
//   make_map --scan OUT.bmp
//
// The scan is the 1000 × 800 map as a paper sheet would show it, 139°40′ to 139°50′ E and 35°48′ to
// 35°40′ N at 100 pixels a minute: a graticule every minute, a frame, and the minutes printed in the margin,
// then scanned a little small (0.92), turned by 1.5° and padded white, as a scanner gives it.
//
// The picture looks like a printed map rather than noise, so that colour reduction and any compression a
// tool tries see realistic data: smooth relief tints over land and water with contour lines and a
// coastline, a coordinate grid, rivers and cased roads, labels made of small dark glyph blocks on white
// halos, flat white areas (the margin, blank patches, a legend box). The same size always gives the same
// bytes; a test pins the sample's, as the README's pictures and walk-through show it.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bmputil {
namespace {

struct Colour {
    std::uint8_t red, green, blue;
};

constexpr Colour kWhite{255, 255, 255};
constexpr Colour kInk{30, 30, 34};
constexpr Colour kGrid{90, 90, 100};
constexpr Colour kContour{150, 110, 70};
constexpr Colour kCoast{40, 80, 150};
constexpr Colour kRiver{70, 120, 210};
constexpr Colour kRoadCasing{70, 60, 55};
constexpr Colour kRoad{250, 190, 70};
constexpr float kSeaLevel = 0.42f;
constexpr int kContourBands = 20;

// splitmix64: small, fast and fully determined by its seed.
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    int range(int lo, int hi) {
        return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }

  private:
    std::uint64_t state_;
};

// The picture as the BMP file stores it: rows bottom-up, blue-green-red, padded to four bytes.
class Canvas {
  public:
    Canvas(int width, int height)
        : width_(width),
          height_(height),
          stride_((static_cast<std::size_t>(width) * 3 + 3) / 4 * 4),
          bytes_(stride_ * static_cast<std::size_t>(height)) {}

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t stride() const { return stride_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    // Row y counted from the top.
    std::uint8_t* row(int y) { return bytes_.data() + static_cast<std::size_t>(height_ - 1 - y) * stride_; }

    void fillRect(int left, int top, int right, int bottom, Colour c) {
        left = std::max(left, 0), top = std::max(top, 0);
        right = std::min(right, width_), bottom = std::min(bottom, height_);
        for (int y = top; y < bottom; ++y) {
            std::uint8_t* p = row(y) + static_cast<std::size_t>(left) * 3;
            for (int x = left; x < right; ++x, p += 3) p[0] = c.blue, p[1] = c.green, p[2] = c.red;
        }
    }
    void frameRect(int left, int top, int right, int bottom, int thickness, Colour c) {
        fillRect(left, top, right, top + thickness, c);
        fillRect(left, bottom - thickness, right, bottom, c);
        fillRect(left, top, left + thickness, bottom, c);
        fillRect(right - thickness, top, right, bottom, c);
    }

  private:
    int width_, height_;
    std::size_t stride_;
    std::vector<std::uint8_t> bytes_;
};

// ---- Relief -------------------------------------------------------------------------------------------

float latticeValue(int ix, int iy, std::uint64_t seed) {
    Rng rng(seed ^ (static_cast<std::uint64_t>(static_cast<std::uint32_t>(ix)) << 32) ^
            static_cast<std::uint32_t>(iy));
    return static_cast<float>(rng.uniform());
}

// Eases lattice interpolation so that cell borders leave no visible creases.
float smooth(float t) {
    return t * t * (3.0f - 2.0f * t);
}

// One octave of value noise along row y: lattice values every `cell` pixels, interpolated linearly, added
// with weight `amplitude` into `elevation`.
void addOctave(std::vector<float>& elevation, int y, int cell, float amplitude, std::uint64_t seed) {
    const int iy = y / cell;
    const float fy = smooth(static_cast<float>(y % cell) / static_cast<float>(cell));
    const int lattice = static_cast<int>(elevation.size()) / cell + 2;
    std::vector<float> column(static_cast<std::size_t>(lattice));
    for (int ix = 0; ix < lattice; ++ix) {
        const float top = latticeValue(ix, iy, seed), bottom = latticeValue(ix, iy + 1, seed);
        column[static_cast<std::size_t>(ix)] = amplitude * (top + (bottom - top) * fy);
    }
    const float step = 1.0f / static_cast<float>(cell);
    for (std::size_t x = 0; x < elevation.size(); ++x) {
        const std::size_t ix = x / static_cast<std::size_t>(cell);
        const float fx = smooth(static_cast<float>(x % static_cast<std::size_t>(cell)) * step);
        elevation[x] += column[ix] + (column[ix + 1] - column[ix]) * fx;
    }
}

// Hypsometric tints: deep to shallow water, sand, lowland green, upland ochre, mountain brown, snow.
std::vector<Colour> reliefTints(int count) {
    struct Stop {
        float at;
        Colour colour;
    };
    static const std::array<Stop, 10> stops{{{0.00f, {20, 50, 120}},
                                             {0.40f, {120, 170, 220}},
                                             {kSeaLevel, {170, 205, 235}},
                                             {0.43f, {230, 220, 170}},
                                             {0.46f, {150, 200, 120}},
                                             {0.60f, {200, 215, 140}},
                                             {0.72f, {210, 180, 120}},
                                             {0.85f, {160, 120, 90}},
                                             {0.95f, {235, 235, 235}},
                                             {1.00f, {250, 250, 250}}}};
    std::vector<Colour> tints(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const float e = static_cast<float>(i) / static_cast<float>(count - 1);
        std::size_t s = 1;
        while (s + 1 < stops.size() && stops[s].at < e) ++s;
        const Stop &a = stops[s - 1], &b = stops[s];
        const float t = std::clamp((e - a.at) / (b.at - a.at), 0.0f, 1.0f);
        auto mix = [t](std::uint8_t u, std::uint8_t v) {
            return static_cast<std::uint8_t>(std::lround(u + (v - u) * t));
        };
        tints[static_cast<std::size_t>(i)] = {mix(a.colour.red, b.colour.red),
                                              mix(a.colour.green, b.colour.green),
                                              mix(a.colour.blue, b.colour.blue)};
    }
    return tints;
}

int contourBand(float e) {
    return e < kSeaLevel ? -1 : static_cast<int>(e * kContourBands);
}

// Tints every pixel by elevation; a pixel whose contour band differs from its left or upper neighbour's
// becomes a contour line (or the coastline where one side is water).
void paintRelief(Canvas& canvas) {
    const std::vector<Colour> tints = reliefTints(1024);
    const int cell = std::max(std::max(canvas.width(), canvas.height()) / 12, 64);  // finer octaves: ÷4, ÷16
    std::vector<float> elevation(static_cast<std::size_t>(canvas.width()));
    std::vector<int> bands(elevation.size()), bandsAbove(elevation.size());
    for (int y = 0; y < canvas.height(); ++y) {
        std::fill(elevation.begin(), elevation.end(), 0.0f);
        addOctave(elevation, y, cell, 0.55f, 1);
        addOctave(elevation, y, cell / 4, 0.30f, 2);
        addOctave(elevation, y, std::max(cell / 16, 16), 0.15f, 3);
        std::uint8_t* p = canvas.row(y);
        for (std::size_t x = 0; x < elevation.size(); ++x, p += 3) {
            const float e = std::clamp(elevation[x], 0.0f, 1.0f);
            bands[x] = contourBand(e);
            const int left = x > 0 ? bands[x - 1] : bands[x], above = y > 0 ? bandsAbove[x] : bands[x];
            Colour c = tints[static_cast<std::size_t>(e * 1023.0f)];
            if (bands[x] != left || bands[x] != above)
                c = (bands[x] < 0 || left < 0 || above < 0) ? kCoast : kContour;
            p[0] = c.blue, p[1] = c.green, p[2] = c.red;
        }
        std::swap(bands, bandsAbove);
    }
}

// ---- Lines --------------------------------------------------------------------------------------------

void paintGrid(Canvas& canvas) {
    const int spacing = std::max(std::max(canvas.width(), canvas.height()) / 12, 16);
    for (int x = spacing; x < canvas.width(); x += spacing)
        canvas.fillRect(x, 0, x + 2, canvas.height(), kGrid);
    for (int y = spacing; y < canvas.height(); y += spacing)
        canvas.fillRect(0, y, canvas.width(), y + 2, kGrid);
}

// A meandering line from a random point of the left or top edge: the heading turns a little at every
// step, and a square brush of `width` pixels is stamped along the way.
void paintPath(Canvas& canvas, Rng& rng, int width, Colour colour) {
    const bool fromLeft = rng.next() % 2 == 0;
    double x = fromLeft ? 0 : rng.uniform() * canvas.width();
    double y = fromLeft ? rng.uniform() * canvas.height() : 0;
    double heading = (fromLeft ? 0.0 : 1.5708) + (rng.uniform() - 0.5);
    double turn = 0;
    const int maxSteps = 2 * (canvas.width() + canvas.height());
    for (int step = 0; step < maxSteps; ++step) {
        turn = 0.98 * turn + 0.002 * (rng.uniform() - 0.5);
        heading += turn;
        x += std::cos(heading), y += std::sin(heading);
        if (x < -width || y < -width || x > canvas.width() + width || y > canvas.height() + width) break;
        const int left = static_cast<int>(x) - width / 2, top = static_cast<int>(y) - width / 2;
        canvas.fillRect(left, top, left + width, top + width, colour);
    }
}

void paintRiversAndRoads(Canvas& canvas, Rng& rng) {
    const int scale = std::max(1, std::max(canvas.width(), canvas.height()) / 3000);
    for (int i = 0; i < 4; ++i) paintPath(canvas, rng, 3 + scale + i % 3, kRiver);
    for (int i = 0; i < 8; ++i) {
        Rng casing = rng;  // the road's inside follows its casing exactly
        paintPath(canvas, casing, 3 + 2 * scale, kRoadCasing);
        paintPath(canvas, rng, 1 + 2 * scale, kRoad);
    }
}

// ---- White areas and text -----------------------------------------------------------------------------

// One word of glyph blocks at (x, y); returns its width.
int paintWord(Canvas& canvas, Rng& rng, int x, int y, int glyphs) {
    int cursor = x;
    for (int g = 0; g < glyphs; ++g) {
        const int w = rng.range(4, 7), h = rng.range(7, 10);
        canvas.fillRect(cursor, y + 10 - h, cursor + w, y + 10, kInk);
        if (w >= 6) canvas.fillRect(cursor + w / 2, y + 12 - h, cursor + w / 2 + 1, y + 8, kWhite);
        cursor += w + 2;
    }
    return cursor - x;
}

// A label: one to three words on a white halo.
void paintLabel(Canvas& canvas, Rng& rng, int x, int y) {
    std::vector<int> words(static_cast<std::size_t>(rng.range(1, 3)));
    int width = 0;
    for (int& glyphs : words) glyphs = rng.range(2, 9), width += glyphs * 9 + 6;
    canvas.fillRect(x - 3, y - 3, x + width + 3, y + 13, kWhite);
    for (int glyphs : words) x += paintWord(canvas, rng, x, y, glyphs) + 6;
}

void paintLegend(Canvas& canvas, Rng& rng, int margin) {
    const int w = std::max(canvas.width() / 6, 60), h = std::max(canvas.height() / 8, 40);
    const int right = canvas.width() - 2 * margin, bottom = canvas.height() - 2 * margin;
    canvas.fillRect(right - w, bottom - h, right, bottom, kWhite);
    canvas.frameRect(right - w, bottom - h, right, bottom, 3, kInk);
    for (int y = bottom - h + 12; y + 20 < bottom; y += 22) {
        int x = right - w + 12;
        while (true) {
            const int glyphs = rng.range(2, 9);
            if (x + glyphs * 9 > right - 12) break;
            x += paintWord(canvas, rng, x, y, glyphs) + 8;
        }
    }
}

void paintWhiteAreas(Canvas& canvas, Rng& rng, int margin) {
    for (int i = 0; i < 6; ++i) {
        const int w = rng.range(canvas.width() / 16, canvas.width() / 8);
        const int h = rng.range(canvas.height() / 16, canvas.height() / 8);
        const int x = rng.range(0, canvas.width() - w), y = rng.range(0, canvas.height() - h);
        canvas.fillRect(x, y, x + w, y + h, kWhite);
        canvas.frameRect(x, y, x + w, y + h, 1, kInk);
    }
    canvas.frameRect(0, 0, canvas.width(), canvas.height(), margin, kWhite);
    canvas.frameRect(margin, margin, canvas.width() - margin, canvas.height() - margin, 2, kInk);
}

Canvas paintMap(int width, int height) {
    Canvas canvas(width, height);
    Rng rng(0x5EED'0A7B'C0DE'0001ull);
    const int margin = std::max(std::min(width, height) / 60, 4);
    paintRelief(canvas);
    paintGrid(canvas);
    paintRiversAndRoads(canvas, rng);
    const long long labels = static_cast<long long>(width) * height / 120000 + 4;
    for (long long i = 0; i < labels; ++i) paintLabel(canvas, rng, rng.range(0, width), rng.range(0, height));
    paintWhiteAreas(canvas, rng, margin);
    paintLegend(canvas, rng, margin);
    return canvas;
}

// ---- Scan ---------------------------------------------------------------------------------------------

constexpr Colour kGraticule{200, 0, 120};
constexpr int kPaperMargin = 100;  // around the map's frame, where the labels are printed
constexpr double kScanScale = 0.92, kScanDegrees = 1.5;
constexpr int kScanShiftX = 60, kScanShiftY = 30, kScanWidth = 1200, kScanHeight = 1020;

// 5 × 7 glyphs of the labels, a row a byte, the high bit of five on the left.
const std::array<std::uint8_t, 7>& glyph(char c) {
    static const std::array<std::uint8_t, 7> digits[10] = {
        {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},  {14, 17, 1, 2, 4, 8, 31},
        {31, 2, 4, 2, 1, 17, 14},     {2, 6, 10, 18, 31, 2, 2}, {31, 16, 30, 1, 1, 17, 14},
        {6, 8, 16, 30, 17, 17, 14},   {31, 1, 2, 4, 8, 8, 8},   {14, 17, 17, 14, 17, 17, 14},
        {14, 17, 17, 15, 1, 2, 12}};
    static const std::array<std::uint8_t, 7> degree{12, 18, 12, 0, 0, 0, 0}, minute{4, 4, 8, 0, 0, 0, 0},
        blank{};
    if (c >= '0' && c <= '9') return digits[c - '0'];
    return c == 'o' ? degree : c == '\'' ? minute : blank;
}

// `text` in glyphs `scale` pixels a dot, its top-left corner at (x, y); "o" is the degree sign. Returns its
// width.
int paintText(Canvas& canvas, const std::string& text, int x, int y, int scale) {
    for (std::size_t i = 0; i < text.size(); ++i)
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (glyph(text[i])[row] & (16 >> col)) {
                    const int left = x + static_cast<int>(i) * 6 * scale + col * scale;
                    canvas.fillRect(left, y + row * scale, left + scale, y + (row + 1) * scale, kInk);
                }
    return static_cast<int>(text.size()) * 6 * scale - scale;
}

// The sheet: the map inside a frame on white paper, a graticule line every minute (100 pixels) centred on
// the minute, the minutes printed outside the frame.
Canvas paintSheet() {
    Canvas map = paintMap(1000, 800);
    Canvas sheet(1000 + 2 * kPaperMargin, 800 + 2 * kPaperMargin);
    sheet.fillRect(0, 0, sheet.width(), sheet.height(), kWhite);
    for (int y = 0; y < 800; ++y)
        std::copy_n(map.row(y), 3000, sheet.row(y + kPaperMargin) + kPaperMargin * 3);
    const int m = kPaperMargin;
    for (int minute = 1; minute < 10; ++minute)
        sheet.fillRect(m + minute * 100 - 2, m, m + minute * 100 + 2, m + 800, kGraticule);
    for (int minute = 1; minute < 8; ++minute)
        sheet.fillRect(m, m + minute * 100 - 2, m + 1000, m + minute * 100 + 2, kGraticule);
    sheet.frameRect(m - 6, m - 6, m + 1006, m + 806, 6, kInk);
    for (int minute = 0; minute <= 10; ++minute) {  // longitudes above and below the frame
        const std::string label = minute == 0 ? "139o40'" : std::to_string(40 + minute) + "'";
        const int width = static_cast<int>(label.size()) * 12 - 2;
        paintText(sheet, label, m + minute * 100 - width / 2, m - 30, 2);
        paintText(sheet, label, m + minute * 100 - width / 2, m + 816, 2);
    }
    for (int minute = 0; minute <= 8; ++minute) {  // latitudes left and right of the frame
        const std::string label = minute == 0 ? "35o48'" : std::to_string(48 - minute) + "'";
        const int width = static_cast<int>(label.size()) * 12 - 2;
        paintText(sheet, label, m - 12 - width, m + minute * 100 - 7, 2);
        paintText(sheet, label, m + 1012, m + minute * 100 - 7, 2);
    }
    return sheet;
}

// The sheet scaled, turned and padded: each pixel of the scan takes the sheet's pixel under its centre.
Canvas paintScan() {
    Canvas sheet = paintSheet();
    Canvas scan(kScanWidth, kScanHeight);
    const double c = std::cos(kScanDegrees * M_PI / 180), s = std::sin(kScanDegrees * M_PI / 180);
    for (int y = 0; y < kScanHeight; ++y) {
        std::uint8_t* out = scan.row(y);
        for (int x = 0; x < kScanWidth; ++x, out += 3) {
            const double dx = x + 0.5 - kScanShiftX, dy = y + 0.5 - kScanShiftY;
            const double u = (c * dx + s * dy) / kScanScale, v = (-s * dx + c * dy) / kScanScale;
            if (u < 0 || v < 0 || u >= sheet.width() || v >= sheet.height()) {
                out[0] = out[1] = out[2] = 255;
                continue;
            }
            const std::uint8_t* in = sheet.row(static_cast<int>(v)) + static_cast<int>(u) * 3;
            std::copy_n(in, 3, out);
        }
    }
    return scan;
}

// ---- File ---------------------------------------------------------------------------------------------

void putLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> bmpHeader(const Canvas& canvas) {
    const auto imageSize = static_cast<std::uint32_t>(canvas.bytes().size());
    std::vector<std::uint8_t> h{'B', 'M'};
    putLe(h, 54 + imageSize, 4);  // bfSize
    putLe(h, 0, 4);               // bfReserved1, bfReserved2
    putLe(h, 54, 4);              // bfOffBits
    putLe(h, 40, 4);              // biSize
    putLe(h, static_cast<std::uint32_t>(canvas.width()), 4);
    putLe(h, static_cast<std::uint32_t>(canvas.height()), 4);  // positive: rows bottom-up
    putLe(h, 1, 2);                                            // biPlanes
    putLe(h, 24, 2);                                           // biBitCount
    putLe(h, 0, 4);                                            // biCompression: BI_RGB
    putLe(h, imageSize, 4);                                    // biSizeImage
    for (int field = 0; field < 4; ++field)
        putLe(h, 0, 4);  // pixels per metre (x, y), colours used, important
    return h;
}

bool writeBmp(const Canvas& canvas, const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const std::vector<std::uint8_t> header = bmpHeader(canvas);
    const bool ok =
        std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
        std::fwrite(canvas.bytes().data(), 1, canvas.bytes().size(), file) == canvas.bytes().size();
    return std::fclose(file) == 0 && ok;
}

int parseSize(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (*end == '\0' && value > 0 && value <= 40000) ? static_cast<int>(value) : 0;
}

}  // namespace
}  // namespace bmputil

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--scan") {
        if (bmputil::writeBmp(bmputil::paintScan(), argv[2])) return 0;
        std::perror(argv[2]);
        return 1;
    }
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: make_map OUT.bmp [WIDTH HEIGHT]\n       make_map --scan OUT.bmp\n");
        return 2;
    }
    const int width = argc == 4 ? bmputil::parseSize(argv[2]) : 12000;
    const int height = argc == 4 ? bmputil::parseSize(argv[3]) : 9000;
    if (width == 0 || height == 0 || static_cast<long long>(width) * 3 * height > 0xF0000000ll) {
        std::fprintf(stderr, "make_map: size must be 1..40000 pixels a side and under 4 GB\n");
        return 2;
    }
    if (!bmputil::writeBmp(bmputil::paintMap(width, height), argv[1])) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
