#pragma once
// A loaded picture file. Only a bitmap can be cut into tiles; icons and metafiles load (their headers are
// checked) and keep their size for display.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "picture/Bitmap.h"

namespace bmputil {

enum class PictureKind { Bitmap, Icon, Metafile };

struct Picture {
    PictureKind kind = PictureKind::Bitmap;
    int width = 0;   // the picture's own size in pixels (0 when it has none)
    int height = 0;
    Bitmap bitmap;   // the pixels, for PictureKind::Bitmap only
};

// The extension of a file name: the text after the last "." that follows the last "/" (empty if none).
std::string_view pictureExtension(std::string_view fileName);

// The kind of picture an extension names ("bmp", "ico", "wmf", "emf", compared without regard to case);
// any other extension raises EInvalidGraphic::unknownExtension with the extension as written.
PictureKind pictureKindOf(std::string_view extension);

// A file's bytes, read-only: mapped when it is a regular file (pictures can be hundreds of megabytes), read
// into memory otherwise. Opening raises EFOpenError naming `path` as given (a folder too), reading
// EReadError.
class FileBytes {
  public:
    explicit FileBytes(const std::string& path);
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    std::span<const std::byte> bytes() const;

    // For a reader that goes through a mapped file part by part: asks for bytes [from, to) to be brought
    // in ahead of their use, and gives the pages of bytes [from, to) back once they have been used (they
    // stay readable, and count towards the process's memory again only when read again). Both do nothing
    // for a file read into memory.
    void prefetch(std::size_t from, std::size_t to) const;
    void release(std::size_t from, std::size_t to) const;

  private:
    void map(std::size_t size);
    void readAll();
    void close();

    int fd_ = -1;
    void* map_ = nullptr;
    std::size_t size_ = 0;
    std::vector<std::byte> buffer_;
};

// Loads the picture at `path` (kind by extension). Raises EInvalidGraphic, EFOpenError (naming `path`
// as given) or EReadError as the file demands.
Picture loadPicture(const std::string& path);

// A decoded bitmap as a picture of its own size.
Picture bitmapPicture(Bitmap bitmap);

}  // namespace bmputil
