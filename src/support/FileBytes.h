#pragma once
// A file read in whole: the reading twin of OutputFile.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace bmputil {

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

}  // namespace bmputil
