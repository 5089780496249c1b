#include "support/FileBytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "common/ExpectThrow.h"
#include "common/TempFolder.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

// A file of `size` bytes, none of them zero, so that a byte read as zero shows a page mended by the guard.
fs::path fileOf(const TempFolder& folder, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(1 + i % 251);
    writeFile(folder.path() / "file", bytes);
    return folder.path() / "file";
}

TEST(FileBytes, ReadsByPositionWithinTheFileOnly) {
    TempFolder folder;
    const FileBytes file(fileOf(folder, 1000).string());
    EXPECT_EQ(file.size(), 1000u);
    std::vector<std::byte> into(4);
    file.readAt(996, into);
    EXPECT_EQ(std::to_integer<int>(into[0]), 1 + 996 % 251);
    const struct {
        std::uint64_t offset;
        std::size_t count;
    } pastTheEnd[] = {{997, 4}, {1000, 1}, {UINT64_MAX, 1}, {0, 1001}};
    for (const auto& c : pastTheEnd) {
        SCOPED_TRACE(c.offset);
        std::vector<std::byte> bytes(c.count);
        EXPECT_THROW_MSG(file.readAt(c.offset, bytes), EReadError, "ストリームからの読み込みエラー");
    }
}

// A file cut short after it was opened: positional reads past the new end fail, and a mapping read past it
// gives zeros instead of a bus error, which checkIntact then reports. A cut inside the last page gives no
// bus error at all: the check finds it by the file's size.
TEST(FileBytes, FileCutShortWhileMappedReadsAsZerosAndFailsTheCheck) {
    constexpr std::size_t kSize = 5 * 4096 + 123;
    for (const std::size_t cutTo :
         {std::size_t{0}, std::size_t{4096}, std::size_t{3 * 4096 + 7}, std::size_t{5 * 4096 + 50}}) {
        SCOPED_TRACE(cutTo);
        TempFolder folder;
        const fs::path path = fileOf(folder, kSize);
        const FileBytes file(path.string());
        const std::span<const std::byte> bytes = file.bytes();
        EXPECT_NO_THROW(file.checkIntact());
        fs::resize_file(path, cutTo);
        EXPECT_EQ(std::to_integer<int>(bytes[kSize - 1]), 0);
        EXPECT_THROW_MSG(file.checkIntact(), EReadError, "ストリームからの読み込みエラー");
        std::vector<std::byte> tail(1);
        EXPECT_THROW_MSG(file.readAt(cutTo, tail), EReadError, "ストリームからの読み込みエラー");
    }
}

// Only a regular file is opened: a pipe would be waited on and a device read without end. A link to a regular
// file is one.
TEST(FileBytes, OpensOnlyRegularFiles) {
    TempFolder folder;
    const fs::path file = fileOf(folder, 10);
    fs::create_symlink(file, folder.path() / "link");
    EXPECT_EQ(FileBytes((folder.path() / "link").string()).size(), 10u);
    fs::create_symlink("/dev/zero", folder.path() / "zero.bmp");
    ASSERT_EQ(::mkfifo((folder.path() / "fifo.bmp").c_str(), 0600), 0);
    for (const char* name : {"zero.bmp", "fifo.bmp"}) {
        const std::string path = (folder.path() / name).string();
        EXPECT_THROW_MSG(FileBytes{path}, EFOpenError,
                         "ファイル " + path + " は開けません (通常のファイルではありません)");
    }
    EXPECT_THROW_MSG(FileBytes{"/dev/zero"}, EFOpenError,
                     "ファイル /dev/zero は開けません (通常のファイルではありません)");
    EXPECT_THROW_MSG(FileBytes{folder.path().string()}, EFOpenError,
                     "ファイル " + folder.path().string() + " は開けません (フォルダです)");
}

}  // namespace
}  // namespace bmputil
