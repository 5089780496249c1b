/*
 * Turns what the user names as a tile service into a ServiceDescription, or into a WmtsReference
 * for a <GDAL_WMTS> file, and builds each tile's address from a description. readService takes an
 * http or https text as a bare XYZ template and anything else as a map source file. fromFile reads
 * that file whole, parses it with GDAL's XML parser and hands it to the reader for its first
 * recognised root element. Each reader maps the file's own placeholders onto {z} {x} {y} {-y} {s}
 * {q} and ends with checkAddress or checkTemplate. tileUrl then fills a template, or builds a WMS
 * GetMap or WMTS address, for one tile at a time.
 */
#include "geo/ServiceFile.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <variant>

#include "geo/Gdal.h"
#include "geo/HttpGet.h"
#include "geo/WebMercator.h"
#include "geo/WmtsCapabilities.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

// The largest map source file read, 1 << 20 bytes; readSourceFile refuses anything bigger before
// opening it.
constexpr std::uintmax_t kMaxSourceFileBytes = 1 << 20;

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// Searching resumes after the inserted text, so a replacement that itself contains `from` is not
// replaced again: with "{y}" to "{-y}", "a{y}" becomes "a{-y}" and the loop stops.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

bool isWebAddress(const std::string& text) {
    std::string scheme = text.substr(0, 8);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return startsWith(scheme, "http://") || startsWith(scheme, "https://");
}

// Compares two texts without regard to case; each is a copy and is lowered byte by byte.
bool sameText(std::string a, std::string b) {
    for (std::string* text : {&a, &b})
        for (char& c : *text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return a == b;
}

// Splits on any run of whitespace; an empty or blank text gives no words, and so no subdomains.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

// Addresses must be plain http or https with no control characters: a template never reaches a file, GDAL's
// virtual file systems or another protocol.
void checkAddress(const std::string& source, const std::string& url) {
    if (!isWebAddress(url))
        throw ETiles::badSource(source, "the address must begin with http:// or https://");
    // The comparison is on unsigned char, so bytes from 0x80 up pass; the bytes below 0x20, DEL
    // and the space are refused.
    for (const char c : url)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == ' ')
            throw ETiles::badSource(source, "the address holds spaces or control characters");
}

void checkTemplate(const std::string& source, const ServiceDescription& service) {
    checkAddress(source, service.url);
    // A template must carry either a quadkey or all three of level, column and row: "{z}/{x}/{-y}"
    // passes, "{z}/{x}" alone does not.
    const auto has = [&](const char* field) { return service.url.find(field) != std::string::npos; };
    const bool rows = has("{y}") || has("{-y}");
    if (!(has("{q}") || (has("{z}") && has("{x}") && rows)))
        throw ETiles::badSource(source, "the address needs {z}, {x} and {y} (or {-y}), or {q}");
    // Both levels must lie in 0..kDeepestLevel, and minZoom may not exceed maxZoom.
    if (service.minZoom < 0 || service.maxZoom > kDeepestLevel || service.minZoom > service.maxZoom)
        throw ETiles::badSource(source, "the zoom levels must lie between 0 and 30");
}

// CPLGetXMLValue follows a dotted path such as "Service.ServerUrl" below `node` and gives
// `fallback` when the element is absent.
std::string childText(CPLXMLNode* node, const char* path, const char* fallback = "") {
    return CPLGetXMLValue(node, path, fallback);
}

// An absent or empty element gives `fallback`. strtol skips leading whitespace, but the check on
// `end` refuses trailing text. So "12" passes, while "12a", "-1" and any level above kDeepestLevel
// raise ETiles::badSource.
int childInt(const std::string& source, CPLXMLNode* node, const char* path, int fallback) {
    const std::string text = childText(node, path);
    if (text.empty()) return fallback;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || value < 0 || value > kDeepestLevel)
        throw ETiles::badSource(source, std::string(path) + " is not a zoom level");
    return static_cast<int>(value);
}

