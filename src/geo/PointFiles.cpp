/*
 * Reads ground control points from three text formats into a ControlPointSet: a .points table of
 * map and source coordinates, an OziExplorer .map, and an XML list of GCP elements. It also writes
 * a set back as a .points file, or a fit as a world file with a .prj beside it.
 * readControlPointFile picks the reader by extension; each reader splits the text with the shared
 * line and field helpers and reports a bad line through LineFault with its 1-based number. A
 * .points file counts sourceY upward as zero or negative numbers, so pixelY is stored as its
 * negation and pointsText negates it back. Points of a .map are converted to WGS84 by
 * DatumConverter; the other two formats keep their coordinates in the system their file names,
 * with crs left empty when that system is WGS84.
 */
#include "geo/PointFiles.h"

#include <cpl_minixml.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "angle/NumberReader.h"
#include "geo/Crs.h"
#include "geo/Gdal.h"
#include "support/Exceptions.h"
#include "support/FileBytes.h"
#include "support/NumberText.h"
#include "support/OutputFile.h"

namespace bmputil {
namespace {

// The six ASCII whitespace characters, tested one by one so that neither the locale nor the
// signedness of char changes the answer.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The result is a view into the same text, so it is valid only while that text lives; an all-blank
// text gives an empty view.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Splits on '\n' and drops one trailing '\r' from each line, so LF and CRLF files read alike. A
// final newline adds no empty line: "a\nb\n" gives "a" and "b", because the loop stops once the
// text is empty. An empty text gives no lines. Index i of the result is the file's line i + 1,
// which the readers' messages rely on.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        result.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return result;
}

// Always gives at least one field, each trimmed: "1, 2,,3" gives "1", "2", "", "3", and an empty
// line gives a single empty field, so indexing [0] on the result is always possible.
std::vector<std::string_view> fields(std::string_view line, char separator) {
    std::vector<std::string_view> result;
    for (;;) {
        const std::size_t end = line.find(separator);
        result.push_back(trimmed(line.substr(0, end)));
        if (end == std::string_view::npos) return result;
        line.remove_prefix(end + 1);
    }
}

// A whole field as a finite decimal number.
std::optional<double> numberOf(std::string_view field) {
    // A field with anything before or after the number, an empty field, an infinity or a NaN all
    // give nothing; callers turn that into their own message.
    field = trimmed(field);
    const NumberRead number = readNumber(field);
    if (number.length == 0 || number.length != field.size() || !std::isfinite(number.value))
        return std::nullopt;
    return number.value;
}

// Case-insensitive ASCII comparison, used for column names, datum names and extensions. Lengths
// must match exactly, which is why fields are trimmed before they reach it.
bool same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// What to say of a line that cannot be read.
class LineFault {
  public:
    // file_ is kept by reference, so the name passed in must outlive the LineFault; each reader
    // passes its own name parameter, which does. The line number is turned into text once, here.
    LineFault(const std::string& file, std::size_t line) : file_(file), line_(std::to_string(line)) {}
    // Only builds the exception; callers write `throw fault(...)`.
    EControlPoint operator()(const std::string& japanese, const std::string& english) const {
        return EControlPoint::badLine(file_, line_, LocalizedText{japanese, english});
    }

  private:
    const std::string& file_;
    std::string line_;
};

// The system a file names, empty for WGS84 latitude and longitude.
std::string systemOrWgs84(const std::string& text, const std::string& file) {
    // A system that is WGS84 is dropped to the empty string, the set's mark for WGS84; any other
    // is kept as the text it was named by, not as WKT.
    useGdal();
    const OGRSpatialReference system = systemFromText(text, file);
    return isWgs84(system) ? std::string() : text;
}

// The WKT text is allocated by GDAL's CPL and freed here with CPLFree; a failed export yields an
// empty string.
std::string wktOf(const OGRSpatialReference& system) {
    char* text = nullptr;
    system.exportToWkt(&text);
    std::string wkt = text != nullptr ? text : "";
    CPLFree(text);
    return wkt;
}

std::string wgs84Wkt() {
    useGdal();
    return wktOf(wgs84());
}

// Points from one datum (and UTM zones on it) to WGS84.
class DatumConverter {
  public:
    // Both ends use the traditional GIS axis order, so Transform takes x as longitude or easting
    // and y as latitude or northing, as ControlPoint.x and y hold them.
    DatumConverter(const OGRSpatialReference& datum) : datum_(datum) {
        datum_.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        to_ = wgs84();
        to_.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    }

