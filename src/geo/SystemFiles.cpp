#include "geo/SystemFiles.h"

#include <cpl_conv.h>
#include <cpl_minixml.h>
#include <cpl_vsi.h>
#include <ogr_srs_api.h>

#include <memory>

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

struct XmlCloser {
    void operator()(CPLXMLNode* node) const { CPLDestroyXMLNode(node); }
};

// Whether the .aux.xml at `aux` gives a coordinate system for the transform or for the control points.
bool auxNamesSystem(const std::string& aux, bool controlPoints) {
    VSIStatBufL stat;
    if (VSIStatL(aux.c_str(), &stat) != 0) return false;
    const std::unique_ptr<CPLXMLNode, XmlCloser> root(CPLParseXMLFile(aux.c_str()));
    if (root == nullptr) return false;
    const char* text =
        CPLGetXMLValue(root.get(), controlPoints ? "=PAMDataset.GCPList.Projection" : "=PAMDataset.SRS", "");
    return text != nullptr && *text != '\0';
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
