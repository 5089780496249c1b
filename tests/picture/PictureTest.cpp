/*
 * Tests how a picture file is recognised and read. The text after the last full stop of the name
 * picks a kind, without regard to case, and loadPicture reads the file as that kind. It returns a
 * Picture with a kind, a width, a height and, for bitmaps only, pixels. The icon and metafile
 * readers are also run directly on byte vectors built by the local helpers, and through
 * loadPicture on files that the PictureFiles fixture writes into a fresh folder for each test.
 * Each failure is checked by exception type and exact message; names without an extension are also
 * checked in their English wording.
 */
#include "picture/Picture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/BmpFixtures.h"
#include "common/ExpectThrow.h"
#include "picture/IconHeader.h"
#include "picture/MetafileHeader.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;
using test::ByteWriter;

// Only the last path component is searched: "dir.x/name" has no extension although its folder name
// holds a full stop. A trailing full stop gives an empty extension, while a leading one, as in
// ".emf", still counts.
TEST(Picture, ExtensionIsTheTextAfterTheLastFullStopOfTheName) {
    const struct {
        const char* name;
        const char* extension;
    } cases[] = {
        {"photo.BMP", "BMP"},
        {"/maps/x.tar.bmp", "bmp"},
        {"name", ""},
        {"dir.x/name", ""},
        {"dir.x/name.ico", "ico"},
        {"name.", ""},
        {".emf", "emf"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pictureExtension(c.name), c.extension);
    }
}