    // Longitude and latitude on the datum, or easting and northing in UTM `zone`, to WGS84; false when PROJ
    // cannot.
    bool toWgs84(double& x, double& y, int zone = 0, bool north = true) const {
        // A copy per call, so that making it a UTM projection leaves the stored datum geographic;
        // zone 0 means plain longitude and latitude. A new transformation is built for every
        // point.
        OGRSpatialReference from = datum_;
        if (zone != 0) {
            from.SetProjCS("UTM");
            from.SetUTM(zone, north);
        }
        const std::unique_ptr<OGRCoordinateTransformation> transform(
            OGRCreateCoordinateTransformation(&from, &to_));
        // x and y are changed in place; on false they may hold partial values, and every caller
        // throws then.
        return transform && transform->Transform(1, &x, &y) && std::isfinite(x) && std::isfinite(y);
    }

  private:
    OGRSpatialReference datum_, to_;
};

// The WGS84 and Tokyo datums of an OziExplorer .map, by the names it gives them.
std::optional<OGRSpatialReference> oziDatum(std::string_view name) {
    // EPSG 4326 is WGS 84 and EPSG 4301 is Tokyo; names are compared ignoring case, so "wgs84" is
    // accepted too, and any other datum gives nothing.
    OGRSpatialReference datum;
    if (same(name, "WGS 84") || same(name, "WGS84"))
        datum.importFromEPSG(4326);
    else if (same(name, "Tokyo"))
        datum.importFromEPSG(4301);
    else
        return std::nullopt;
    return datum;
}

// Latitude comes first, taken from the field text as written, so the label shows a point as its
// file spells it.
std::string degreesLabel(std::string_view latitude, std::string_view longitude) {
    return std::string(latitude) + " / " + std::string(longitude);
}

}  // namespace

