/*
 * Tests that reading a BMP from its file band by band (through openTileSource and
 * loadPictureInBands) gives the same pixels, tile files and errors as loading the picture whole
 * with loadPicture. sourceFile and layout build BMP files in many layouts with bytes that vary by
 * row and column, outcome and expected turn a call's result into a "type: message" string so
 * errors compare by class and text, and filesIn reads a folder into a sorted map so two cutPicture
 * runs into separate temp folders compare byte for byte. Further tests block a tile's name, throw
 * from progress, or shrink the source file during a run, and check which tiles survive and that
 * mapinfo.dat is left alone.
 */
#include "picture/BmpFileSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/BmpFixtures.h"
#include "common/CutPicture.h"
#include "common/TempFolder.h"
#include "mapgen/TileGrid.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;
using test::bmpBytes;
using test::BmpFixture;

// writeFile takes a string, so the bytes are reinterpreted as chars; the length comes from the
// vector, so zero bytes inside the file are kept.
void writeBytes(const fs::path& path, const std::vector<std::byte>& bytes) {
    writeFile(path, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// What a call ends with: "no error", or the dynamic type and the message of the error it raised.
std::string outcome(const std::function<void()>& call) {
    // Only errors derived from Exception become text; any other exception escapes and fails the
    // test, so a mismatch can't hide as an equal string.
    try {
        call();
        return "no error";
    } catch (const Exception& e) {
        // Putting the type name before the message makes two errors with the same message but
        // different classes compare unequal.
        return std::string(typeid(e).name()) + ": " + e.what();
    }
}

// Built exactly like outcome's text, so a comparison passes only when both the class and the
// message match; type names are implementation-defined, but both sides come from the same typeid.
std::string expected(const std::type_info& type, const std::string& message) {
    return std::string(type.name()) + ": " + message;
}

// The corner coordinates are fixed, so between two runs compared with each other only the grid and
// depth texts differ.
GenerationRequest requestFor(const std::string& cols, const std::string& rows, const std::string& depth) {
    GenerationRequest request;
    request.fileName = "source.bmp";
    request.colText = cols, request.rowText = rows, request.depthText = depth;
    request.latTop = "36", request.lonLeft = "139", request.latBottom = "35", request.lonRight = "140";
    return request;
}

// A BMP file of `width` × `height` pixels in the layout `f` describes (depth, compression, masks, row
// order), its stored bytes varying with row and column so that a row or column out of place shows.
std::vector<std::byte> sourceFile(BmpFixture f, int width, int height) {
    // Only the sign of the incoming height is kept: layout stores -1 for top-down, so a top-down
    // layout with height 7 becomes -7.
    f.width = width;
    f.height = f.height < 0 ? -height : height;
    // Indexed depths get a full table of 2^bits entries of 4 bytes each; the values wrap through
    // uint8_t, e.g. entry 3 is 111, 47, 177, 0.
    if (f.bits <= 8) {
        f.table.clear();
        for (unsigned i = 0; i < (1u << f.bits); ++i)
            f.table.insert(f.table.end(),
                           {static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 101),
                            static_cast<std::uint8_t>(i == 1 ? 255 : i * 59), 0});
        // Bytes 4 to 6 are entry 1's colour bytes and the third is already 255 from the loop, so
        // entry 1 becomes 255, 255, 255.
        f.table[4] = f.table[5] = 255;  // index 1 is white, which 1-bit tiles keep
    }
    f.pixels.clear();
    // Each pair is a count and an index byte; for width 10 a row is (9, 7y), (1, 27 + 7y), then 0,
    // 0; the final 0, 1 ends the bitmap, and no stride padding applies, hence the early return.
    if (f.compression == 1) {  // RLE8: runs of 9 pixels, the last of each row shorter, then end of line
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; x += 9)
                f.pixels.insert(f.pixels.end(), {static_cast<std::uint8_t>(std::min(9, width - x)),
                                                 static_cast<std::uint8_t>(x * 3 + y * 7)});
            f.pixels.insert(f.pixels.end(), {0, 0});
        }
        f.pixels.insert(f.pixels.end(), {0, 1});
        return bmpBytes(f);
    }
    // Every stride byte is filled, padding included; the xor term mixes column and row, e.g. i =
    // 1, y = 2 gives 31 + 34 + 15 = 80, so a swapped row or shifted column changes the bytes
    // compared.
    const std::size_t stride = rowStride(width, static_cast<int>(f.bits));
    for (int y = 0; y < height; ++y)
        for (std::size_t i = 0; i < stride; ++i)
            f.pixels.push_back(
                static_cast<std::uint8_t>(i * 31 + y * 17u + (i ^ static_cast<std::size_t>(y)) * 5));
    return bmpBytes(f);
}

