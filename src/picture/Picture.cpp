#include "picture/Picture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <span>
#include <utility>
#include <vector>

#include "picture/BmpReader.h"
#include "picture/IconHeader.h"
#include "picture/MetafileHeader.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

FileBytes::FileBytes(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
        close();
        throw EFOpenError(path);
    }
    if (S_ISREG(st.st_mode) && st.st_size > 0) map(static_cast<std::size_t>(st.st_size));
    if (map_ == nullptr) readAll();
}

FileBytes::~FileBytes() {
    if (map_ != nullptr) ::munmap(map_, size_);
    close();
}

std::span<const std::byte> FileBytes::bytes() const {
    return map_ != nullptr ? std::span(static_cast<const std::byte*>(map_), size_) : std::span(buffer_);
}

void FileBytes::prefetch(std::size_t from, std::size_t to) const {
    if (map_ == nullptr) return;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    from = std::min(from, size_) / page * page;
    to = std::min(to, size_);
    if (from < to) ::madvise(static_cast<std::byte*>(map_) + from, to - from, MADV_WILLNEED);
}

void FileBytes::release(std::size_t from, std::size_t to) const {
    if (map_ == nullptr) return;
    // Only the pages wholly inside the range: those at its ends may hold bytes still in use.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    from = (std::min(from, size_) + page - 1) / page * page;
    to = std::min(to, size_) / page * page;
    if (from < to) ::madvise(static_cast<std::byte*>(map_) + from, to - from, MADV_DONTNEED);
}

void FileBytes::map(std::size_t size) {
    void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (at == MAP_FAILED) return;  // fall back to reading
    map_ = at;
    size_ = size;
    ::madvise(map_, size_, MADV_SEQUENTIAL);  // a picture loaded whole is read once, front to back
}

void FileBytes::readAll() {
    std::byte chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got == 0) return;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw EReadError();
        buffer_.insert(buffer_.end(), chunk, chunk + got);
    }
}

void FileBytes::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string_view pictureExtension(std::string_view fileName) {
    const auto slash = fileName.rfind('/');
    const auto name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

PictureKind pictureKindOf(std::string_view extension) {
    if (equalsIgnoringCase(extension, "bmp")) return PictureKind::Bitmap;
    if (equalsIgnoringCase(extension, "ico")) return PictureKind::Icon;
    if (equalsIgnoringCase(extension, "wmf") || equalsIgnoringCase(extension, "emf"))
        return PictureKind::Metafile;
    throw EInvalidGraphic::unknownExtension(extension);
}

Picture loadPicture(const std::string& path) {
    const PictureKind kind = pictureKindOf(pictureExtension(path));
    const FileBytes file(path);
    switch (kind) {
        case PictureKind::Icon:
            return readIcon(file.bytes());
        case PictureKind::Metafile:
            return readMetafile(file.bytes());
        case PictureKind::Bitmap:
            break;
    }
    return bitmapPicture(readBmp(file.bytes()));
}

Picture bitmapPicture(Bitmap bitmap) {
    const int width = bitmap.width(), height = bitmap.height();
    return Picture{PictureKind::Bitmap, width, height, std::move(bitmap)};
}

}  // namespace bmputil