// <customMapSource>: the address's {$x} style fields become ours.
ServiceDescription fromCustomMapSource(const std::string& source, CPLXMLNode* root) {
    ServiceDescription service;
    service.name = childText(root, "name");
    service.url = childText(root, "url");
    // The file's placeholders are mapped one for one; {$serverpart} and {$s} both become the
    // subdomain field.
    for (const auto& [from, to] : {std::pair{"{$x}", "{x}"},
                                   {"{$y}", "{y}"},
                                   {"{$z}", "{z}"},
                                   {"{$q}", "{q}"},
                                   {"{$invY}", "{-y}"},
                                   {"{$serverpart}", "{s}"},
                                   {"{$s}", "{s}"}})
        replaceAll(service.url, from, to);
    // MOBAC's rows counted from the south.
    if (sameText(childText(root, "invertYCoordinate"), "true")) replaceAll(service.url, "{y}", "{-y}");
    // serverParts is a whitespace-separated list; each word becomes one {s} subdomain, which
    // tileUrl picks in turn.
    service.subdomains = words(childText(root, "serverParts"));
    service.minZoom = childInt(source, root, "minZoom", 0);
    service.maxZoom = childInt(source, root, "maxZoom", 19);
    service.attribution = childText(root, "attribution");
    // The check comes after the rewriting, so the file's own placeholders must have supplied {z},
    // {x} and a row field, or else {q}.
    checkTemplate(source, service);
    return service;
}

// These are the names accepted for a <GDAL_WMS> <Projection>. checkWebMercator, used on a WMS
// service's SRS or CRS, takes only the first two.
bool isWebMercatorName(const std::string& crs) {
    return crs == "EPSG:3857" || crs == "EPSG:900913" || crs == "EPSG:3785";
}

void checkWebMercator(const std::string& source, const std::string& crs) {
    if (crs != "EPSG:3857" && crs != "EPSG:900913")
        throw ETiles::badSource(source, "only WMS services in EPSG:3857 are read, not " + crs);
}

// A WMS source goes through checkAddress and checkWebMercator rather than checkTemplate; childInt
// range-checks minZoom and maxZoom each on its own.
ServiceDescription fromCustomWmsMapSource(const std::string& source, CPLXMLNode* root) {
    ServiceDescription service;
    service.kind = ServiceDescription::Kind::Wms;
    service.name = childText(root, "name");
    service.url = childText(root, "url");
    service.layers = childText(root, "layers");
    service.styles = childText(root, "styles");
    service.version = childText(root, "version", "1.1.1");
    service.crs = childText(root, "coordinatesystem", "EPSG:3857");
    const std::string type = childText(root, "tileType", "png");
    // A tileType without a slash is a bare format name: "png" gives "image/png", while
    // "image/jpeg" is kept as written.
    service.format = type.find('/') == std::string::npos ? "image/" + type : type;
    service.minZoom = childInt(source, root, "minZoom", 0);
    service.maxZoom = childInt(source, root, "maxZoom", 19);
    checkAddress(source, service.url);
    checkWebMercator(source, service.crs);
    return service;
}

// What a <GDAL_WMS> file declares of its grid must be Web Mercator's: the projection, the data window's
// corners, one tile at the top and 256-pixel tiles. What it leaves out is taken to be so.
void checkGdalWmsGrid(const std::string& source, CPLXMLNode* root) {
    // An absent Projection passes, as does any of the three Web Mercator names.
    const std::string projection = childText(root, "Projection");
    if (!projection.empty() && !isWebMercatorName(projection))
        throw ETiles::badSource(source, "<Projection> " + projection + " is not Web Mercator (EPSG:3857)");
    const struct {
        const char* element;
        double value;
    } corners[] = {{"DataWindow.UpperLeftX", -kHalfWorld},
                   {"DataWindow.UpperLeftY", kHalfWorld},
                   {"DataWindow.LowerRightX", kHalfWorld},
                   {"DataWindow.LowerRightY", -kHalfWorld}};
    // Each corner that is written must lie within one metre of the world's edge. The negated
    // comparison also refuses NaN, and the check on `end` refuses trailing text.
    for (const auto& corner : corners) {
        const std::string text = childText(root, corner.element);
        if (text.empty()) continue;
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (*end != '\0' || !(std::abs(value - corner.value) <= 1.0))
            throw ETiles::badSource(source, "<" + std::string(corner.element) + "> " + text +
                                                " is not the edge of the Web Mercator world");
    }
    // Texts are compared as written, so "01" or " 1" is refused even though it means one.
    for (const char* element : {"DataWindow.TileCountX", "DataWindow.TileCountY"}) {
        const std::string text = childText(root, element);
        if (!text.empty() && text != "1")
            throw ETiles::badSource(source, "<" + std::string(element) + "> " + text +
                                                ": only one tile at the top level is read");
    }
    for (const char* element : {"BlockSizeX", "BlockSizeY"}) {
        const std::string text = childText(root, element);
        if (!text.empty() && text != "256")
            throw ETiles::badSource(
                source, "<" + std::string(element) + "> " + text + ": only 256-pixel tiles are read");
    }
    // YOrigin is only validated here; fromGdalWms reads it again to choose between {y} and {-y}.
    const std::string origin = childText(root, "DataWindow.YOrigin");
    if (!origin.empty() && origin != "top" && origin != "bottom" && origin != "default")
        throw ETiles::badSource(source, "<DataWindow.YOrigin> " + origin + " is neither top nor bottom");
}

