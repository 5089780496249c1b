#include "geo/GdalExtensions.h"
#include "geo/GdalSource.h"

#include <cpl_error.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "common/ExpectThrow.h"
#include "common/GdalFixtures.h"
#include "common/TempFolder.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

// Every row of the source, blue, green, red, without padding.
std::vector<std::uint8_t> readRows(TileSource& source, int rowsPerBand) {
    std::vector<std::uint8_t> bgr;
    for (int top = 0; top < source.height(); top += rowsPerBand) {
        const int count = std::min(rowsPerBand, source.height() - top);
        const SourceBand band = source.band(top, count);
        for (int y = top; y < top + count; ++y)
            bgr.insert(bgr.end(), band.row(y), band.row(y) + 3 * static_cast<std::ptrdiff_t>(source.width()));
    }
    return bgr;
}

std::vector<std::uint8_t> readPicture(const std::string& path) {
    const std::unique_ptr<TileSource> source = openGdalSource(path);
    return readRows(*source, source->height());
}

// A picture whose every pixel differs from its neighbours, for comparing band by band reads.
Raster gradient(int width, int height) {
    Raster raster = blankRaster(width, height, 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int band = 0; band < 3; ++band) raster.at(band, x, y) = (x * 7 + y * 13 + band * 50) % 256;
    return raster;
}

