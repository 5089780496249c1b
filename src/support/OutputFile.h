#pragma once
// A file written whole or not at all. The bytes go to a new temporary file beside the final one, which is
// renamed over the final name once every byte is written: a file of that name is then either the one it
// was before or the complete new one, never part of one, whatever stops the program. A symbolic link of
// that name is replaced, not written through.
//
// Creation failures raise EFCreateError naming the file as the caller passed it: an existing file of that
// name that could not be opened for writing (a read-only file), a folder of that name, a folder that cannot
// take the new file. A write that falls short raises EWriteError naming the file and the system's reason.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace bmputil {

class OutputFile {
  public:
    // `path` is where the file goes; `displayName` is the name the error message shows.
    OutputFile(const std::filesystem::path& path, std::string displayName);
    // Removes the temporary file unless commit succeeded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::span<const std::byte> bytes);
    void write(std::span<const unsigned char> bytes) { write(std::as_bytes(bytes)); }
    // Writes `bytes` at `offset` of the file, which may lie past its end (a file written in strips, last
    // part first). Failures as for write.
    void writeAt(std::uint64_t offset, std::span<const std::byte> bytes);
    // Closes the temporary file and renames it over the final name. A failure to close (a delayed write
    // error) raises EWriteError, a failure to rename EFCreateError.
    void commit();

  private:
    [[noreturn]] void writeFailed(int error);

    std::filesystem::path path_;
    std::filesystem::path temporary_;
    std::string displayName_;
    int fd_ = -1;
};

}  // namespace bmputil

namespace bmputil {

// Removes from `folder` the temporary files that OutputFiles of processes no longer running left behind (a
// run killed by SIGKILL or SIGQUIT cannot remove its own). Their names carry their writer's process id; the
// temporary file of a process still alive is another run's file in the making and stays. Does nothing for
// a folder that cannot be read: the writes that follow report it.
void removeAbandonedTemporaries(const std::filesystem::path& folder);

}  // namespace bmputil