// <GDAL_WMS>: the TMS and VirtualEarth services become templates, a WMS service a GetMap address.
ServiceDescription fromGdalWms(const std::string& source, CPLXMLNode* root) {
    // The grid is checked before the service kind, so a file with a wrong grid is refused whatever
    // its service.
    const std::string kind = childText(root, "Service.name");
    checkGdalWmsGrid(source, root);
    ServiceDescription service;
    service.url = childText(root, "Service.ServerUrl");
    // TileLevel gives the deepest level, with 19 when it is absent; minZoom keeps its default of
    // 0.
    service.maxZoom = childInt(source, root, "DataWindow.TileLevel", 19);
    if (kind == "TMS" || kind == "VirtualEarth") {
        // VirtualEarth rows always count from the north. A TMS's rows count from the north only
        // when YOrigin is "top", so "bottom", "default" or no YOrigin gives {-y}.
        const bool fromTop = kind == "VirtualEarth" || childText(root, "DataWindow.YOrigin") == "top";
        for (const auto& [from, to] : {std::pair{"${x}", "{x}"}, {"${z}", "{z}"}, {"${quadkey}", "{q}"}})
            replaceAll(service.url, from, to);
        replaceAll(service.url, "${y}", fromTop ? "{y}" : "{-y}");
        checkTemplate(source, service);
        return service;
    }
    if (kind == "WMS") {
        service.kind = ServiceDescription::Kind::Wms;
        service.layers = childText(root, "Service.Layers");
        service.styles = childText(root, "Service.Styles");
        service.version = childText(root, "Service.Version", "1.1.1");
        // Service.SRS wins over Service.CRS, which wins over EPSG:3857. The inner childText's
        // temporary lives until the end of the statement, so its c_str stays valid for the outer
        // call.
        service.crs = childText(root, "Service.SRS", childText(root, "Service.CRS", "EPSG:3857").c_str());
        service.format = childText(root, "Service.ImageFormat", "image/png");
        checkAddress(source, service.url);
        checkWebMercator(source, service.crs);
        return service;
    }
    throw ETiles::badSource(source, "GDAL_WMS services other than TMS, VirtualEarth and WMS are not read");
}

// <GDAL_WMTS>: the capabilities it refers to, and what it chooses among their offers.
WmtsReference fromGdalWmts(const std::string& source, CPLXMLNode* root) {
    // Only the capabilities address is checked. The choice fields stay empty when they are absent,
    // which leaves the choice to whatever later reads the capabilities.
    const std::string url = childText(root, "GetCapabilitiesUrl");
    checkAddress(source, url);
    return WmtsReference{source, url,
                         WmtsChoice{childText(root, "Layer"), childText(root, "Style"),
                                    childText(root, "TileMatrixSet"), childText(root, "Format")}};
}

// A path beginning "/vsi" is refused so that GDAL's virtual file systems are never reached; so is
// anything that is not a regular file.
std::string readSourceFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (startsWith(path, "/vsi") || !fs::is_regular_file(path, error))
        throw ETiles::badSource(path, "neither an http(s) address nor a map source file");
    // file_size with an error_code returns the largest uintmax_t on failure, so a size that cannot
    // be read is also refused as too large.
    if (fs::file_size(path, error) > kMaxSourceFileBytes)
        throw ETiles::badSource(path, "the file is larger than 1 MB");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that could not be opened leaves `in` failed and is refused here.
    if (!in) throw ETiles::badSource(path, "the file cannot be read");
    return text.str();
}