std::uint8_t overWhite(int value, int alpha) {
    return static_cast<std::uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

class GdalSourceTest : public testing::Test {
  protected:
    std::string at(const std::string& name) const { return (folder_.path() / name).string(); }
    TempFolder folder_;
};

struct KindCase {
    const char* name;  // the file name, whose extension picks nothing here but helps the reader of a failure
    const char* driver;
    std::vector<std::string> options;
    std::function<Raster()> picture;
    RasterSetup setup;
    std::vector<std::uint8_t> expected;  // blue, green, red rows
};

// One row of four pixels for the kinds that need more than the F.
std::vector<KindCase> kindCases() {
    const auto oneRow = [](int bands, GDALDataType type, std::vector<std::vector<double>> pixels) {
        return [=] {
            Raster raster = blankRaster(static_cast<int>(pixels.size()), 1, bands, type);
            for (int x = 0; x < raster.width; ++x)
                for (int band = 0; band < bands; ++band)
                    raster.at(band, x, 0) =
                        pixels[static_cast<std::size_t>(x)][static_cast<std::size_t>(band)];
            return raster;
        };
    };
    const auto palette = [](GDALDatasetH dataset) {
        GDALColorTableH table = GDALCreateColorTable(GPI_RGB);
        const GDALColorEntry entries[] = {{10, 20, 30, 255}, {200, 100, 50, 255}, {0, 0, 0, 0}};
        for (int i = 0; i < 3; ++i) GDALSetColorEntry(table, i, &entries[i]);
        GDALSetRasterColorTable(GDALGetRasterBand(dataset, 1), table);
        GDALDestroyColorTable(table);
    };
    const auto grey = [](int v) {
        return std::vector<std::uint8_t>{std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)};
    };
    const auto concat = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    return {
        {"f.png", "PNG", {}, theF, {}, theFAsBgr()},
        {"f.tif",
         "GTiff",
         {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16", "COMPRESS=DEFLATE"},
         theF,
         {},
         theFAsBgr()},
        {"f-planar.tif", "GTiff", {"INTERLEAVE=BAND"}, theF, {}, theFAsBgr()},
        {"f.webp", "WEBP", {"LOSSLESS=YES"}, theF, {}, theFAsBgr()},
        {"f.jp2", "JP2OpenJPEG", {"REVERSIBLE=YES", "QUALITY=100"}, theF, {}, theFAsBgr()},
        // Grey, and grey over white by its alpha.
        {"grey.png",
         "PNG",
         {},
         oneRow(1, GDT_Byte, {{0}, {1}, {128}, {255}}),
         {},
         concat({grey(0), grey(1), grey(128), grey(255)})},
        {"grey-alpha.png",
         "PNG",
         {},
         oneRow(2, GDT_Byte, {{0, 255}, {0, 0}, {100, 128}, {200, 1}}),
         {},
         concat({grey(0), grey(255), grey(overWhite(100, 128)), grey(overWhite(200, 1))})},
        {"rgba.png",
         "PNG",
         {},
         oneRow(4, GDT_Byte, {{255, 0, 0, 255}, {255, 0, 0, 0}, {10, 20, 30, 128}, {0, 0, 255, 255}}),
         {},
         {0, 0, 255, 255, 255, 255, overWhite(30, 128), overWhite(20, 128), overWhite(10, 128), 255, 0, 0}},
        // A last band that GDAL does not call alpha is left out, as the warp leaves it out.
        {"rgb-undefined.tif",
         "GTiff",
         {},
         oneRow(4, GDT_Byte, {{255, 0, 0, 0}, {10, 20, 30, 128}, {0, 0, 255, 7}, {1, 2, 3, 255}}),
         {},
         {0, 0, 255, 30, 20, 10, 255, 0, 0, 3, 2, 1}},
        {"grey-undefined.tif",
         "GTiff",
         {},
         oneRow(2, GDT_Byte, {{0, 0}, {1, 255}, {128, 3}, {255, 0}}),
         {},
         concat({grey(0), grey(1), grey(128), grey(255)})},
        // A colour table; a transparent entry is white where the file keeps its alpha (TIFF does not).
        {"palette.tif",
         "GTiff",
         {},
         oneRow(1, GDT_Byte, {{0}, {1}, {2}, {1}}),
         palette,
         {30, 20, 10, 50, 100, 200, 0, 0, 0, 50, 100, 200}},
        {"palette.png",
         "PNG",
         {},
         oneRow(1, GDT_Byte, {{0}, {1}, {2}, {1}}),
         palette,
         {30, 20, 10, 50, 100, 200, 255, 255, 255, 50, 100, 200}},
        {"palette.gif",
         "GIF",
         {},
         oneRow(1, GDT_Byte, {{1}, {0}, {0}, {1}}),
         palette,
         {50, 100, 200, 30, 20, 10, 30, 20, 10, 50, 100, 200}},
        // 16 bits scaled by the band's range: 1000 is black, 3000 white.
        {"grey16.tif",
         "GTiff",
         {},
         oneRow(1, GDT_UInt16, {{1000}, {2000}, {3000}, {1500}}),
         {},
         concat({grey(0), grey(128), grey(255), grey(64)})},
        // One range for all three colours, so that grey stays grey.
        {"rgb16.tif",
         "GTiff",
         {},
         oneRow(3, GDT_UInt16, {{0, 0, 0}, {4000, 2000, 0}, {4000, 4000, 4000}, {0, 0, 1000}}),
         {},
         {0, 0, 0, 0, 128, 255, 255, 255, 255, 64, 0, 0}},
    };
}

TEST_F(GdalSourceTest, ReadsEveryKindAsBlueGreenRed) {
    for (const KindCase& kind : kindCases()) {
        SCOPED_TRACE(kind.name);
        const std::string path = at(kind.name);
        writeRaster(path, kind.driver, kind.picture(), kind.options, kind.setup);
        EXPECT_EQ(readPicture(path), kind.expected);
        const Bitmap whole = loadGdalBitmap(path);
        std::vector<std::uint8_t> rows;
        for (int y = 0; y < whole.height(); ++y)
            rows.insert(rows.end(), whole.row(y), whole.row(y) + 3 * whole.width());
        EXPECT_EQ(rows, kind.expected);
    }
}

// Lossy, so only near: blocks of one colour keep it within a few steps.
TEST_F(GdalSourceTest, ReadsJpegNearItsColours) {
    Raster raster = blankRaster(32, 16, 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) raster.at(x < 16 ? 0 : 2, x, y) = 200;
    writeRaster(at("map.jpg"), "JPEG", raster, {"QUALITY=95"});
    const std::vector<std::uint8_t> bgr = readPicture(at("map.jpg"));
    ASSERT_EQ(bgr.size(), 32u * 16 * 3);
    const std::uint8_t red[3] = {0, 0, 200}, blue[3] = {200, 0, 0};
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{29, 13}}) {
        const std::uint8_t* expected = x < 16 ? red : blue;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(bgr[static_cast<std::size_t>((y * 32 + x) * 3 + c)], expected[c], 8) << x << "," << y;
    }
}

