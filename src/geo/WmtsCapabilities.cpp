/*
 * Reads a WMTS capabilities document into the ServiceDescription of one layer and fills in its
 * tile addresses. wmtsService parses the XML and picks the layer, its style and a Web Mercator
 * matrix set whose levels are found by tile size, scale and corner. It then settles the format and
 * builds an address from the layer's tile template, or else from a KVP GetTile address, leaving
 * {TileMatrix}, {TileRow} and {TileCol} in it. wmtsTileUrl fills those three for each tile,
 * looking up the matrix identifier by level.
 */
#include "geo/WmtsCapabilities.h"

#include <cpl_conv.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "geo/Gdal.h"
#include "geo/HttpGet.h"
#include "geo/WebMercator.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

constexpr double kScaleTolerance = 1e-5;  // relative; levels lie a factor of two apart

using Dimensions = std::vector<std::pair<std::string, std::string>>;  // identifier, value

// The byte is cast to unsigned char because tolower of a negative char is undefined; every
// character keeps its length, which replaceField relies on.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool sameWord(const std::string& a, const std::string& b) {
    return lower(a) == lower(b);
}

// Replaces every {name} in `text`, the name's case ignored: services write {TileMatrix} and {tilematrix}.
void replaceField(std::string& text, const std::string& name, const std::string& value) {
    // Each search runs over a freshly lowered copy, since replacing changes the text and lowering
    // keeps positions. It resumes past the value put in, so a value that holds the field itself,
    // as restUrl's {TileMatrix} does, is not replaced again; the braces keep {TileMatrix} from
    // matching inside {TileMatrixSet}.
    const std::string field = lower("{" + name + "}");
    for (std::size_t at = lower(text).find(field); at != std::string::npos;
         at = lower(text).find(field, at + value.size()))
        text.replace(at, field.size(), value);
}