// The height of ±1 only records row order for sourceFile; masks are written only when compression
// is 3, the bit-field layout.
BmpFixture layout(unsigned bits, bool topDown, std::uint32_t compression = 0,
                  std::array<std::uint32_t, 3> masks = {0, 0, 0}) {
    BmpFixture f;
    f.bits = bits;
    f.height = topDown ? -1 : 1;
    f.compression = compression;
    f.masks[0] = masks[0], f.masks[1] = masks[1], f.masks[2] = masks[2];
    f.writeMasks = compression == 3;
    return f;
}

// Every file of `folder`, by name.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
    // A std::map keeps names sorted, so == on two maps also catches a file present in only one
    // folder.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = readFile(entry.path());
    return files;
}

// "none" tells an absent tile from an empty one; stride × height covers the padded rows too.
std::string pixelsOf(const std::optional<Bitmap>& tile) {
    if (!tile) return "none";
    return std::string(reinterpret_cast<const char*>(tile->data()), tile->stride() * tile->height());
}

// Each layout and grid is read three ways, and both the loaded pictures and the tile files at
// every depth from 1 to 24 bits must match the whole-picture result byte for byte.
TEST(BmpFileSource, WritesTheSameFilesAsThePictureLoadedWhole) {
    // readBandWise says whether openTileSource is expected to return a BmpFileSource; only the
    // run-length case expects another source and skips the progress checks.
    const struct {
        const char* name;
        BmpFixture layout;
        bool readBandWise;
    } cases[] = {
        {"24 bits, bottom-up", layout(24, false), true},
        {"24 bits, top-down", layout(24, true), true},
        {"32 bits", layout(32, false), true},
        {"32-bit fields 10-10-10, top-down", layout(32, true, 3, {0x3FF00000, 0x000FFC00, 0x000003FF}), true},
        {"16 bits 5-5-5", layout(16, false), true},
        {"16-bit fields 5-6-5, top-down", layout(16, true, 3, {0xF800, 0x07E0, 0x001F}), true},
        {"8 bits", layout(8, false), true},
        {"8 bits, top-down", layout(8, true), true},
        {"4 bits", layout(4, false), true},
        {"1 bit, top-down", layout(1, true), true},
        {"run-length 8 bits", layout(8, false, 1), false},
    };
    // Tiles large enough for two threads, the right column 2 pixels and the bottom row 1 pixel past the
    // picture; and tiles of 2 × 1 whose last two columns and last three rows lie wholly outside it.
    const struct {
        int width, height;
        const char *cols, *rows;
    } grids[] = {{1000, 401, "3", "2"}, {10, 7, "7", "10"}};
    for (const auto& c : cases) {
        for (const auto& grid : grids) {
            // A fresh folder per case, so files of an earlier case can't pass for this one's
            // output.
            TempFolder folder;
            const fs::path source = folder.path() / "source.bmp";
            writeBytes(source, sourceFile(c.layout, grid.width, grid.height));
            const std::unique_ptr<TileSource> fromFile = openTileSource(source.string());
            // The dynamic_cast shows which kind of source openTileSource chose for this file.
            EXPECT_EQ(dynamic_cast<BmpFileSource*>(fromFile.get()) != nullptr, c.readBandWise) << c.name;
            const Picture whole = loadPicture(source.string());
            std::vector<int> reported;
            // The callback gets rows done and rows in total; the total must equal the picture
            // height, and each done value is kept for the order check below.
            const Picture banded = loadPictureInBands(source.string(), [&](int done, int count) {
                EXPECT_EQ(count, grid.height);
                reported.push_back(done);
            });
            EXPECT_EQ(banded.kind(), PictureKind::Bitmap);
            EXPECT_EQ(banded.width(), whole.width());
            EXPECT_EQ(banded.height(), whole.height());
            EXPECT_TRUE(pixelsOf(banded.bitmap()) == pixelsOf(whole.bitmap())) << c.name;
            // Band-wise layouts must report at least once, never go backwards, and end at the full
            // height.
            if (c.readBandWise) {
                ASSERT_FALSE(reported.empty()) << c.name;
                EXPECT_TRUE(std::ranges::is_sorted(reported)) << c.name;
                EXPECT_EQ(reported.back(), grid.height) << c.name;
            }
            for (const char* depth : {"1", "4", "8", "16", "24"}) {
                SCOPED_TRACE(testing::Message() << c.name << ", " << grid.cols << " x " << grid.rows << ", "
                                                << depth << " bits");
                const GenerationRequest request = requestFor(grid.cols, grid.rows, depth);
                // Separate output folders let the whole-picture run and the file-based run be
                // compared by name and content.
                TempFolder wholeRun, fileRun;
                const auto wholeTile = cutPicture(request, whole, wholeRun.path());
                const auto fileTile = cutPicture(request, *fromFile, fileRun.path());
                const auto wholeFiles = filesIn(wholeRun.path()), fileFiles = filesIn(fileRun.path());
                // ASSERT ends the test on a count mismatch, since at() below would throw for a
                // name missing from fileFiles.
                ASSERT_EQ(fileFiles.size(), wholeFiles.size());
                for (const auto& [name, bytes] : wholeFiles) EXPECT_TRUE(fileFiles.at(name) == bytes) << name;
                EXPECT_TRUE(pixelsOf(fileTile) == pixelsOf(wholeTile));
            }
        }
    }
}