ControlPointSet readPointsText(std::string_view text, const std::string& name) {
    ControlPointSet set;
    const std::vector<std::string_view> all = lines(text);
    int mapX = -1, mapY = -1, sourceX = -1, sourceY = -1, enable = -1;
    bool header = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const LineFault fault(name, i + 1);
        std::string_view line = all[i];
        // A UTF-8 byte order mark is removed from the first line only.
        if (i == 0 && line.size() >= 3 && static_cast<unsigned char>(line[0]) == 0xEF &&
            static_cast<unsigned char>(line[1]) == 0xBB && static_cast<unsigned char>(line[2]) == 0xBF)
            line.remove_prefix(3);  // a byte order mark
        if (trimmed(line).empty()) continue;
        // Tested on the untrimmed line and before the general '#' skip, so "#CRS:" must start the
        // line; with leading blanks it is read as a comment.
        if (line.starts_with("#CRS:")) {
            // Since no point can be read before the header, this requires the #CRS: line to come
            // before the header line.
            if (header || !set.points.empty())
                throw fault("#CRS: 行が先頭にありません", "the #CRS: line is not the first");
            const std::string crs(trimmed(line.substr(5)));
            // An empty "#CRS:" leaves crs empty, that is, WGS84.
            if (!crs.empty()) set.crs = systemOrWgs84(crs, name);  // GIS tools write "#CRS: " for none
            continue;
        }
        if (line.starts_with("#")) continue;
        // The separator is chosen per line: a tab anywhere makes the line tab-separated, otherwise
        // commas separate, so the header and the rows may differ.
        const char separator = line.find('\t') != std::string_view::npos ? '\t' : ',';
        const std::vector<std::string_view> parts = fields(line, separator);
        if (!header) {
            // The first line that is neither blank nor a comment is the header. Unknown columns
            // are ignored, and a name given twice takes its later column.
            for (std::size_t column = 0; column < parts.size(); ++column) {
                const std::string_view field = parts[column];
                const int at = static_cast<int>(column);
                if (same(field, "mapX"))
                    mapX = at;
                else if (same(field, "mapY"))
                    mapY = at;
                else if (same(field, "sourceX") || same(field, "pixelX"))
                    sourceX = at;
                else if (same(field, "sourceY") || same(field, "pixelY"))
                    sourceY = at;
                else if (same(field, "enable"))
                    enable = at;
            }
            if (mapX < 0 || mapY < 0 || sourceX < 0 || sourceY < 0)
                throw fault(
                    "見出し行に mapX, mapY, sourceX (pixelX), sourceY (pixelY) の列がそろっていません",
                    "the header does not name the columns mapX, mapY, sourceX (or pixelX) and sourceY (or "
                    "pixelY)");
            header = true;
            continue;
        }
        // Four columns suffice here even when a named column lies further right; field() then
        // gives an empty view, which number() reports, for example "mapX '' is not a number".
        if (parts.size() < 4) throw fault("列が 4 つ未満です", "it has fewer than 4 columns");
        const auto field = [&parts](int column) {
            return column < static_cast<int>(parts.size()) ? parts[static_cast<std::size_t>(column)]
                                                           : std::string_view();
        };
        const auto number = [&](int column, const char* what) {
            const std::optional<double> value = numberOf(field(column));
            if (!value)
                throw fault(
                    std::string(what) + " の値 '" + std::string(field(column)) + "' が数ではありません",
                    std::string(what) + " '" + std::string(field(column)) + "' is not a number");
            return *value;
        };
        ControlPoint point;
        point.x = number(mapX, "mapX");
        point.y = number(mapY, "mapY");
        point.pixelX = number(sourceX, "sourceX");
        const double up = number(sourceY, "sourceY");
        // sourceY must be zero or negative; -120.5 becomes pixelY 120.5, counted downward from the
        // top edge.
        if (up > 0.0)
            throw fault("sourceY が正の数です (画像の座標ではなく、位置情報のある画像の座標です)",
                        "sourceY is positive: these are a georeferenced picture's coordinates, not pixels "
                        "upward from its top-left corner");
        point.pixelY = -up;
        // An absent or empty enable field leaves enabled as the ControlPoint was built. Only "0"
        // and "1" are accepted, so "true" or "yes" is an error.
        if (enable >= 0 && !field(enable).empty()) {
            if (field(enable) == "0")
                point.enabled = false;
            else if (field(enable) != "1")
                throw fault("enable の値 '" + std::string(field(enable)) + "' が 0 でも 1 でもありません",
                            "enable '" + std::string(field(enable)) + "' is neither 0 nor 1");
        }
        point.label = degreesLabel(field(mapY), field(mapX));
        set.points.push_back(point);
    }
    // A file of comments and blank lines gets the missing-header message rather than the no-points
    // one.
    if (!header)
        throw EControlPoint::badFile(name, {"見出し行 (mapX,mapY,sourceX,sourceY,...) がありません",
                                            "it has no header line (mapX,mapY,sourceX,sourceY,...)"});
    if (set.points.empty()) throw EControlPoint::badFile(name, {"制御点がありません", "it holds no point"});
    return set;
}