std::variant<ServiceDescription, WmtsReference> fromFile(const std::string& path) {
    // GDAL is set up before its XML parser is used. The trap is made before parsing so that the
    // refusal can carry GDAL's own message when the text is not XML.
    useGdal();
    const std::string text = readSourceFile(path);
    const GdalErrorAndDataWarningTrap trap;
    const Xml document(CPLParseXMLString(text.c_str()));
    if (!document) throw ETiles::badSource(path, trap.reason("not XML"));
    // Top-level nodes are walked in order, and the first recognised root element decides the
    // reader; other nodes, the <?xml?> declaration among them, are passed over.
    for (CPLXMLNode* node = document.get(); node != nullptr; node = node->psNext) {
        if (node->eType != CXT_Element) continue;
        const std::string root = node->pszValue;
        if (root == "customMapSource") return fromCustomMapSource(path, node);
        if (root == "customWmsMapSource") return fromCustomWmsMapSource(path, node);
        if (root == "GDAL_WMS") return fromGdalWms(path, node);
        if (root == "GDAL_WMTS") return fromGdalWmts(path, node);
    }
    throw ETiles::badSource(path, "no <customMapSource>, <customWmsMapSource>, <GDAL_WMS> or <GDAL_WMTS>");
}

// Interleaves the bits of x and y from the top level down, with x worth 1 and y worth 2 in each
// digit. For z=2, x=1, y=2 the digits are "2" then "1", giving "21"; level 0 gives the empty key.
std::string quadkey(int z, int x, int y) {
    std::string key;
    for (int level = z; level > 0; --level) {
        const int bit = 1 << (level - 1);
        key += static_cast<char>('0' + ((x & bit) != 0 ? 1 : 0) + ((y & bit) != 0 ? 2 : 0));
    }
    return key;
}

std::string wmsUrl(const ServiceDescription& service, int z, int x, int y) {
    // The tile's box is in Web Mercator metres, with rows counted from the north. Its left edge is
    // -kHalfWorld + x·span and its top edge kHalfWorld - y·span, and it is one span wide and high.
    // It is written as left,bottom,right,top.
    const double span = tileMetres(z);
    char box[160];
    std::snprintf(box, sizeof box, "%.6f,%.6f,%.6f,%.6f", -kHalfWorld + x * span, kHalfWorld - (y + 1) * span,
                  -kHalfWorld + (x + 1) * span, kHalfWorld - y * span);
    // Parameters are joined with '?' when the address has none, not at all when it already ends in
    // '?' or '&', and with '&' otherwise; "h/wms?map=a" gets '&'.
    const char separator = service.url.find('?') == std::string::npos               ? '?'
                           : service.url.back() == '?' || service.url.back() == '&' ? '\0'
                                                                                    : '&';
    std::string url = service.url;
    if (separator != '\0') url += separator;
    // WMS 1.3.0 names the system CRS and other versions name it SRS; each tile is asked for at 256
    // by 256 pixels.
    url += "SERVICE=WMS&REQUEST=GetMap&VERSION=" + service.version + "&LAYERS=" + service.layers +
           "&STYLES=" + service.styles + (service.version == "1.3.0" ? "&CRS=" : "&SRS=") + service.crs +
           "&BBOX=" + box + "&WIDTH=256&HEIGHT=256&FORMAT=" + service.format;
    return url;
}

}  // namespace

std::variant<ServiceDescription, WmtsReference> readService(const std::string& source) {
    if (!isWebAddress(source)) return fromFile(source);
    ServiceDescription service;
    service.url = source;
    checkTemplate(shownAddress(source), service);
    return service;
}

void checkServiceAddress(const std::string& source, const std::string& url) {
    checkAddress(source, url);
}

// WMS and WMTS descriptions get their own addresses. For XYZ, `turn` is taken modulo the subdomain
// count, so successive turns cycle through the subdomains.
std::string tileUrl(const ServiceDescription& service, int z, int x, int y, std::size_t turn) {
    if (service.kind == ServiceDescription::Kind::Wms) return wmsUrl(service, z, x, y);
    if (service.kind == ServiceDescription::Kind::Wmts) return wmtsTileUrl(service, z, x, y);
    std::string url = service.url;
    replaceAll(url, "{z}", std::to_string(z));
    replaceAll(url, "{x}", std::to_string(x));
    replaceAll(url, "{y}", std::to_string(y));
    // {-y} counts rows from the south: at z=3, row 1 becomes 8 - 1 - 1 = 6. The {y} replacement
    // before it leaves "{-y}" untouched, since the two texts differ.
    replaceAll(url, "{-y}", std::to_string((1 << z) - 1 - y));
    replaceAll(url, "{q}", quadkey(z, x, y));
    replaceAll(url, "{s}", service.subdomains[turn % service.subdomains.size()]);
    return url;
}

}  // namespace bmputil