TEST_F(GdalSourceTest, BandsAreThePictureRowByRow) {
    for (const char* name : {"stripes.tif", "blocks.tif", "picture.png"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> options =
            std::string(name) == "blocks.tif"
                ? std::vector<std::string>{"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16"}
                : std::vector<std::string>{};
        writeRaster(at(name), std::string(name).ends_with("png") ? "PNG" : "GTiff", gradient(37, 23),
                    options);
        const std::vector<std::uint8_t> whole = readPicture(at(name));
        const std::unique_ptr<TileSource> source = openGdalSource(at(name));
        EXPECT_EQ(source->width(), 37);
        EXPECT_EQ(source->height(), 23);
        EXPECT_EQ(readRows(*source, 5), whole);
        EXPECT_EQ(source->band(7, 0).count, 0);
    }
}

TEST_F(GdalSourceTest, RefusesWhatIsNotAColourPicture) {
    writeRaster(at("five.tif"), "GTiff", blankRaster(4, 4, 5));
    EXPECT_THROW_MSG(openGdalSource(at("five.tif")), EPictureRead,
                     "ファイル " + at("five.tif") + " のバンド数 5 は多すぎます (4 まで)");
    const std::string cmy = at("cmy.tif");
    writeRaster(cmy, "GTiff", blankRaster(4, 4, 3), {"PHOTOMETRIC=MINISBLACK"});
    writeFile(cmy + ".aux.xml",
              "<PAMDataset>"
              "<PAMRasterBand band=\"1\"><ColorInterp>Cyan</ColorInterp></PAMRasterBand>"
              "<PAMRasterBand band=\"2\"><ColorInterp>Magenta</ColorInterp></PAMRasterBand>"
              "<PAMRasterBand band=\"3\"><ColorInterp>Yellow</ColorInterp></PAMRasterBand>"
              "</PAMDataset>");
    EXPECT_THROW_MSG(openGdalSource(cmy), EPictureRead,
                     "ファイル " + cmy + " の色は RGB として読み込めません");
}

// Files cut short or of another kind: the error names the file, whether GDAL notices at opening or while
// decoding.
TEST_F(GdalSourceTest, BrokenFilesGiveTheMessage) {
    writeRaster(at("good.png"), "PNG", gradient(64, 64));
    writeRaster(at("good.tif"), "GTiff", gradient(64, 64), {"COMPRESS=DEFLATE"});
    writeRaster(at("good.jpg"), "JPEG", gradient(64, 64));
    const auto cut = [](const std::string& bytes, double share) {
        return bytes.substr(0, static_cast<std::size_t>(static_cast<double>(bytes.size()) * share));
    };
    const std::pair<const char*, std::string> cases[] = {
        {"empty.png", ""},
        {"text.png", "this is not a picture at all\n"},
        {"bmp-inside.tif", "BM" + std::string(100, '\0')},
        {"short.png", cut(readFile(at("good.png")), 0.5)},
        {"header-only.png", cut(readFile(at("good.png")), 0.05)},
        {"short.tif", cut(readFile(at("good.tif")), 0.5)},
        {"short.jpg", cut(readFile(at("good.jpg")), 0.5)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        writeFile(at(name), bytes);
        try {
            readPicture(at(name));
            ADD_FAILURE() << "read without an error";
        } catch (const EPictureRead& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("ファイル " + at(name) + " ")) << e.what();
            EXPECT_TRUE(e.message(Language::English).find(at(name)) != std::string::npos);
        }
    }
}

// Formats decoded front to back: a file cut short is refused when it is opened, before any tile is made.
TEST_F(GdalSourceTest, FilesCutShortAreRefusedAtOpening) {
    const std::pair<const char*, const char*> kinds[] = {{"map.png", "PNG"},
                                                         {"map.jpg", "JPEG"},
                                                         {"map.gif", "GIF"},
                                                         {"map.tif", "GTiff"},
                                                         {"map.jp2", "JP2OpenJPEG"}};
    for (const auto& [name, driver] : kinds) {
        SCOPED_TRACE(name);
        const std::string whole = at(std::string("whole-") + name), cut = at(name);
        Raster picture = gradient(200, 150);
        if (std::string(driver) == "GIF") picture.bands = 1;  // the first band alone, as grey
        writeRaster(whole, driver, picture);
        EXPECT_NO_THROW(openGdalSource(whole));
        const std::string bytes = readFile(whole);
        writeFile(cut, bytes.substr(0, bytes.size() * 3 / 4));
        if (std::string(driver) == "GIF")  // GDAL reads a GIF file whole when it opens it, and says so itself
            EXPECT_THROW(openGdalSource(cut), EPictureRead);
        else
            EXPECT_THROW_MSG(openGdalSource(cut), EPictureRead, "ファイル " + cut + " は途中で切れています");
    }
}

// Where the last of the file's blocks ends, as GDAL reports it block by block.
std::uint64_t endOfBlocks(const std::string& path) {
    GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
    std::uint64_t end = 0;
    for (int b = 1; b <= GDALGetRasterCount(dataset); ++b) {
        GDALRasterBandH band = GDALGetRasterBand(dataset, b);
        int width = 0, height = 0;
        GDALGetBlockSize(band, &width, &height);
        for (int y = 0; y * height < GDALGetRasterYSize(dataset); ++y)
            for (int x = 0; x * width < GDALGetRasterXSize(dataset); ++x) {
                const std::string block = std::to_string(x) + "_" + std::to_string(y);
                const char* offset = GDALGetMetadataItem(band, ("BLOCK_OFFSET_" + block).c_str(), "TIFF");
                const char* size = GDALGetMetadataItem(band, ("BLOCK_SIZE_" + block).c_str(), "TIFF");
                end = std::max<std::uint64_t>(end, std::stoull(offset) + std::stoull(size));
            }
    }
    GDALClose(dataset);
    return end;
}

// TIFF files in either byte order, classic or BigTIFF, in strips or blocks, pixel or band after band: whole
// they open; one byte short of their last block they are refused before any row is read.
TEST_F(GdalSourceTest, TiffBlocksPastTheEndAreFoundAtOpening) {
    const std::vector<std::string> tiled{"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16"};
    const auto with = [&tiled](std::vector<std::string> more) {
        more.insert(more.end(), tiled.begin(), tiled.end());
        return more;
    };
    const std::pair<const char*, std::vector<std::string>> layouts[] = {
        {"strips", {}},
        {"blocks", tiled},
        {"big-endian", with({"ENDIANNESS=BIG"})},
        {"bigtiff", with({"BIGTIFF=YES"})},
        {"bigtiff-big-endian-strips", {"BIGTIFF=YES", "ENDIANNESS=BIG"}},
        {"band-after-band", with({"INTERLEAVE=BAND"})},
        {"deflate", with({"COMPRESS=DEFLATE"})},
    };
    for (const auto& [name, options] : layouts) {
        SCOPED_TRACE(name);
        const std::string whole = at(std::string(name) + ".tif"), cut = at(std::string(name) + "-cut.tif");
        writeRaster(whole, "GTiff", gradient(64, 48), options);
        EXPECT_EQ(readPicture(whole).size(), 64u * 48 * 3);
        const std::uint64_t end = endOfBlocks(whole);
        const std::string bytes = readFile(whole);
        ASSERT_LE(end, bytes.size());
        writeFile(cut, bytes.substr(0, static_cast<std::size_t>(end) - 1));
        EXPECT_THROW_MSG(openGdalSource(cut), EPictureRead, "ファイル " + cut + " は途中で切れています");
    }
}

// A 24 KB TIFF declaring 1 000 000 × 1 000 000 grey pixels in 64 × 64 blocks: GDAL opens it, as it reads
// the block arrays only when a block is wanted, though the arrays alone would need 977 MB. Checked block by
// block that took minutes; the arrays' own place gives the answer at once.
std::string hugeTiff(bool bigTiff, bool bigEndian) {
    std::string bytes;
    const auto put = [&bytes, bigEndian](std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) {
            const int shift = 8 * (bigEndian ? width - 1 - i : i);
            bytes.push_back(static_cast<char>(value >> shift & 0xFF));
        }
    };
    const int field = bigTiff ? 8 : 4;
    bytes = bigEndian ? "MM" : "II";
    put(bigTiff ? 43 : 42, 2);
    if (bigTiff) put(8, 2), put(0, 2);
    put(bigTiff ? 16 : 8, field);
    constexpr std::uint64_t kSide = 1000000, kBlocks = (kSide + 63) / 64 * ((kSide + 63) / 64);
    const std::array<std::array<std::uint64_t, 4>, 11> entries{{
        {256, 4, 1, kSide},
        {257, 4, 1, kSide},
        {258, 3, 1, 8},
        {259, 3, 1, 1},  // size, 8 bits
        {262, 3, 1, 1},
        {277, 3, 1, 1},
        {284, 3, 1, 1},
        {322, 3, 1, 64},
        {323, 3, 1, 64},  // grey, blocks
        {324, 4, kBlocks, 4096},
        {325, 4, kBlocks, 8192},  // the block arrays, far past the end
    }};
    put(entries.size(), bigTiff ? 8 : 2);
    for (const auto& [tag, type, count, value] : entries) {
        put(tag, 2), put(type, 2), put(count, field);
        const int width = type == 3 && count == 1 ? 2 : 4;  // a value smaller than its field comes first
        put(value, width), put(0, field - width);
    }
    put(0, field);  // no next directory
    bytes.resize(24 * 1024, '\0');
    return bytes;
}