// Every case is opened three ways and all must end alike; files that load are then cut, and the
// run from the picture and the run from the tile source must fail or succeed alike too.
TEST(BmpFileSource, RefusesWhatLoadPictureRefusesWithTheSameError) {
    TempFolder folder;
    const auto at = [&](const std::string& name) { return (folder.path() / name).string(); };
    const auto file = [&](const std::string& name, const std::vector<std::byte>& bytes) {
        writeBytes(at(name), bytes);
        return at(name);
    };
    // A valid 24-bit file with every pixel byte 0x80, changed by edit before encoding, so each
    // case differs from a good file in one field.
    const auto edited = [](std::function<void(BmpFixture&)> edit) {
        BmpFixture f = layout(24, false);
        f.pixels.assign(rowStride(f.width, 24) * f.height, 0x80);
        edit(f);
        return bmpBytes(f);
    };
    const auto cut = [](std::vector<std::byte> bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    // Writes value little-endian at offset; 0x4D58 at 0 makes the first two bytes 0x58, 0x4D
    // instead of the BM signature.
    const auto poked = [](std::vector<std::byte> bytes, std::size_t offset, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::byte>(value >> 8 * i & 0xFF);
        return bytes;
    };
    // One row of index 1, matching layout's height of 1; its 1024-byte table ends at 54 + 1024, so
    // cutting at 54 + 500 lands inside it.
    BmpFixture indexed = layout(8, false);
    indexed.table.assign(4 * 256, 0x40);
    indexed.pixels.assign(rowStride(indexed.width, 8), 1);
    // Shares the 8-bit table; each run-length case supplies its own run data through rleFile.
    BmpFixture rle = layout(8, false, 1);
    rle.table.assign(4 * 256, 0x40);
    // The run-length picture with other run data, stored top-down if asked.
    const auto rleFile = [&](const std::string& name, std::vector<std::uint8_t> pixels,
                             bool topDown = false) {
        BmpFixture f = rle;
        // -5 marks top-down row order, which the "top-down run-length" case expects to be refused.
        if (topDown) f.height = -5;
        f.pixels = std::move(pixels);
        return file(name, bmpBytes(f));
    };
    // A directory named like a BMP, so opening it fails as a folder rather than a missing file.
    fs::create_directory(at("folder.bmp"));
    // An icon header (reserved 0, type 1, one image) and one directory entry for a 16 × 16, 32-bit
    // image of 40 bytes at offset 22, right after these 22 header bytes; the image data itself is
    // not written.
    test::ByteWriter icon;
    icon.u16(0), icon.u16(1), icon.u16(1), icon.u8(16), icon.u8(16), icon.u8(0), icon.u8(0);
    icon.u16(1), icon.u16(32), icon.u32(40), icon.u32(22);
    const std::vector<std::byte> goodIcon = icon.bytes;
    std::vector<std::byte> badIcon = goodIcon;
    badIcon[2] = std::byte{2};  // type 2 is a cursor

    // The error strings shared by several cases below.
    const std::string invalid = expected(typeid(EInvalidGraphic), "ビットマップイメージが不正です");
    const std::string shortRead = expected(typeid(EReadError), "ストリームからの読み込みエラー");
    const std::string notABitmap =
        expected(typeid(EInvalidOperation), "ビットマップを持っている時のみイメージの変更が可能です");
    const struct {
        const char* name;
        std::string path;
        std::string error;  // what loading raises, or for a file that loads, what a run over it raises
    } cases[] = {
        {"unknown extension", at("map.jpg"),
         expected(typeid(EInvalidGraphic), "拡張子 .jpg の画像形式は処理できません")},
        {"no extension", at("map"),
         expected(typeid(EInvalidGraphic),
                  "拡張子 . の画像形式は処理できません (ファイル " + at("map") + " はありません)")},
        {"missing file", at("missing.bmp"),
         expected(typeid(EFOpenError),
                  "ファイル " + at("missing.bmp") + " は開けません (ファイルがありません)")},
        {"folder", at("folder.bmp"),
         expected(typeid(EFOpenError), "ファイル " + at("folder.bmp") + " は開けません (フォルダです)")},
        {"zero-length file", file("empty.bmp", {}), invalid},
        {"two bytes", file("hi.BMP", {std::byte{'h'}, std::byte{'i'}}), shortRead},
        {"no BM", file("magic.bmp", poked(edited([](BmpFixture&) {}), 0, 0x4D58)), invalid},
        {"file header only", file("head.bmp", cut(edited([](BmpFixture&) {}), 14)), shortRead},
        {"info header cut short", file("info.bmp", cut(edited([](BmpFixture&) {}), 40)), shortRead},
        {"two planes", file("planes.bmp", edited([](BmpFixture& f) { f.planes = 2; })), invalid},
        {"JPEG compression", file("jpeg.bmp", edited([](BmpFixture& f) { f.compression = 4; })), invalid},
        {"width 0", file("width.bmp", edited([](BmpFixture& f) { f.width = 0; })), invalid},
        {"rows past the end of the file",
         file("rows.bmp", edited([](BmpFixture& f) { f.pixels.pop_back(); })), shortRead},
        {"pixels past the end of the file",
         file("offset.bmp", poked(edited([](BmpFixture&) {}), 10, 1u << 20)), invalid},
        {"colour table cut short", file("table.bmp", cut(bmpBytes(indexed), 54 + 500)), shortRead},
        {"8 bits", file("indexed.bmp", bmpBytes(indexed)), "no error"},
        {"broken mask", file("mask.bmp", edited([](BmpFixture& f) {
                                 // The red mask 0xF00F is two separate runs of bits, which loading
                                 // is expected to refuse as invalid.
                                 f.bits = 16, f.compression = 3, f.writeMasks = true;
                                 f.masks[0] = 0xF00F, f.masks[1] = 0x00F0, f.masks[2] = 0x0F00;
                             })),
         invalid},
        {"top-down run-length", rleFile("rletop.bmp", {0, 1}, true), invalid},
        {"run past the end of its row", rleFile("rlerow.bmp", {7, 3, 0, 1}), invalid},
        {"run-length data cut short", rleFile("rleshort.bmp", {6, 3, 0, 0, 6}), shortRead},
        {"run-length picture", rleFile("rle.bmp", {6, 3, 0, 1}), "no error"},
        {"missing icon", at("missing.ico"),
         expected(typeid(EFOpenError),
                  "ファイル " + at("missing.ico") + " は開けません (ファイルがありません)")},
        {"cursor as an icon", file("cursor.ico", badIcon),
         expected(typeid(EInvalidGraphic), "アイコンイメージが不正です")},
        {"icon", file("marker.ICO", goodIcon), notABitmap},
        {"icon header as a metafile", file("drawing.emf", goodIcon),
         expected(typeid(EInvalidGraphic), "メタファイルが不正です")},
    };
    // Loading whole sets the expected outcome; openTileSource and loadPictureInBands must end with
    // the same class and message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Picture> whole;
        std::unique_ptr<TileSource> fromFile;
        const std::string loading = outcome([&] { whole = loadPicture(c.path); });
        EXPECT_EQ(outcome([&] { fromFile = openTileSource(c.path); }), loading);
        std::optional<Picture> banded;
        EXPECT_EQ(outcome([&] { banded = loadPictureInBands(c.path, {}); }), loading);
        // When both loads succeed, the banded picture must be of the same kind, e.g. for the icon,
        // whose run later fails with notABitmap.
        if (whole && banded) {
            EXPECT_EQ(banded->kind(), whole->kind());
        }
        // Cases that fail to load end here, and their c.error is the load error.
        if (!whole || !fromFile) {
            EXPECT_EQ(loading, c.error);
            continue;
        }
        // Cases that load are cut into a 2 × 2 grid at 8 bits from both sources; both runs must
        // end with c.error ("no error" for the plain 8-bit and run-length files) and leave
        // identical folders.
        TempFolder wholeRun, fileRun;
        const std::string running =
            outcome([&] { cutPicture(requestFor("2", "2", "8"), *whole, wholeRun.path()); });
        EXPECT_EQ(outcome([&] { cutPicture(requestFor("2", "2", "8"), *fromFile, fileRun.path()); }),
                  running);
        EXPECT_EQ(running, c.error);
        EXPECT_EQ(filesIn(fileRun.path()), filesIn(wholeRun.path()));
    }
}