ControlPointSet readOziMapText(std::string_view text, const std::string& name) {
    useGdal();
    const std::vector<std::string_view> all = lines(text);
    // The first line must start with the format's name after trimming; the datum is the first
    // field of the fifth line, index 4.
    if (all.empty() || !trimmed(all[0]).starts_with("OziExplorer Map Data File"))
        throw EControlPoint::badFile(
            name, {"OziExplorer の .map ファイルではありません", "it is not an OziExplorer .map file"});
    if (all.size() < 5)
        throw EControlPoint::badFile(name, {"測地系の行がありません", "it has no datum line"});
    const std::string_view datumName = fields(all[4], ',')[0];
    const std::optional<OGRSpatialReference> datum = oziDatum(datumName);
    if (!datum)
        throw EControlPoint::badLine(
            name, "5",
            {"測地系 '" + std::string(datumName) + "' には対応していません (WGS 84, Tokyo)",
             "the datum '" + std::string(datumName) + "' is not one read here (WGS 84, Tokyo)"});
    const DatumConverter converter(*datum);
    ControlPointSet set;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string_view line = all[i];
        // Only lines starting with "Point" at their very first character are read; other lines are
        // skipped without checks.
        if (!line.starts_with("Point")) continue;
        const LineFault fault(name, i + 1);
        const std::vector<std::string_view> f = fields(line, ',');
        // Seventeen fields are needed because indexes 2 to 16 are read below.
        if (f.size() < 17) throw fault("列が 17 未満です", "it has fewer than 17 fields");
        // A Point line with both pixel fields empty is an unused slot and is skipped; a line with
        // only one of them empty is an error.
        if (f[2].empty() && f[3].empty()) continue;  // an unused point
        const std::optional<double> px = numberOf(f[2]), py = numberOf(f[3]);
        if (!px || !py) throw fault("画素の位置が数ではありません", "the pixel position is not two numbers");
        ControlPoint point;
        point.pixelX = *px, point.pixelY = *py;
        // Either degree field being present selects latitude and longitude; otherwise the point
        // must be given in UTM.
        const bool inDegrees = !f[6].empty() || !f[9].empty();
        if (inDegrees) {
            const std::optional<double> latD = numberOf(f[6]), latM = numberOf(f[7]), lonD = numberOf(f[9]),
                                        lonM = numberOf(f[10]);
            if (!latD || !latM || !lonD || !lonM)
                throw fault("緯度か経度の度・分が数ではありません",
                            "the degrees or minutes of its latitude or longitude are not numbers");
            if ((f[8] != "N" && f[8] != "S") || (f[11] != "E" && f[11] != "W"))
                throw fault("緯度は N か S、経度は E か W のはずです",
                            "the latitude must be N or S and the longitude E or W");
            // Degrees plus minutes over 60, then the hemisphere's sign: 35 and 30.6 with N give
            // 35.51; S or W negates.
            point.y = (*latD + *latM / 60.0) * (f[8] == "S" ? -1.0 : 1.0);
            point.x = (*lonD + *lonM / 60.0) * (f[11] == "W" ? -1.0 : 1.0);
            point.label = std::string(f[6]) + " " + std::string(f[7]) + std::string(f[8]) + " / " +
                          std::string(f[9]) + " " + std::string(f[10]) + std::string(f[11]);
            // Converted even when the datum is WGS 84, which leaves the values as they are; Tokyo
            // points are shifted onto WGS84.
            if (!converter.toWgs84(point.x, point.y))
                throw fault("WGS84 に変換できません", "it cannot be converted to WGS84");
        } else {
            const std::optional<double> zone = numberOf(f[13]), easting = numberOf(f[14]),
                                        northing = numberOf(f[15]);
            if (!zone || !easting || !northing)
                throw fault("緯度経度も UTM の座標もありません",
                            "it has neither latitude and longitude nor a UTM zone, easting and northing");
            // Fields 13 to 16 hold zone, easting, northing and hemisphere; the zone must be a
            // whole number from 1 to 60, so "54.5" is refused.
            if (*zone < 1 || *zone > 60 || *zone != std::floor(*zone))
                throw fault("UTM のゾーンが 1 から 60 の整数ではありません",
                            "the UTM zone is not a whole number from 1 to 60");
            if (f[16] != "N" && f[16] != "S")
                throw fault("UTM の半球が N か S ではありません", "the UTM hemisphere is neither N nor S");
            point.x = *easting, point.y = *northing;
            point.label = "UTM " + std::string(f[13]) + std::string(f[16]) + " " + std::string(f[14]) + " " +
                          std::string(f[15]);
            if (!converter.toWgs84(point.x, point.y, static_cast<int>(*zone), f[16] == "N"))
                throw fault("WGS84 に変換できません", "it cannot be converted to WGS84");
        }
        set.points.push_back(point);
    }
    if (set.points.empty())
        throw EControlPoint::badFile(name,
                                     {"使われている Point 行がありません", "it has no Point line in use"});
    return set;
}

