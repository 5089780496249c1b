// Any text as the georeference beside a small BMP picture: the first byte chooses where it goes (a world
// file, a world file followed after a NUL byte by a .prj, an OziExplorer .map, or a .aux.xml). Reading it
// either gives edges the map can use or fails with our georeference or picture error; GDAL prints nothing.

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "geo/Georeference.h"
#include "support/Exceptions.h"

namespace bmputil::fuzz {
namespace {

namespace fs = std::filesystem;

enum class Placement { WorldFile, WorldFileAndPrj, OziMap, AuxXml };

// A 3 × 2 picture at 24 bits, written field by field.
std::string tinyBmp() {
    std::string file;
    const auto put = [&file](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) file.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    };
    const std::uint32_t stride = 12, pixels = stride * 2, offset = 14 + 40;
    file += "BM";
    put(offset + pixels, 4), put(0, 4), put(offset, 4);
    put(40, 4), put(3, 4), put(2, 4), put(1, 2), put(24, 2), put(0, 4), put(pixels, 4);
    put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
    file.append(pixels, '\x7f');
    return file;
}

void write(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes the picture and the text where `placement` puts it, in `folder`.
void lay(const fs::path& folder, Placement placement, std::string_view text) {
    write(folder / "map.bmp", tinyBmp());
    switch (placement) {
        case Placement::WorldFile:
            write(folder / "map.bpw", text);
            break;
        case Placement::WorldFileAndPrj: {
            const auto split = text.find('\0');
            write(folder / "map.wld", text.substr(0, split));
            if (split != std::string_view::npos) write(folder / "map.prj", text.substr(split + 1));
            break;
        }
        case Placement::OziMap:
            write(folder / "map.map", text);
            break;
        case Placement::AuxXml:
            write(folder / "map.bmp.aux.xml", text);
            break;
    }
}

// Sends stderr to a file while alive, so that anything GDAL prints can be seen and reported.
class StderrCapture {
  public:
    explicit StderrCapture(const fs::path& file) : file_(file), saved_(dup(2)) {
        std::fflush(stderr);
        std::FILE* sink = std::fopen(file.c_str(), "wb");
        dup2(fileno(sink), 2);
        std::fclose(sink);
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // What was printed, with stderr given back.
    std::string printed() {
        restore();
        std::ifstream in(file_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }

    fs::path file_;
    int saved_;
};

// What the engine promises of a georeference it hands out: a real, non-empty area on the globe, and the
// notice exactly when no coordinate system was named.
void checkEdges(const Georeference& edges, Placement placement) {
    check(std::isfinite(edges.top) && std::isfinite(edges.bottom) && std::isfinite(edges.left) &&
              std::isfinite(edges.right),
          "an edge is not finite");
    check(std::fabs(edges.top) <= 90.0 && std::fabs(edges.bottom) <= 90.0, "a latitude beyond the poles");
    check(edges.top > edges.bottom, "top is not north of bottom");
    check(edges.right > edges.left, "right is not east of left");
    if (placement == Placement::WorldFile) check(edges.notice.has_value(), "no notice for a bare world file");
    if (edges.notice)
        check(std::fabs(edges.left) <= 180.0 && std::fabs(edges.right) <= 180.0,
              "WGS84 assumed for longitudes beyond ±180");
}

void checkError(const Exception& e) {
    const bool ours =
        dynamic_cast<const EGeoreference*>(&e) != nullptr || dynamic_cast<const EPictureRead*>(&e) != nullptr;
    if (!ours) finding(std::string("unexpected error: ") + e.what());
    // An error that advises a change carries its kind and facts instead of words: each program words it.
    check(!std::string_view(e.what()).empty() || e.facts().has_value(), "an error without a message");
}

}  // namespace
}  // namespace bmputil::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace bmputil;
    using namespace bmputil::fuzz;
    if (size == 0) return 0;
    const auto placement = static_cast<Placement>(data[0] % 4);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const fs::path folder = fs::temp_directory_path() / ("bmputil-geofuzz-" + std::to_string(getpid()));
    fs::create_directories(folder);
    lay(folder, placement, text);
    std::optional<Georeference> edges;
    std::string printed;
    {
        StderrCapture capture(folder / "stderr");
        try {
            edges = readGeoreference((folder / "map.bmp").string());
        } catch (const Exception& e) {
            printed = capture.printed();
            checkError(e);
        } catch (...) {
            capture.printed();
            unexpectedException();
        }
        if (printed.empty()) printed = capture.printed();
    }
    fs::remove_all(folder);
    check(printed.empty(), "GDAL printed: " + printed);
    if (edges) checkEdges(*edges, placement);
    return 0;
}