TEST_F(GdalSourceTest, ATiffTooShortForItsBlockArraysIsRefusedAtOnce) {
    for (const bool bigTiff : {false, true})
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(bigTiff ? "BigTIFF" : "TIFF") + (bigEndian ? ", big-endian" : ""));
            const std::string path = at("huge.tif");
            writeFile(path, hugeTiff(bigTiff, bigEndian));
            const auto start = std::chrono::steady_clock::now();
            EXPECT_THROW_MSG(openGdalSource(path), EPictureRead,
                             "ファイル " + path + " は途中で切れています");
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        }
}

// Names and files that are not a regular local file of the kind the extension names: each is refused as a
// picture that cannot be read, and nothing it names or holds is opened (no VRT, no memory address, no
// device read without end, no pipe waited on).
TEST_F(GdalSourceTest, OpensOnlyRegularFilesOfTheKindTheirExtensionNames) {
    writeFile(at("secret.raw"), std::string(16, 'S'));
    writeFile(at("vrt.png"),
              "<VRTDataset rasterXSize=\"4\" rasterYSize=\"4\"><VRTRasterBand dataType=\"Byte\" band=\"1\" "
              "subClass=\"VRTRawRasterBand\"><SourceFilename relativeToVRT=\"1\">secret.raw</SourceFilename>"
              "</VRTRasterBand></VRTDataset>");
    writeRaster(at("real.tif"), "GTiff", gradient(8, 8));
    fs::copy_file(at("real.tif"), at("tiff.png"));
    fs::create_symlink("/dev/zero", at("zero.png"));
    ASSERT_EQ(::mkfifo(at("fifo.tif").c_str(), 0600), 0);
    fs::create_directory(at("folder.jpg"));
    const struct {
        std::string name;
        const char* reason;  // nullptr: GDAL's own
    } cases[] = {
        {at("vrt.png"), nullptr},
        {at("tiff.png"), nullptr},
        {at("zero.png"), "not a regular file"},
        {at("fifo.tif"), "not a regular file"},
        {at("folder.jpg"), "not a regular file"},
        {"MEM:::DATAPOINTER=0x1000,PIXELS=10,LINES=10,BANDS=3,DATATYPE=Byte", "No such file or directory"},
        {"/vsimem/picture.png", "not the name of a local file"},
        {"/vsicurl/http://127.0.0.1:9/picture.png", "not the name of a local file"},
        {"", "not the name of a local file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            openGdalSource(c.name);
            ADD_FAILURE() << "opened";
        } catch (const EPictureRead& e) {
            const std::string head = "ファイル " + c.name + " は画像として読み込めません (";
            EXPECT_EQ(std::string(e.what()).substr(0, head.size()), head) << e.what();
            if (c.reason != nullptr) {
                EXPECT_EQ(std::string(e.what()), head + c.reason + ")");
            }
        }
    }
}