// A progress report that throws stops the load there, and the error passes on.
TEST(BmpFileSource, BandedLoadStopsWhenProgressThrows) {
    TempFolder folder;
    const fs::path source = folder.path() / "source.bmp";
    writeBytes(source, sourceFile(layout(24, false), 50, 300));
    // One report means the throw from the first report ended the load; no later band reported.
    int reports = 0;
    EXPECT_THROW(loadPictureInBands(source.string(),
                                    [&](int, int) {
                                        ++reports;
                                        throw EAbort();
                                    }),
                 EAbort);
    EXPECT_EQ(reports, 1);
}

// Tiles that two threads encode: the tile that cannot be created still ends the run there, after the
// tiles before it were written whole.
TEST(BmpFileSource, UncreatableTileEndsTheRunThere) {
    // The reference run writes all 9 tiles of a 3 × 3 grid; in the run folder a directory named
    // 5.bmp stops tile 5 from being created, and an old mapinfo.dat shows whether it gets
    // rewritten.
    TempFolder folder, reference, run;
    const fs::path source = folder.path() / "source.bmp";
    writeBytes(source, sourceFile(layout(24, false), 1000, 700));
    const GenerationRequest request = requestFor("3", "3", "8");
    cutPicture(request, *openTileSource(source.string()), reference.path());
    writeFile(run.path() / "mapinfo.dat", "earlier run");
    fs::create_directory(run.path() / "5.bmp");
    std::vector<int> progress;
    EXPECT_EQ(outcome([&] {
                  cutPicture(request, *openTileSource(source.string()), run.path(),
                             [&](int done, int) { progress.push_back(done); });
              }),
              expected(typeid(EFCreateError), "ファイル 5.bmp を作成できません (フォルダ " +
                                                  run.path().string() + ": 同じ名前のフォルダがあります)"));
    // Reports 1 to 5 mean tiles 0 to 4 finished and nothing was reported for tile 5 or after it,
    // even with two threads encoding.
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 5}));
    for (int number = 0; number < 5; ++number) {
        const std::string name = tileFileName(number);
        EXPECT_TRUE(readFile(run.path() / name) == readFile(reference.path() / name)) << name;
    }
    // Tiles 6 to 8 never appear, and mapinfo.dat keeps its earlier text, so a failed run doesn't
    // rewrite it.
    for (int number = 6; number < 9; ++number) EXPECT_FALSE(fs::exists(run.path() / tileFileName(number)));
    EXPECT_EQ(readFile(run.path() / "mapinfo.dat"), "earlier run");
}

