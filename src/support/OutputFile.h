#pragma once
// A file created for writing, replacing any file of that name. Creation failures raise EFCreateError
// naming the file as the caller passed it; a write that falls short raises EWriteError.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

namespace bmputil {

class OutputFile {
  public:
    // `path` is where the file goes; `displayName` is the name the error message shows.
    OutputFile(const std::filesystem::path& path, std::string displayName);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::span<const std::byte> bytes);
    void write(std::span<const unsigned char> bytes) { write(std::as_bytes(bytes)); }
    // Closes the file; a failure to close (delayed write error) raises EWriteError.
    void close();

  private:
    int fd_ = -1;
};

}  // namespace bmputil