TEST(Picture, KindIsChosenByExtensionWithoutRegardToCase) {
    const struct {
        const char* extension;
        PictureKind kind;
    } cases[] = {
        {"bmp", PictureKind::Bitmap},   {"BMP", PictureKind::Bitmap},   {"bMp", PictureKind::Bitmap},
        {"ico", PictureKind::Icon},     {"ICO", PictureKind::Icon},     {"wmf", PictureKind::Metafile},
        {"EMF", PictureKind::Metafile}, {"Wmf", PictureKind::Metafile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(pictureKindOf(c.extension), c.kind);
    }
}

// The extension is quoted as passed, case included and untrimmed, so "bmp " gives two spaces
// before the rest of the message. An empty extension still prints its full stop.
TEST(Picture, OtherExtensionsAreRefusedAsWritten) {
    EXPECT_THROW_MSG(pictureKindOf("jpg"), EInvalidGraphic, "拡張子 .jpg の画像形式は処理できません");
    EXPECT_THROW_MSG(pictureKindOf("JPEG"), EInvalidGraphic, "拡張子 .JPEG の画像形式は処理できません");
    EXPECT_THROW_MSG(pictureKindOf(""), EInvalidGraphic, "拡張子 . の画像形式は処理できません");
    EXPECT_THROW_MSG(pictureKindOf("bmp "), EInvalidGraphic, "拡張子 .bmp  の画像形式は処理できません");
}

// A fresh folder per test, removed afterwards.
class PictureFiles : public ::testing::Test {
  protected:
    // The folder name joins the process id and the test's name, so parallel runs of the suite and
    // different tests get separate folders. remove_all first clears anything left by an earlier
    // run that stopped before TearDown.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(::testing::TempDir()) /
               ("bmputil-picture-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The stream closes when `out` is destroyed at the return, so the bytes are flushed before the
    // caller opens the file by the returned name.
    std::string write(const std::string& name, const std::vector<std::byte>& bytes) const {
        const fs::path path = dir_ / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    // Set in SetUp. Tests also build paths from it for files they never write, so those files are
    // known to be absent.
    fs::path dir_;
};

TEST_F(PictureFiles, BitmapLoadsWithItsSize) {
    test::BmpFixture f;
    f.width = 3, f.height = 2;
    // Two stored rows of 12 bytes: three three-byte pixels padded to a multiple of four. The first
    // stored pixel is 0, 0, 255 in blue-green-red order.
    f.pixels = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Picture picture = loadPicture(write("photo.BMP", test::bmpBytes(f)));
    EXPECT_EQ(picture.kind(), PictureKind::Bitmap);
    EXPECT_EQ(picture.width(), 3);
    EXPECT_EQ(picture.height(), 2);
    ASSERT_EQ(picture.bitmap().width(), 3);
    // BMP rows are stored bottom-up, so the first stored row arrives as row 1 of the bitmap, and
    // byte 2 of a pixel is its red channel.
    EXPECT_EQ(picture.bitmap().row(1)[2], 255);  // bottom row, first pixel red
}

// Each kind of failure has its own exception. An unknown extension gives EInvalidGraphic, a file
// that cannot be opened gives EFOpenError, and contents that cannot be read give EInvalidGraphic
// or EReadError.
TEST_F(PictureFiles, LoadFailuresNameTheirCause) {
    const std::string missingJpg = (dir_ / "missing.jpg").string();
    const std::string missingBmp = (dir_ / "missing.bmp").string();
    const std::string empty = write("empty.bmp", {});
    const std::string textFile = write("notes.bmp", {std::byte{'h'}, std::byte{'i'}});
    fs::create_directory(dir_ / "folder.bmp");

    // The extension is judged before the file is looked for: missing.jpg does not exist, yet the
    // error is about its kind.
    EXPECT_THROW_MSG(loadPicture(missingJpg), EInvalidGraphic, "拡張子 .jpg の画像形式は処理できません");
    // A name without an extension: the specified text, then what the name is.
    const std::string noext = (dir_ / "noext").string(),
                      named = write("named", {std::byte{'B'}, std::byte{'M'}});
    fs::create_directory(dir_ / "maps");
    const std::string folder = (dir_ / "maps").string();
    // Without an extension, the message adds a bracketed reason found by looking at the path:
    // nothing is there, it is a folder, or it is a file with no extension.
    EXPECT_THROW_MSG(loadPicture(noext), EInvalidGraphic,
                     "拡張子 . の画像形式は処理できません (ファイル " + noext + " はありません)");
    EXPECT_THROW_MSG(loadPicture(folder), EInvalidGraphic,
                     "拡張子 . の画像形式は処理できません (" + folder + " はフォルダです)");
    EXPECT_THROW_MSG(loadPicture(named), EInvalidGraphic,
                     "拡張子 . の画像形式は処理できません (ファイル名 " + named + " に拡張子がありません)");
    // In English the message is only the reason, as a sentence of its own, without the text about
    // the extension.
    const struct {
        std::string path;
        std::string english;
    } unnamed[] = {
        {noext, "The file " + noext + " does not exist"},
        {folder, folder + " is a folder, not a picture file"},
        {named,
         "The file name " + named + " has no extension to tell its kind of picture (.bmp, .png, .tif, ...)"},
    };
    for (const auto& c : unnamed) {
        SCOPED_TRACE(c.path);
        // A try block rather than EXPECT_THROW, so the caught error's English message can be
        // checked. ADD_FAILURE catches a load that returns normally.
        try {
            loadPicture(c.path);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& error) {
            EXPECT_EQ(error.message(Language::English), c.english);
        }
    }
    // With a known extension the file is opened, and the open error tells a missing file from a
    // folder that has the name.
    EXPECT_THROW_MSG(loadPicture(missingBmp), EFOpenError,
                     "ファイル " + missingBmp + " は開けません (ファイルがありません)");
    EXPECT_THROW_MSG(loadPicture((dir_ / "folder.bmp").string()), EFOpenError,
                     "ファイル " + (dir_ / "folder.bmp").string() + " は開けません (フォルダです)");
    // An empty .bmp counts as an invalid bitmap, but a two-byte file instead fails with a read
    // error.
    EXPECT_THROW_MSG(loadPicture(empty), EInvalidGraphic, "ビットマップイメージが不正です");
    EXPECT_THROW_MSG(loadPicture(textFile), EReadError, "ストリームからの読み込みエラー");
}

// The path appears in the message exactly as passed: "." and ".." are not resolved.
TEST_F(PictureFiles, PathIsReportedAsGiven) {
    const std::string relative = "./no/such/../file.bmp";
    EXPECT_THROW_MSG(loadPicture(relative), EFOpenError,
                     "ファイル ./no/such/../file.bmp は開けません (ファイルがありません)");
}

// Builds an icon directory: a 6-byte header (reserved 0, type, image count), then one 16-byte
// entry per image, each with the same width and height bytes. The offsets point past the end,
// since only the header is read. One image gives 22 bytes.
std::vector<std::byte> iconBytes(unsigned type, unsigned count, unsigned width, unsigned height) {
    ByteWriter w;
    w.u16(0), w.u16(type), w.u16(count);
    for (unsigned i = 0; i < count; ++i) {
        w.u8(width), w.u8(height), w.u8(0), w.u8(0);  // size, colour count, reserved
        w.u16(1), w.u16(32), w.u32(40), w.u32(22);    // planes, bits, bytes, offset
    }
    return w.bytes;
}

// Shortens a byte vector to size, for input that ends early.
std::vector<std::byte> cut(std::vector<std::byte> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// A size byte of 0 reads as 256, type 0 is taken like type 1, and a directory with no images loads
// as 0 by 0. An icon never keeps pixels.
TEST(IconHeader, SizeComesFromTheFirstImage) {
    const struct {
        const char* name;
        std::vector<std::byte> bytes;
        int width, height;
    } cases[] = {
        {"icon", iconBytes(1, 1, 32, 16), 32, 16},
        {"type 0", iconBytes(0, 2, 48, 48), 48, 48},
        {"0 stands for 256", iconBytes(1, 1, 0, 0), 256, 256},
        {"no images", iconBytes(1, 0, 0, 0), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = readIcon(c.bytes);
        EXPECT_EQ(picture.kind(), PictureKind::Icon);
        EXPECT_EQ(picture.width(), c.width);
        EXPECT_EQ(picture.height(), c.height);
        EXPECT_TRUE(picture.bitmap().empty());
    }
}

TEST(IconHeader, BrokenHeadersFail) {
    // Types 2 and 0x100 are refused as invalid icons.
    EXPECT_THROW_MSG(readIcon(iconBytes(2, 1, 32, 32)), EInvalidGraphic, "アイコンイメージが不正です");
    EXPECT_THROW_MSG(readIcon(iconBytes(0x100, 1, 32, 32)), EInvalidGraphic, "アイコンイメージが不正です");
    // Input that is too short is a read error, not an invalid icon: empty, 5 bytes (inside the
    // 6-byte header), or 21 bytes (one short of the single 22-byte entry).
    EXPECT_THROW_MSG(readIcon({}), EReadError, "ストリームからの読み込みエラー");
    EXPECT_THROW_MSG(readIcon(cut(iconBytes(1, 1, 32, 32), 5)), EReadError, "ストリームからの読み込みエラー");
    EXPECT_THROW_MSG(readIcon(cut(iconBytes(1, 1, 32, 32), 21)), EReadError,
                     "ストリームからの読み込みエラー");
}

// Builds an 88-byte enhanced metafile header record. The frame, in hundredths of a millimetre,
// starts at byte 24, and the signature word is at bytes 40 to 43. The default signature is the
// accepted one, and a test passes one that is 1 higher.
std::vector<std::byte> emfBytes(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                                std::uint32_t signature = 0x464D4520) {
    ByteWriter w;
    w.u32(1), w.u32(88);                       // EMR_HEADER, record size
    w.u32(0), w.u32(0), w.u32(99), w.u32(99);  // rclBounds, device pixels (not used)
    for (std::int32_t v : {left, top, right, bottom}) w.u32(static_cast<std::uint32_t>(v));  // rclFrame
    w.u32(signature);
    while (w.bytes.size() < 88) w.u8(0);
    return w.bytes;
}

// Builds a 22-byte placeable header, then the start of a standard metafile header, padded to 40
// bytes. The header holds a 32-bit leading word, a 16-bit handle, the box as four 16-bit values
// (negatives in two's complement), units per inch, a reserved 32-bit word and a checksum.
// checksumFix is XORed into the checksum to spoil it.
std::vector<std::byte> placeableBytes(int left, int top, int right, int bottom, unsigned inch,
                                      int checksumFix = 0) {
    ByteWriter w;
    w.u32(0x9AC6CDD7), w.u16(0);
    for (int v : {left, top, right, bottom}) w.u16(static_cast<unsigned>(v) & 0xFFFF);
    w.u16(inch), w.u32(0);
    unsigned sum = 0;
    // The checksum is the XOR of the ten 16-bit words in bytes 0 to 19, each rebuilt with its low
    // byte first.
    for (std::size_t at = 0; at < 20; at += 2)
        sum ^= std::to_integer<unsigned>(w.bytes[at]) | std::to_integer<unsigned>(w.bytes[at + 1]) << 8;
    w.u16(sum ^ checksumFix);
    w.u16(1), w.u16(9), w.u16(0x300);  // the standard metafile header follows
    while (w.bytes.size() < 22 + 18) w.u8(0);
    return w.bytes;
}

// Enhanced: 2540 hundredths of a millimetre is one inch, so 2540 by 1270 gives 96 by 48, and only
// the frame's size matters, not its place. 100 by 13 gives 3.78 and 0.49, rounded to 4 and 0.
// Placeable: the size is span × 96 / units per inch, e.g. 600 × 96 / 600 = 96 and 300 × 96 / 600 =
// 48.
TEST(MetafileHeader, SizeAtNinetySixPixelsPerInch) {
    const struct {
        const char* name;
        std::vector<std::byte> bytes;
        int width, height;
    } cases[] = {
        {"enhanced, frame of one inch by half an inch", emfBytes(0, 0, 2540, 1270), 96, 48},
        {"enhanced, frame away from the origin", emfBytes(-1000, 500, 1540, 1770), 96, 48},
        {"enhanced, rounded to whole pixels", emfBytes(0, 0, 100, 13), 4, 0},
        {"placeable, 1440 units per inch", placeableBytes(0, 0, 1440, 720, 1440), 96, 48},
        {"placeable, negative coordinates", placeableBytes(-300, -200, 300, 100, 600), 96, 48},
        {"placeable, 96 units per inch", placeableBytes(0, 0, 640, 480, 96), 640, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = readMetafile(c.bytes);
        EXPECT_EQ(picture.kind(), PictureKind::Metafile);
        EXPECT_EQ(picture.width(), c.width);
        EXPECT_EQ(picture.height(), c.height);
    }
}

// Every broken metafile gives the same EInvalidGraphic message; unlike icons, even cut-short input
// is not a read error.
TEST(MetafileHeader, AnythingElseIsInvalid) {
    // A standard metafile header alone, without the placeable header before it.
    std::vector<std::byte> plain = placeableBytes(0, 0, 1, 1, 1);
    // Dropping the first 22 bytes leaves only the standard header that placeableBytes appends.
    plain.erase(plain.begin(), plain.begin() + 22);
    std::vector<std::byte> text;
    for (char c : std::string("Just some words, not a drawing at all; long enough for any header."))
        text.push_back(static_cast<std::byte>(c));
    const struct {
        const char* name;
        std::vector<std::byte> bytes;
    } cases[] = {
        {"empty", {}},
        {"text", text},
        {"enhanced without its signature", emfBytes(0, 0, 2540, 2540, 0x464D4521)},
        {"enhanced cut before its signature", cut(emfBytes(0, 0, 2540, 2540), 43)},
        {"enhanced frame of negative width", emfBytes(2540, 0, 0, 2540)},
        {"placeable with a wrong checksum", placeableBytes(0, 0, 1440, 1440, 1440, 1)},
        {"placeable with 0 units per inch", placeableBytes(0, 0, 1440, 1440, 0)},
        {"placeable box of negative height", placeableBytes(0, 100, 1440, 0, 1440)},
        {"placeable cut short", cut(placeableBytes(0, 0, 1440, 1440, 1440), 21)},
        {"standard metafile without the placeable header", plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW_MSG(readMetafile(c.bytes), EInvalidGraphic, "メタファイルが不正です");
    }
}

// The extension picks the reader, and a metafile's content decides whether it is read as enhanced
// or placeable.
TEST_F(PictureFiles, IconsAndMetafilesLoadByExtensionAndKeepNoPixels) {
    const Picture icon = loadPicture(write("marker.ICO", iconBytes(1, 1, 16, 24)));
    EXPECT_EQ(icon.kind(), PictureKind::Icon);
    EXPECT_EQ(icon.width(), 16);
    EXPECT_EQ(icon.height(), 24);
    EXPECT_TRUE(icon.bitmap().empty());

    // Either metafile extension takes either kind of metafile.
    const Picture emfInWmf = loadPicture(write("drawing.wmf", emfBytes(0, 0, 2540, 1270)));
    EXPECT_EQ(emfInWmf.kind(), PictureKind::Metafile);
    EXPECT_EQ(emfInWmf.width(), 96);
    // 720 by 1440 units at 1440 per inch is half an inch by one inch, so 48 by 96 pixels.
    const Picture wmfInEmf = loadPicture(write("drawing.emf", placeableBytes(0, 0, 720, 1440, 1440)));
    EXPECT_EQ(wmfInEmf.height(), 96);

    // Content does not override the extension: a valid bitmap named .ico is refused as an invalid
    // icon.
    EXPECT_THROW_MSG(loadPicture(write("bmp.ico", test::bmpBytes({}))), EInvalidGraphic,
                     "アイコンイメージが不正です");
    EXPECT_THROW_MSG(loadPicture(write("bad.emf", iconBytes(1, 1, 16, 16))), EInvalidGraphic,
                     "メタファイルが不正です");
}

}  // namespace
}  // namespace bmputil