ControlPointSet readGcpListText(std::string_view text, const std::string& name) {
    useGdal();
    const std::string whole(text);
    const std::unique_ptr<CPLXMLNode, decltype(&CPLDestroyXMLNode)> tree(CPLParseXMLString(whole.c_str()),
                                                                         &CPLDestroyXMLNode);
    // A parse failure and a document without a GCPList element both end in the same message.
    const CPLXMLNode* list = tree ? CPLSearchXMLNode(tree.get(), "=GCPList") : nullptr;
    if (list == nullptr)
        throw EControlPoint::badFile(name, {"<GCPList> がありません", "it holds no <GCPList>"});
    ControlPointSet set;
    const char* projection = CPLGetXMLValue(list, "Projection", "");
    // An empty or absent Projection leaves crs empty, which means WGS84.
    if (*projection != '\0') set.crs = systemOrWgs84(projection, name);
    // The line of the n-th <GCP element, for messages.
    std::size_t searched = 0, line = 1;
    for (const CPLXMLNode* node = list->psChild; node != nullptr; node = node->psNext) {
        if (node->eType != CXT_Element || std::string_view(node->pszValue) != "GCP") continue;
        // Each GCP element's line is found by scanning the raw text for the next "<GCP" that is
        // not "<GCPList" and adding the newlines passed since the previous one. This matches
        // elements to tags in document order; when no tag is found, the last line found is reused.
        std::size_t at = whole.find("<GCP", searched);
        while (at != std::string::npos && whole.compare(at, 8, "<GCPList") == 0)
            at = whole.find("<GCP", at + 1);
        if (at != std::string::npos) {
            line +=
                static_cast<std::size_t>(std::count(whole.begin() + static_cast<std::ptrdiff_t>(searched),
                                                    whole.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
            // The next search starts just past this tag, so the same tag is not found twice.
            searched = at + 1;
        }
        const LineFault fault(name, line);
        const auto number = [&](const char* key) {
            const char* value = CPLGetXMLValue(node, key, "");
            const std::optional<double> read = numberOf(value);
            if (!read)
                throw fault(std::string(key) + " の値 '" + value + "' が数ではありません",
                            std::string(key) + " '" + value + "' is not a number");
            return *read;
        };
        ControlPoint point;
        // Pixel and Line are taken as written, counted downward, with no sign change as in
        // .points; X and Y stay in the list's system.
        point.pixelX = number("Pixel");
        point.pixelY = number("Line");
        point.x = number("X");
        point.y = number("Y");
        point.label = degreesLabel(CPLGetXMLValue(node, "Y", ""), CPLGetXMLValue(node, "X", ""));
        set.points.push_back(point);
    }
    if (set.points.empty()) throw EControlPoint::badFile(name, {"制御点がありません", "it holds no point"});
    return set;
}

ControlPointSet readControlPointFile(const std::string& path) {
    const FileBytes file(path);
    const std::span<const std::byte> bytes = file.bytes();
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    file.checkIntact();
    const std::string extension = std::filesystem::path(path).extension().string();
    if (same(extension, ".points")) return readPointsText(text, path);
    if (same(extension, ".map")) return readOziMapText(text, path);
    // Matching is case-insensitive. A .aux.xml file's extension is ".xml", so every .xml file is
    // read as a GCP list.
    if (same(extension, ".xml")) return readGcpListText(text, path);
    throw EControlPoint::badFile(path, {"制御点のファイルの種類がわかりません (.points, .map, .aux.xml)",
                                        "it is none of the point files read here (.points, .map, .aux.xml)"});
}

std::string pointsText(const ControlPointSet& set, const PointFit* fit) {
    // GIS tools read the system as WKT only, whatever form it was named in.
    useGdal();
    // An empty crs is written as WGS84's WKT, so the file always names its system.
    std::string text = "#CRS: " + (set.crs.empty() ? wgs84Wkt() : wktOf(systemNamed(set.crs))) + "\n";
    text += "mapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n";
    for (std::size_t i = 0; i < set.points.size(); ++i) {
        const ControlPoint& point = set.points[i];
        double dx = 0.0, dy = 0.0;
        // Residuals are written only for enabled points when a fit is given; otherwise, or when
        // toPixel fails, dX and dY stay 0.
        if (fit != nullptr && point.enabled) {
            // The residual in pixels, upward as sourceY counts; the fit's points are in WGS84, so the point's
            // coordinates are found through the fit's own list.
            for (std::size_t used = 0; used < fit->residuals.size(); ++used) {
                // The fit's residual entries name points by index in the set, so the matching
                // entry's ground position is mapped back to a pixel. dX counts rightward and dY
                // upward: a point at (100, 200) predicted at (102, 198) gives dX 2, dY 2 and
                // residual about 2.83.
                if (fit->residuals[used].point != i) continue;
                Xy pixel;
                if (fit->mapping && fit->mapping->toPixel(fit->used[used].ground, pixel))
                    dx = pixel.x - point.pixelX, dy = point.pixelY - pixel.y;
            }
        }
        // sourceY is written as the negated pixelY, so reading the file back restores the same
        // pixel position.
        text += formatShortest(point.x) + "," + formatShortest(point.y) + "," + formatShortest(point.pixelX) +
                "," + formatShortest(-point.pixelY) + "," + (point.enabled ? "1" : "0") + "," +
                formatShortest(dx) + "," + formatShortest(dy) + "," + formatShortest(std::hypot(dx, dy)) +
                "\n";
    }
    return text;
}

void writePointsFile(const std::filesystem::path& path, const ControlPointSet& set, const PointFit* fit) {
    const std::string text = pointsText(set, fit);
    OutputFile file(path, path.string());
    file.write(std::as_bytes(std::span(text.data(), text.size())));
    file.commit();
}

void writeWorldFile(const std::filesystem::path& path, const PointFit& fit) {
    // Only a fit whose homography exists with entries 6 and 7 both zero can be written as a world
    // file; any other is refused, naming the fit's kind.
    if (!fit.homography || (*fit.homography)[6] != 0.0 || (*fit.homography)[7] != 0.0)
        throw EControlPoint::noWorldFile(fitName(fit.kind));
    // The fit's degrees per pixel, taken from the pixel positions of the frame's degrees: the frame is linear
    // in latitude and longitude, so three points give the whole map.
    Xy origin, right, down;
    // The world file places the centre of the top-left pixel, so pixel centres are used: origin at
    // (0.5, 0.5), one pixel right and one pixel down. The six numbers follow the world file order:
    // x step per column, y step per column, x step per row, y step per row, then the origin's x
    // and y. At 0.001 degrees per pixel with north up, this gives 0.001, 0, 0, -0.001 and the
    // origin.
    fit.toDegrees({0.5, 0.5}, origin);
    fit.toDegrees({1.5, 0.5}, right);
    fit.toDegrees({0.5, 1.5}, down);
    const double numbers[6] = {right.x - origin.x, right.y - origin.y, down.x - origin.x,
                               down.y - origin.y,  origin.x,           origin.y};
    std::string text;
    for (const double number : numbers) text += formatShortest(number) + "\n";
    OutputFile world(path, path.string());
    world.write(std::as_bytes(std::span(text.data(), text.size())));
    // The .prj shares the world file's path with its extension replaced and always holds WGS84's
    // WKT. Neither file is committed until both have been written.
    const std::filesystem::path prjPath = std::filesystem::path(path).replace_extension(".prj");
    const std::string wkt = wgs84Wkt();
    OutputFile prj(prjPath, prjPath.string());
    prj.write(std::as_bytes(std::span(wkt.data(), wkt.size())));
    world.commit();
    prj.commit();
}

}  // namespace bmputil
