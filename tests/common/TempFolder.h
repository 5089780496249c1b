/*
 * Gives each test its own folder, made by mkdtemp under the system temporary directory and deleted
 * with everything in it when the TempFolder is destroyed; readFile and writeFile move whole files
 * as raw bytes.
 */
#pragma once
// A fresh folder for one test, removed with everything in it afterwards; and whole-file reads and writes.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace bmputil {

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bmputil-test-XXXXXX").string();
        // mkdtemp replaces the trailing X's in place, so the pattern must be a writable buffer; on
        // success that buffer holds the created folder's name.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        // The error_code overload keeps the destructor from throwing; a folder that cannot be
        // removed is left behind.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Copying is deleted so that two objects never remove the same folder.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    // An existing file is truncated; a failure to open or write is not reported.
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace bmputil