// The source file cut to half its size while tiles are being made, once in the middle of a band and once
// between bands: the run ends with the read error instead of a bus error, every tile saved before is the
// tile of the whole file, and mapinfo.dat is not written.
// The same through the sources made from the file's (dithered tiles) and after the adapted table is made
// from it: each passes the check on.
TEST(BmpFileSource, FileCutShortDuringTheRunRaisesTheReadError) {
    // Builds the 3 × 3 request at the given depth with the palette kind and dithering switched as
    // the case needs.
    const auto with = [](const char* depth, PaletteKind palette, bool dither) {
        GenerationRequest request = requestFor("3", "3", depth);
        request.palette = palette;
        request.dither = dither;
        return request;
    };
    const struct {
        const char* name;
        BmpFixture layout;
        GenerationRequest request;
    } cases[] = {
        {"24 bits, bottom-up", layout(24, false), with("24", PaletteKind::Standard, false)},
        {"24 bits, top-down", layout(24, true), with("24", PaletteKind::Standard, false)},
        {"8 bits, bottom-up", layout(8, false), with("24", PaletteKind::Standard, false)},
        {"dithered to 1 bit", layout(24, false), with("1", PaletteKind::Standard, true)},
        {"dithered to 4 bits", layout(24, true), with("4", PaletteKind::Standard, true)},
        {"dithered to 8 bits", layout(24, false), with("8", PaletteKind::Standard, true)},
        {"adapted table, 8 bits", layout(24, false), with("8", PaletteKind::Adaptive, false)},
        {"adapted table, dithered to 4 bits", layout(24, false), with("4", PaletteKind::Adaptive, true)},
    };
    for (const auto& c : cases) {
        // The file is halved inside the progress report for tile cutAfter, that is, after that
        // many tiles were saved.
        for (const int cutAfter : {1, 3}) {
            SCOPED_TRACE(testing::Message() << c.name << ", cut after tile " << cutAfter);
            TempFolder folder, reference, run;
            const fs::path source = folder.path() / "source.bmp";
            writeBytes(source, sourceFile(c.layout, 1000, 700));
            const GenerationRequest& request = c.request;
            cutPicture(request, *openTileSource(source.string()), reference.path());
            int saved = 0;
            EXPECT_EQ(outcome([&] {
                          cutPicture(request, *openTileSource(source.string()), run.path(),
                                     [&](int done, int) {
                                         saved = done;
                                         if (done == cutAfter)
                                             fs::resize_file(source, fs::file_size(source) / 2);
                                     });
                      }),
                      expected(typeid(EReadError), "ストリームからの読み込みエラー"));
            // saved is at least cutAfter because the cut happens at that report, and below 9
            // because a later tile must reach the lost half; tiles before saved must equal the
            // reference and the rest must not exist.
            EXPECT_GE(saved, cutAfter);
            EXPECT_LT(saved, 9);
            for (int number = 0; number < 9; ++number) {
                const std::string name = tileFileName(number);
                if (number < saved)
                    EXPECT_TRUE(readFile(run.path() / name) == readFile(reference.path() / name)) << name;
                else
                    EXPECT_FALSE(fs::exists(run.path() / name)) << name;
            }
            EXPECT_FALSE(fs::exists(run.path() / "mapinfo.dat"));
        }
    }
}