// `value` as it may stand in an address: letters, digits and - _ . ~ : / as they are, the rest %-escaped.
std::string escaped(const std::string& value) {
    constexpr std::string_view kKept = "-_.~:/";
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || kKept.find(c) != std::string_view::npos) {
            out += c;
        } else {
            // Each byte of a multibyte character is escaped on its own, its high four bits giving
            // the first hex digit and its low four the second: a space, 0x20, gives %20.
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

std::string text(CPLXMLNode* node, const char* path) {
    // An absent path gives the empty default; blanks at both ends are trimmed, and a value made
    // only of blanks gives empty.
    const std::string value = CPLGetXMLValue(node, path, "");
    const std::size_t first = value.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
}

// Only direct element children, in document order; a null node gives none, so a parent missing
// from CPLGetXMLNode needs no check before the call.
std::vector<CPLXMLNode*> children(CPLXMLNode* node, std::string_view name) {
    std::vector<CPLXMLNode*> out;
    for (CPLXMLNode* child = node != nullptr ? node->psChild : nullptr; child != nullptr;
         child = child->psNext)
        if (child->eType == CXT_Element && name == child->pszValue) out.push_back(child);
    return out;
}

std::string inQuotes(const std::string& name) {
    return "'" + name + "'";
}

bool isWebMercator(const std::string& crs) {
    const std::string name = lower(crs);
    // The code is what follows the last ':' or '/': "urn:ogc:def:crs:EPSG::3857" and "EPSG:3857"
    // both give 3857, while a name without epsg, such as a bare "3857", is refused.
    const std::size_t at = name.find_last_of(":/");
    if (name.find("epsg") == std::string::npos || at == std::string::npos) return false;
    const std::string code = name.substr(at + 1);
    return code == "3857" || code == "900913" || code == "3785" || code == "102100" || code == "102113";
}

// The level of Web Mercator that `matrix` is: 256-pixel tiles from the world's north-west corner at the
// scale of a level. Identifiers differ between services ("5", "05", "EPSG:3857:5"), so they are not read.
std::optional<int> levelOf(CPLXMLNode* matrix) {
    const auto number = [&](const char* path) {
        const std::string value = text(matrix, path);
        char* end = nullptr;
        const double parsed = CPLStrtod(value.c_str(), &end);
        // A missing field, or one with anything after its number, gives NaN, which fails every
        // comparison below, so the matrix is refused.
        return value.empty() || *end != '\0' ? std::nan("") : parsed;
    };
    if (number("TileWidth") != kTilePixels || number("TileHeight") != kTilePixels) return std::nullopt;
    const double scale = number("ScaleDenominator");
    if (!(scale > 0)) return std::nullopt;
    // A scale of kLevelZeroScale / 1024 gives log2 = 10 and so z = 10; the test below then refuses
    // any scale further than kScaleTolerance from that level's own, such as one halfway between
    // two levels.
    const double z = std::round(std::log2(kLevelZeroScale / scale));
    if (!(z >= 0 && z <= kDeepestLevel) ||
        std::abs(scale * std::exp2(z) / kLevelZeroScale - 1) > kScaleTolerance)
        return std::nullopt;
    const std::string corner = text(matrix, "TopLeftCorner");
    char* end = nullptr;
    const double x = CPLStrtod(corner.c_str(), &end);
    // The corner is x and then y, separated by blanks, with the second read from where the first
    // ended; it must be the world's north-west corner (−kHalfWorld, kHalfWorld).
    const double y = CPLStrtod(end, &end);
    // Services round the corner differently (20037508.34, 20037508.3427892): a tenth of a pixel is slack.
    const double slack = std::max(0.01, 2 * kHalfWorld / worldPixels(static_cast<int>(z)) / 10);
    if (!(std::abs(x + kHalfWorld) <= slack && std::abs(y - kHalfWorld) <= slack)) return std::nullopt;
    return static_cast<int>(z);
}

struct Levels {
    // matrices is indexed by level from 0, with entries below minZoom left empty; maxZoom −1
    // against minZoom 0 is a run of length −1, shorter than any run found.
    int minZoom = 0, maxZoom = -1;
    std::vector<std::string> matrices;  // by level
};

// The Web Mercator levels of the matrix set `set` that the layer's `link` to it allows, or nullopt with `why`
// saying what it lacks. A set with a gap between its levels gives its longest run of levels, the deeper of
// two runs as long.
std::optional<Levels> webMercatorLevels(CPLXMLNode* set, const std::string& name, CPLXMLNode* link,
                                        std::string& why) {
    const std::string crs = text(set, "SupportedCRS");
    if (!isWebMercator(crs)) {
        why = "the tile matrix set " + inQuotes(name) + " is in " + (crs.empty() ? "no named CRS" : crs) +
              ", not Web Mercator (EPSG:3857)";
        return std::nullopt;
    }
    // The layer's link may limit it to some of the set's matrices.
    std::set<std::string> limited;
    for (CPLXMLNode* limits : children(CPLGetXMLNode(link, "TileMatrixSetLimits"), "TileMatrixLimits"))
        limited.insert(text(limits, "TileMatrix"));
    std::map<int, std::string> found;
    for (CPLXMLNode* matrix : children(set, "TileMatrix")) {
        const std::string identifier = text(matrix, "Identifier");
        if (!limited.empty() && limited.count(identifier) == 0) continue;
        // found is ordered by level; emplace keeps the first matrix met when two give the same
        // level.
        if (const std::optional<int> z = levelOf(matrix)) found.emplace(*z, identifier);
    }
    if (found.empty()) {
        why = "the tile matrix set " + inQuotes(name) +
              " has no level of 256-pixel tiles on the Web Mercator grid";
        return std::nullopt;
    }
    Levels levels;
    for (auto it = found.begin(); it != found.end();) {
        const int first = it->first;
        int last = first;
        while (++it != found.end() && it->first == last + 1) ++last;
        // Runs are met shallowest first, and >= lets a later run of the same length replace an
        // earlier one: levels 0–3 and 5–8 both span 3, so 5–8 is kept.
        if (last - first >= levels.maxZoom - levels.minZoom) {
            levels.minZoom = first;
            levels.maxZoom = last;
        }
    }
    levels.matrices.resize(static_cast<std::size_t>(levels.maxZoom) + 1);
    for (int z = levels.minZoom; z <= levels.maxZoom; ++z)
        levels.matrices[static_cast<std::size_t>(z)] = found[z];
    return levels;
}

CPLXMLNode* chosenLayer(const std::string& source, const std::string& url, CPLXMLNode* contents,
                        const std::string& name) {
    const std::vector<CPLXMLNode*> layers = children(contents, "Layer");
    // With no name asked for, the first layer listed is taken; a name must equal an Identifier
    // exactly, case counted.
    if (name.empty()) {
        if (layers.empty()) throw ETiles::badSource(source, "the capabilities list no layer");
        return layers.front();
    }
    for (CPLXMLNode* layer : layers)
        if (text(layer, "Identifier") == name) return layer;
    throw ETiles::noLayer(shownAddress(url), name);
}

std::string chosenStyle(const std::string& source, CPLXMLNode* layer, const std::string& name) {
    const std::vector<CPLXMLNode*> styles = children(layer, "Style");
    if (!name.empty()) {
        for (CPLXMLNode* style : styles)
            if (text(style, "Identifier") == name) return name;
        throw ETiles::badSource(
            source, "the layer " + inQuotes(text(layer, "Identifier")) + " has no style " + inQuotes(name));
    }
    // With no style asked for, the one whose isDefault reads true in any case is taken, else the
    // first listed, else "default" when the layer lists none.
    for (CPLXMLNode* style : styles)
        if (sameWord(text(style, "isDefault"), "true")) return text(style, "Identifier");
    return styles.empty() ? "default" : text(styles.front(), "Identifier");
}

// The matrix set named, else the first of the layer's sets in Web Mercator, with its levels.
std::pair<std::string, Levels> chosenMatrixSet(const std::string& source, CPLXMLNode* contents,
                                               CPLXMLNode* layer, const std::string& name) {
    const std::string layerName = inQuotes(text(layer, "Identifier"));
    std::vector<std::pair<std::string, CPLXMLNode*>> linked;
    // Links are tried in the layer's order, and the first whose set has Web Mercator levels is
    // taken; when none has, each link's reason is joined by "; " into one error.
    for (CPLXMLNode* link : children(layer, "TileMatrixSetLink"))
        if (name.empty() || text(link, "TileMatrixSet") == name)
            linked.emplace_back(text(link, "TileMatrixSet"), link);
    if (linked.empty() && !name.empty())
        throw ETiles::badSource(
            source, "the layer " + layerName + " does not use the tile matrix set " + inQuotes(name));
    if (linked.empty())
        throw ETiles::badSource(source, "the layer " + layerName + " names no tile matrix set");
    std::string reasons;
    for (const auto& [id, link] : linked) {
        // This stays the reason when no set with this identifier is described; webMercatorLevels
        // replaces it when the set falls short. Only the first set with the identifier is looked
        // at.
        std::string why = "the tile matrix set " + inQuotes(id) + " is not described";
        for (CPLXMLNode* set : children(contents, "TileMatrixSet"))
            if (text(set, "Identifier") == id) {
                if (std::optional<Levels> levels = webMercatorLevels(set, id, link, why))
                    return {id, *levels};
                break;
            }
        reasons += (reasons.empty() ? "" : "; ") + why;
    }
    throw ETiles::badSource(source, reasons);
}

Dimensions dimensionsOf(CPLXMLNode* layer) {
    Dimensions out;
    for (CPLXMLNode* dimension : children(layer, "Dimension")) {
        std::string value = text(dimension, "Default");
        if (value.empty()) value = text(dimension, "Value");
        out.emplace_back(text(dimension, "Identifier"), value);
    }
    return out;
}

// The KVP GetTile address the capabilities name (a Get without a GetEncoding constraint takes any
// encoding), else the capabilities' own address when they were asked for by KVP themselves.
std::string kvpAddress(CPLXMLNode* capabilities, const std::string& url) {
    for (CPLXMLNode* operation : children(CPLGetXMLNode(capabilities, "OperationsMetadata"), "Operation")) {
        if (text(operation, "name") != "GetTile") continue;
        for (CPLXMLNode* get : children(CPLGetXMLNode(operation, "DCP.HTTP"), "Get")) {
            bool kvp = true;
            // A Get with GetEncoding constraints counts only when the last of them allows KVP,
            // case ignored; the first Get that counts and has an href is taken.
            for (CPLXMLNode* constraint : children(get, "Constraint")) {
                if (text(constraint, "name") != "GetEncoding") continue;
                const std::vector<CPLXMLNode*> values =
                    children(CPLGetXMLNode(constraint, "AllowedValues"), "Value");
                kvp = std::any_of(values.begin(), values.end(),
                                  [](CPLXMLNode* value) { return sameWord(text(value, ""), "KVP"); });
            }
            if (kvp && !text(get, "href").empty()) return text(get, "href");
        }
    }
    const std::size_t query = url.find('?');
    // The capabilities' own address up to and including '?', with its query dropped:
    // "…/wmts?REQUEST=GetCapabilities" gives "…/wmts?"; with no '?' the result is empty, meaning
    // there is no KVP address.
    return query == std::string::npos ? "" : url.substr(0, query + 1);
}

std::string kvpUrl(const std::string& address, const ServiceDescription& service,
                   const Dimensions& dimensions) {
    std::string url = address;
    // A '?' is added when the address has none, and a '&' when its query does not already end in
    // '?' or '&': "a?x=1" becomes "a?x=1&SERVICE=…".
    if (url.find('?') == std::string::npos)
        url += '?';
    else if (url.back() != '?' && url.back() != '&')
        url += '&';
    // TILEMATRIXSET takes service.crs, which holds the chosen matrix set's identifier; the three
    // braced tile fields are left for wmtsTileUrl.
    url += "SERVICE=WMTS&REQUEST=GetTile&VERSION=1.0.0&LAYER=" + escaped(service.layers) +
           "&STYLE=" + escaped(service.styles) + "&TILEMATRIXSET=" + escaped(service.crs) +
           "&TILEMATRIX={TileMatrix}&TILEROW={TileRow}&TILECOL={TileCol}&FORMAT=" + escaped(service.format);
    for (const auto& [name, value] : dimensions) url += "&" + escaped(name) + "=" + escaped(value);
    return url;
}

// The layer's RESTful tile template in `format` (any format when none was asked for), or empty.
std::string restTemplate(CPLXMLNode* layer, const std::string& format, bool formatAsked) {
    for (CPLXMLNode* resource : children(layer, "ResourceURL")) {
        const std::string type = text(resource, "resourceType"), offered = text(resource, "format");
        // The first tile template wins; when a format was asked for, a template offering another
        // format is passed over, and one naming no format is taken.
        if (sameWord(type, "tile") && (!formatAsked || offered.empty() || offered == format))
            return text(resource, "template");
    }
    return "";
}

std::string restUrl(std::string url, const ServiceDescription& service, const Dimensions& dimensions) {
    replaceField(url, "Style", escaped(service.styles));
    replaceField(url, "TileMatrixSet", escaped(service.crs));
    for (const auto& [name, value] : dimensions) replaceField(url, name, escaped(value));
    // The tile fields are rewritten in the exact case that the check in wmtsService and kvpUrl
    // use, so {tilerow} becomes {TileRow}.
    for (const char* field : {"TileMatrix", "TileRow", "TileCol"})
        replaceField(url, field, "{" + std::string(field) + "}");
    return url;
}

Xml parsed(const std::string& url, const std::string& document) {
    const GdalErrorAndDataWarningTrap trap;
    Xml root(CPLParseXMLString(document.c_str()));
    if (!root) throw ETiles::notCapabilities(shownAddress(url));
    // Namespace prefixes are stripped so that the element paths used throughout match whatever
    // prefix the document uses; the top level must then hold a Capabilities element.
    CPLStripXMLNamespace(root.get(), nullptr, TRUE);
    if (CPLGetXMLNode(root.get(), "=Capabilities") == nullptr)
        throw ETiles::notCapabilities(shownAddress(url));
    return root;
}

}  // namespace