// A decoder's warning about the data is a read error on every path: libjpeg's "Corrupt JPEG data" inside a
// JPEG-compressed TIFF (GDAL only warns and fills the rows with grey) as in a JPEG file.
TEST_F(GdalSourceTest, CorruptJpegDataIsAReadError) {
    for (const char* name : {"jpeg-in.tif", "plain.jpg"}) {
        SCOPED_TRACE(name);
        const bool tiff = std::string(name).ends_with(".tif");
        writeRaster(
            at(name), tiff ? "GTiff" : "JPEG", gradient(64, 64),
            tiff ? std::vector<std::string>{"COMPRESS=JPEG", "BLOCKYSIZE=64"} : std::vector<std::string>{});
        std::string bytes = readFile(at(name));
        std::size_t from = 0, size = bytes.size();
        if (tiff) {
            GDALDatasetH dataset = GDALOpen(at(name).c_str(), GA_ReadOnly);
            GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
            from = std::stoull(GDALGetMetadataItem(band, "BLOCK_OFFSET_0_0", "TIFF"));
            size = std::stoull(GDALGetMetadataItem(band, "BLOCK_SIZE_0_0", "TIFF"));
            GDALClose(dataset);
        }
        // An end-of-image marker in the middle of the coded rows: the rows after it are missing.
        bytes[from + size * 2 / 3] = '\xFF';
        bytes[from + size * 2 / 3 + 1] = '\xD9';
        writeFile(at(name), bytes);
        try {
            readPicture(at(name));
            ADD_FAILURE() << "read without an error";
        } catch (const EPictureRead& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("ファイル " + at(name) + " ")) << e.what();
        }
    }
}