// A file cut inside the page that holds the rows still to come reads as zeros there without a bus error:
// the check after the rows are used finds the cut by the file's size. 8 × 100 pixels at 24 bits are one
// page; the picture's lower rows come first in the bottom-up file, so the cut leaves half of the rows the
// second band needs. Both the run and the banded load end with the read error, writing nothing wrong.
TEST(BmpFileSource, FileCutInsideAPageRaisesTheReadError) {
    TempFolder folder;
    const fs::path source = folder.path() / "source.bmp";
    const std::vector<std::byte> bytes = sourceFile(layout(24, false), 8, 100);
    // 8 pixels × 3 bytes = 24 bytes per row, already a multiple of 4, so this keeps the 54 header
    // bytes and 25 stored rows.
    const std::uintmax_t cutTo = 54 + 24 * 25;  // half of the rows of the picture's lower half
    const auto cut = [&] { fs::resize_file(source, cutTo); };
    const std::string readError = expected(typeid(EReadError), "ストリームからの読み込みエラー");

    writeBytes(source, bytes);
    TempFolder reference, run;
    // One column and two rows: tile 0 is the picture's top half, read first, and tile 1 the bottom
    // half, which the bottom-up file stores first.
    const GenerationRequest request = requestFor("1", "2", "24");
    cutPicture(request, *openTileSource(source.string()), reference.path());
    EXPECT_EQ(outcome([&] {
                  cutPicture(request, *openTileSource(source.string()), run.path(), [&](int done, int) {
                      if (done == 1) cut();
                  });
              }),
              readError);
    // Tile 0 was written before the cut and must equal the reference; tile 1 and mapinfo.dat must
    // not exist.
    EXPECT_EQ(readFile(run.path() / "0.bmp"), readFile(reference.path() / "0.bmp"));
    EXPECT_FALSE(fs::exists(run.path() / "1.bmp"));
    EXPECT_FALSE(fs::exists(run.path() / "mapinfo.dat"));

    // The full file is written again, then cut on the banded load's first progress report.
    writeBytes(source, bytes);
    EXPECT_EQ(outcome([&] { loadPictureInBands(source.string(), [&](int, int) { cut(); }); }), readError);
}

}  // namespace
}  // namespace bmputil
