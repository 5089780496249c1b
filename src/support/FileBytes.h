#pragma once
// A file opened for reading: the reading twin of OutputFile.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace bmputil {

// A regular file's bytes, read-only. Nothing is read at opening. Readers take the bytes the step in hand
// needs: by position (readAt), or the whole file at once (bytes), mapped then, so that a picture of hundreds
// of megabytes is read straight from the page cache. Opening raises EFOpenError naming `path` as given (a
// folder too, and anything else that is not a regular file: a pipe, a device), reading EReadError.
//
// A mapped file that is cut short while it is read would end the process with SIGBUS; instead, the pages
// past its new end read as zeros (as does the rest of the page the new end falls in) and checkIntact raises
// EReadError, so a reader checks after it has used the bytes and before it trusts what it made of them.
class FileBytes {
  public:
    explicit FileBytes(const std::string& path);
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    // The size the file had when it was opened.
    std::uint64_t size() const { return size_; }

    // Fills `into` with the bytes at `offset`. Raises EReadError when the file (as it is now) ends before
    // them or cannot be read.
    void readAt(std::uint64_t offset, std::span<std::byte> into) const;

    // The whole file, mapped on first use, or read into memory when it cannot be mapped.
    std::span<const std::byte> bytes() const;

    // The whole file mapped, or an empty span for a file that cannot be mapped (an empty file, too little
    // address space left); a reader that can go by position then uses readAt.
    std::span<const std::byte> mapped() const;

    // Raises EReadError if the file has been cut short since it was opened (its size is looked at anew), or
    // a read of the mapping has met the end of such a file.
    void checkIntact() const;

    // For a reader that goes through a mapped file part by part: asks for bytes [from, to) to be brought
    // in ahead of their use, and gives the pages of bytes [from, to) back once they have been used (they
    // stay readable, and count towards the process's memory again only when read again). Both do nothing
    // for a file read into memory.
    void prefetch(std::size_t from, std::size_t to) const;
    void release(std::size_t from, std::size_t to) const;

  private:
    bool map() const;
    void close();

    int fd_ = -1;
    std::uint64_t size_ = 0;
    mutable void* map_ = nullptr;
    mutable bool mapTried_ = false;
    mutable int guard_ = -1;                 // the mapping's slot in the bus-error guard, -1 for none
    mutable std::vector<std::byte> buffer_;  // the file's bytes when it cannot be mapped
};

}  // namespace bmputil