// The CRC of a PNG chunk, over its type and data.
std::uint32_t pngCrc(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * (width - 1 - i)));
}

// A small file whose header declares a picture of gigabytes is refused when it is opened: no decoding of rows
// that are not there, no band of gigabytes.
TEST_F(GdalSourceTest, APictureDeclaringMoreThanItsFileHoldsIsRefusedAtOpening) {
    writeRaster(at("small.png"), "PNG", gradient(64, 64));
    writeRaster(at("small.jpg"), "JPEG", gradient(64, 64));
    std::string png = readFile(at("small.png"));
    putBigEndian(png, 16, 65535, 4);  // IHDR: width, then height
    putBigEndian(png, 20, 65535, 4);
    putBigEndian(png, 29, pngCrc(png.substr(12, 17)), 4);
    writeFile(at("huge.png"), png);
    std::string jpeg = readFile(at("small.jpg"));
    const std::size_t frame = jpeg.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    putBigEndian(jpeg, frame + 5, 65000, 2);  // after the marker, the length and the precision: height, width
    putBigEndian(jpeg, frame + 7, 65000, 2);  // (libjpeg takes at most 65500)
    writeFile(at("huge.jpg"), jpeg);
    const std::pair<const char*, const char*> cases[] = {{"huge.png", "65535 × 65535"},
                                                         {"huge.jpg", "65000 × 65000"}};
    for (const auto& [name, size] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW_MSG(openGdalSource(at(name)), EPictureRead,
                         "ファイル " + at(name) + " は " + size +
                             " 画素の画像とされていますが、ファイルにはそれだけの画素が入っていません");
    }
    EXPECT_NO_THROW(openGdalSource(at("small.png")));
    EXPECT_NO_THROW(openGdalSource(at("small.jpg")));
}

TEST_F(GdalSourceTest, PrintsNothingBehindTheProgramsBack) {
    writeFile(at("text.png"), "not a picture");
    fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const std::string captured = at("stderr.txt");
    const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, STDERR_FILENO);
    EXPECT_THROW(openGdalSource(at("text.png")), EPictureRead);
    fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(file);
    ::close(saved);
    EXPECT_EQ(readFile(captured), "");
}

// GDAL raises some messages where no call of ours waits for them (on a warp's worker threads, say): they are
// not printed either.
TEST_F(GdalSourceTest, MessagesOutsideAnyCallAreNotPrinted) {
    writeRaster(at("good.png"), "PNG", gradient(4, 4));
    (void)openGdalSource(at("good.png"));  // GDAL made ready as the program makes it ready
    fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const std::string captured = at("stderr.txt");
    const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, STDERR_FILENO);
    std::thread worker([] {
        CPLError(CE_Failure, CPLE_AppDefined, "a failure on a worker thread");
        CPLError(CE_Warning, CPLE_AppDefined, "a warning on a worker thread");
    });
    worker.join();
    fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(file);
    ::close(saved);
    EXPECT_EQ(readFile(captured), "");
}

// The window reads on a worker thread while another may fail: each thread sees its own errors only.
TEST_F(GdalSourceTest, ErrorsStayOnTheThreadThatMetThem) {
    writeRaster(at("good.png"), "PNG", gradient(40, 30));
    writeFile(at("bad.png"), "not a picture");
    const std::vector<std::uint8_t> expected = readPicture(at("good.png"));
    std::atomic<int> wrong{0};
    std::thread good([&] {
        for (int i = 0; i < 200; ++i)
            if (readPicture(at("good.png")) != expected) ++wrong;
    });
    std::thread bad([&] {
        for (int i = 0; i < 200; ++i) {
            try {
                openGdalSource(at("bad.png"));
                ++wrong;
            } catch (const EPictureRead& e) {
                if (std::string(e.what()).find("bad.png") == std::string::npos) ++wrong;
            }
        }
    });
    good.join();
    bad.join();
    EXPECT_EQ(wrong, 0);
}

TEST(GdalExtensions, AreTheMapPictureKinds) {
    for (const char* extension : {"png", "PNG", "jpg", "Jpeg", "tif", "TIFF", "gif", "webp", "jp2"})
        EXPECT_TRUE(isGdalExtension(extension)) << extension;
    for (const char* extension : {"bmp", "ico", "wmf", "emf", "", "pn", "pngx", "vrt", "map"})
        EXPECT_FALSE(isGdalExtension(extension)) << extension;
}

}  // namespace
}  // namespace bmputil
