#include "geo/SystemFiles.h"

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <ogr_srs_api.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "geo/Gdal.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

// No coordinate system is written in more than a few kilobytes; a larger .prj is no .prj.
constexpr vsi_l_offset kPrjBytes = vsi_l_offset{1} << 20;
constexpr const char* kUnknownSystem = "not a coordinate system GDAL knows";

std::string wktOf(OGRSpatialReferenceH system) {
    if (system == nullptr) return {};
    char* text = nullptr;
    std::string wkt;
    if (OSRExportToWkt(system, &text) == OGRERR_NONE && text != nullptr) wkt = text;
    CPLFree(text);
    return wkt;
}

// Whether the .aux.xml at `aux` gives a coordinate system for the transform or for the control points.
bool auxNamesSystem(const std::string& aux, bool controlPoints) {
    VSIStatBufL stat;
    if (VSIStatL(aux.c_str(), &stat) != 0) return false;
    const Xml root(CPLParseXMLFile(aux.c_str()));
    if (root == nullptr) return false;
    const char* text =
        CPLGetXMLValue(root.get(), controlPoints ? "=PAMDataset.GCPList.Projection" : "=PAMDataset.SRS", "");
    return text != nullptr && *text != '\0';
}

// World files hold six short numbers; more than this is read no further.
constexpr int kWorldFileBytes = 64 << 10;

// The names GDAL gives a world file of `path`: the extension's first and last letters and "w", the extension
// and "w", and "wld" (TIFF's "tfw" among the first), in lower and upper case.
std::vector<std::string> worldFileNames(const std::string& path) {
    std::string extension = CPLGetExtension(path.c_str());
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<std::string> names;
    if (extension.empty()) return names;
    for (std::string candidate : {std::string{extension.front(), extension.back(), 'w'}, extension + "w",
                                  std::string("tfw"), std::string("wld")}) {
        if (candidate == "tfw" && !extension.starts_with("tif")) continue;
        names.push_back(CPLResetExtension(path.c_str(), candidate.c_str()));
        for (char& c : candidate) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        names.push_back(CPLResetExtension(path.c_str(), candidate.c_str()));
    }
    return names;
}

// What keeps GDAL from taking the world file `text` as a placement, in Japanese and English; nothing when
// it gives one.
std::optional<std::pair<std::string, std::string>> worldFileFault(const std::string& text) {
    std::vector<double> numbers;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        const std::size_t last = line.find_last_not_of(" \t\r");
        const std::string word = line.substr(first, last - first + 1);
        double value = 0.0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        const std::string at = std::to_string(numbers.size() + 1);
        if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
            return std::pair{at + " 行目 '" + word + "' が数値ではありません",
                             "line " + at + ", '" + word + "', is not a number"};
        numbers.push_back(value);
    }
    if (numbers.size() < 6) {
        const std::string count = std::to_string(numbers.size());
        return std::pair{"数値が " + count + " 行しかなく、6 行必要です",
                         "it holds " + count + " lines of numbers where a world file has 6"};
    }
    if (numbers[0] == 0.0 || numbers[3] == 0.0)
        return std::pair{std::string("画素の大きさ (1 行目と 4 行目) が 0 です"),
                         std::string("its pixel size (lines 1 and 4) is 0")};
    return std::nullopt;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::optional<SystemText> prjBeside(const std::string& path) {
    const GdalErrorAndDataWarningTrap trap;
    for (const char* extension : {"prj", "PRJ"}) {
        const std::string prj = CPLResetExtension(path.c_str(), extension);
        VSIStatBufL stat;
        if (VSIStatL(prj.c_str(), &stat) != 0) continue;
        if (static_cast<vsi_l_offset>(stat.st_size) > kPrjBytes)
            throw EGeoreference::unreadableSystem(prj, "larger than 1 MiB");
        GByte* bytes = nullptr;
        if (!VSIIngestFile(nullptr, prj.c_str(), &bytes, nullptr, static_cast<GIntBig>(kPrjBytes)))
            throw EGeoreference::unreadableSystem(prj, trap.reason("the file cannot be read"));
        std::string text = trimmed(reinterpret_cast<const char*>(bytes));
        VSIFree(bytes);
        if (text.empty()) return std::nullopt;  // names nothing, as if it were not there
        return SystemText{std::move(text), prj};
    }
    return std::nullopt;
}

void checkWorldFiles(const std::string& path) {
    const GdalErrorAndDataWarningTrap trap;
    for (const std::string& name : worldFileNames(path)) {
        if (!isPlainFile(name)) continue;
        GByte* bytes = nullptr;
        if (!VSIIngestFile(nullptr, name.c_str(), &bytes, nullptr, kWorldFileBytes)) {
            VSIFree(bytes);
            throw EGeoreference::badWorldFile(name, "読み込めません", trap.reason("the file cannot be read"));
        }
        const std::string text = reinterpret_cast<const char*>(bytes);
        VSIFree(bytes);
        if (const auto fault = worldFileFault(text))
            throw EGeoreference::badWorldFile(name, fault->first, fault->second);
        return;  // GDAL takes the first it finds
    }
}

std::string ownSystem(GDALDatasetH dataset, const std::string& path, bool controlPoints) {
    const GdalErrorAndDataWarningTrap trap;
    OGRSpatialReferenceH system = controlPoints ? GDALGetGCPSpatialRef(dataset) : GDALGetSpatialRef(dataset);
    std::string wkt = wktOf(system);
    if (!wkt.empty()) return wkt;
    // GDAL leaves a system it cannot read empty, or out: either is no reason to take the picture as WGS84.
    const std::string aux = path + ".aux.xml";
    if (auxNamesSystem(aux, controlPoints)) throw EGeoreference::unreadableSystem(aux, kUnknownSystem);
    if (system != nullptr) throw EGeoreference::unreadableSystem(path, kUnknownSystem);
    return {};
}

}  // namespace bmputil