ServiceDescription wmtsService(const std::string& source, const std::string& url, const std::string& document,
                               const WmtsChoice& choice) {
    useGdal();
    const Xml root = parsed(url, document);
    CPLXMLNode* capabilities = CPLGetXMLNode(root.get(), "=Capabilities");
    CPLXMLNode* contents = CPLGetXMLNode(capabilities, "Contents");
    CPLXMLNode* layer = chosenLayer(source, url, contents, choice.layer);
    ServiceDescription service;
    service.kind = ServiceDescription::Kind::Wmts;
    service.layers = text(layer, "Identifier");
    service.name = text(layer, "Title").empty() ? service.layers : text(layer, "Title");
    service.styles = chosenStyle(source, layer, choice.style);
    Levels levels;
    std::tie(service.crs, levels) = chosenMatrixSet(source, contents, layer, choice.matrixSet);
    service.minZoom = levels.minZoom;
    service.maxZoom = levels.maxZoom;
    service.matrices = std::move(levels.matrices);
    // The format asked for, else the layer's first Format, else the format of its first
    // ResourceURL, else image/png.
    service.format = !choice.format.empty() ? choice.format : text(layer, "Format");
    if (service.format.empty()) service.format = text(layer, "ResourceURL.format");
    if (service.format.empty()) service.format = "image/png";
    const Dimensions dimensions = dimensionsOf(layer);
    // With no format asked for, any tile template is taken, even one in a format other than the
    // layer's first.
    const std::string rest = restTemplate(layer, service.format, !choice.format.empty());
    const std::string kvp = kvpAddress(capabilities, url);
    if (!rest.empty())
        service.url = restUrl(rest, service, dimensions);
    else if (!kvp.empty())
        service.url = kvpUrl(kvp, service, dimensions);
    else
        throw ETiles::badSource(source, "the layer " + inQuotes(service.layers) +
                                            " has no tile address (no tile ResourceURL, no KVP GetTile)");
    // Whichever way the address was built, it must hold all three tile fields, so a template that
    // lacks one is refused here rather than at each tile.
    for (const char* field : {"{TileMatrix}", "{TileRow}", "{TileCol}"})
        if (service.url.find(field) == std::string::npos)
            throw ETiles::badSource(source, "the layer's tile address lacks " + std::string(field));
    return service;
}

std::string wmtsTileUrl(const ServiceDescription& service, int z, int x, int y) {
    std::string url = service.url;
    replaceField(url, "TileRow", std::to_string(y));
    replaceField(url, "TileCol", std::to_string(x));
    // z must lie between minZoom and maxZoom: below that range the entry is empty, and past
    // maxZoom at throws std::out_of_range. Identifiers such as "EPSG:3857:5" keep their colons
    // when escaped.
    replaceField(url, "TileMatrix", escaped(service.matrices.at(static_cast<std::size_t>(z))));
    return url;
}

}  // namespace bmputil
