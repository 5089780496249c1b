/*
 * Reads a GDAL .vrt that only lays pictures out on a grid into a SheetList. It parses the XML
 * directly rather than opening the file through GDAL, and refuses, with EPictureRead::cannotOpen,
 * every element, attribute or value outside that narrow form. readSheetList finds the single
 * VRTDataset root, then readDataset reads its size, system and grid, readBand each VRTRasterBand,
 * and readSource and readSourceFile each simple or complex source. Element wraps each node and
 * checks its attributes and children as they are read. listSheets then takes band 1's sources as
 * the sheets and requires every other band to place the same files in the same places.
 */
#include "geo/SheetList.h"

#include <cpl_port.h>
#include <cpl_string.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>

#include "geo/Crs.h"
#include "geo/Gdal.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

// Every refusal in this file ends here, as EPictureRead::cannotOpen naming the .vrt.
[[noreturn]] void refuse(const std::string& vrt, const std::string& why) {
    throw EPictureRead::cannotOpen(vrt, why);
}

[[noreturn]] void refuseElement(const std::string& vrt, const std::string& what) {
    refuse(vrt, "it does more than place pictures (" + what + ")");
}

// GDAL finds elements and attributes by their names without regard to case; so must whatever judges them.
bool named(const CPLXMLNode* node, const char* name) {
    // EQUAL is GDAL's case-insensitive comparison, so "simplesource" matches "SimpleSource".
    return EQUAL(node->pszValue, name);
}

// Gives the first text child of `node`, or empty when there is none. An attribute node holds its
// value as such a child, so this reads attribute values too.
std::string textOf(const CPLXMLNode* node) {
    for (const CPLXMLNode* child = node->psChild; child != nullptr; child = child->psNext)
        if (child->eType == CXT_Text) return child->pszValue;
    return {};
}

// Gives the first attribute of `element` with that name in any case, or null.
const CPLXMLNode* attributeOf(const CPLXMLNode* element, const char* name) {
    for (const CPLXMLNode* child = element->psChild; child != nullptr; child = child->psNext)
        if (child->eType == CXT_Attribute && named(child, name)) return child;
    return nullptr;
}

// One element of a .vrt being read: it names itself in refusals, and refuses an attribute or a child element
// it does not know, or one given twice where one is meant.
class Element {
  public:
    // vrt_ is held by reference, so the path string must outlive every Element made from it, as
    // readSheetList's `path` does.
    Element(const std::string& vrt, const CPLXMLNode* node) : vrt_(vrt), node_(node) {}

    const CPLXMLNode* node() const { return node_; }
    std::string name() const { return node_->pszValue; }

    [[noreturn]] void refuse(const std::string& what) const { refuseElement(vrt_, name() + " " + what); }

    // Each attribute is compared with the later ones without regard to case, so an xOff also given
    // as xoff is refused as given twice.
    void onlyAttributes(std::initializer_list<const char*> known) const {
        for (const CPLXMLNode* child = node_->psChild; child != nullptr; child = child->psNext) {
            if (child->eType != CXT_Attribute) continue;
            if (std::none_of(known.begin(), known.end(), [child](const char* k) { return named(child, k); }))
                refuse(std::string(child->pszValue) + " " + textOf(child));
            for (const CPLXMLNode* other = child->psNext; other != nullptr; other = other->psNext)
                if (other->eType == CXT_Attribute && EQUAL(other->pszValue, child->pszValue))
                    refuse(std::string(child->pszValue) + " twice");
        }
    }

    // The value of the attribute `name`, nullopt when it is not there.
    std::optional<std::string> attribute(const char* name) const {
        const CPLXMLNode* found = attributeOf(node_, name);
        return found != nullptr ? std::optional<std::string>(textOf(found)) : std::nullopt;
    }

    // A required attribute: its absence is refused rather than read as zero.
    double number(const char* attributeName) const {
        const std::optional<std::string> text = attribute(attributeName);
        if (!text) refuse(std::string("without ") + attributeName);
        return numberIn(*text, attributeName);
    }

    // `text`, a number written plainly: what GDAL would read leniently ("1x" as 1) is refused.
    double numberIn(const std::string& text, const std::string& what) const {
        // Surrounding whitespace is trimmed and one leading '+' is skipped, since from_chars
        // accepts none; the rest must be read whole. " 12.5 " gives 12.5, while "1x" and an empty
        // or blank text are refused. from_chars also reads inf and nan, which callers that need
        // finite numbers check themselves.
        const std::size_t first = text.find_first_not_of(" \t\r\n");
        const std::size_t last = text.find_last_not_of(" \t\r\n");
        double value = 0;
        if (first != std::string::npos) {
            const char* begin = text.data() + first;
            const char* end = text.data() + last + 1;
            const auto [at, error] = std::from_chars(begin + (*begin == '+' ? 1 : 0), end, value);
            if (error == std::errc() && at == end) return value;
        }
        refuse(what + " " + text);
    }

    // Calls `read` with each child element; one whose name is not among `known`, or given twice where not
    // `repeated`, is refused; text between them is let go, as GDAL lets it go.
    template <typename Read>
    void children(std::initializer_list<const char*> known, std::initializer_list<const char*> repeated,
                  Read read) const {
        // `seen` holds the spelling from `known`, so names that differ only in case count as the
        // same element. `read` always receives that canonical spelling, which callers compare with
        // ==.
        std::vector<std::string> seen;
        for (const CPLXMLNode* child = node_->psChild; child != nullptr; child = child->psNext) {
            // Literal nodes are refused; text nodes fall through the CXT_Element test below and
            // are never read.
            if (child->eType == CXT_Literal) refuseElement(vrt_, name() + " " + child->pszValue);
            if (child->eType != CXT_Element) continue;
            const auto isChild = [child](const char* k) { return named(child, k); };
            const auto it = std::find_if(known.begin(), known.end(), isChild);
            if (it == known.end()) refuseElement(vrt_, child->pszValue);
            const bool many = std::any_of(repeated.begin(), repeated.end(), isChild);
            if (!many &&
                std::any_of(seen.begin(), seen.end(), [it](const std::string& s) { return s == *it; }))
                refuseElement(vrt_, std::string(child->pszValue) + " twice in " + name());
            seen.emplace_back(*it);
            read(*it, Element(vrt_, child));
        }
    }

  private:
    const std::string& vrt_;
    const CPLXMLNode* node_;
};

// Accepts a whole number from 1 to 1e9, which fits an int; the negated test also refuses NaN. Both
// 2.5 and 0 are refused.
int positiveWhole(const Element& element, double value, const std::string& what) {
    if (!(value >= 1 && value <= 1e9 && std::floor(value) == value))
        element.refuse(what + " " + std::to_string(value));
    return static_cast<int>(value);
}

PixelWindow windowIn(const Element& rect) {
    rect.onlyAttributes({"xOff", "yOff", "xSize", "ySize"});
    // With nothing known, any child element of the rectangle is refused.
    rect.children({}, {}, [](const char*, const Element&) {});
    const PixelWindow window{rect.number("xOff"), rect.number("yOff"), rect.number("xSize"),
                             rect.number("ySize")};
    if (!std::isfinite(window.left) || !std::isfinite(window.top) || !std::isfinite(window.width) ||
        !std::isfinite(window.height))
        rect.refuse("not finite");
    // Offsets may be negative or fractional here, since a DstRect may place a sheet anywhere;
    // readSource also requires whole, non-negative offsets for a SrcRect.
    if (!(window.width > 0 && window.height > 0)) rect.refuse("of no area");
    return window;
}

// A source as a band of the .vrt lists it.
struct Source {
    // name is the text as written in the .vrt and path is the file as resolved for opening; window
    // is the SrcRect and place the DstRect, each absent when not given.
    std::string name, path;
    int band = 1;
    std::optional<PixelWindow> window, place;
    std::optional<double> noData;
    bool footprint = false;  // gdalbuildvrt's -addalpha: 255 wherever the sheet lies, whatever its pixels
};

// A name containing "://" anywhere, or beginning "/vsi" in any case, is not taken as a local file.
bool isNetworkOrVirtual(const std::string& name) {
    return name.find("://") != std::string::npos || STARTS_WITH_CI(name.c_str(), "/vsi");
}

void readSourceFile(const std::string& vrt, const Element& file, Source& source) {
    file.onlyAttributes({"relativeToVRT", "shared"});
    file.children({}, {}, [](const char*, const Element&) {});
    // The file name is the element's text, untrimmed.
    source.name = textOf(file.node());
    // GDAL reads the flag as a number, so that "01" or " 1" is relative too: only the plain forms are taken.
    const std::string relative = file.attribute("relativeToVRT").value_or("0");
    if (relative != "0" && relative != "1") file.refuse("relativeToVRT " + relative);
    if (source.name.empty() || isNetworkOrVirtual(source.name))
        refuse(vrt, "its source " + source.name + " is not a local picture file");
    // With relativeToVRT of 1, a relative name is resolved against the folder of the .vrt made
    // absolute: "maps/a.vrt" with "s/1.tif" gives <current folder>/maps/s/1.tif. Absolute names,
    // and any name with relativeToVRT of 0, are kept as written.
    const fs::path name(source.name);
    source.path = relative == "1" && !name.is_absolute()
                      ? (fs::absolute(fs::path(vrt)).parent_path() / name).string()
                      : source.name;
}

Source readSource(const std::string& vrt, const Element& element, bool complex) {
    element.onlyAttributes({});
    Source source;
    // Both are kept as text until every child has been read, because the two may come in either
    // order.
    std::optional<std::string> offset, ratio;  // as written
    bool hasFile = false;
    const auto read = [&](std::string_view name, const Element& child) {
        // The children that take attributes check their own; every other child must have none.
        if (name != "SourceFilename" && name != "SourceProperties" && name != "SrcRect" && name != "DstRect")
            child.onlyAttributes({});
        if (name == "SourceFilename") {
            readSourceFile(vrt, child, source);
            hasFile = true;
        } else if (name == "SourceBand") {
            // The band must be a whole number from 1; listSheets later ties it to the band's own
            // position.
            source.band = positiveWhole(child, child.numberIn(textOf(child.node()), "band"), "band");
        } else if (name == "SourceProperties") {
            // SourceProperties' attributes are allowed, but their values go unused.
            child.onlyAttributes({"RasterXSize", "RasterYSize", "DataType", "BlockXSize", "BlockYSize"});
        } else if (name == "SrcRect") {
            source.window = windowIn(child);
        } else if (name == "DstRect") {
            source.place = windowIn(child);
        } else if (name == "NODATA") {
            // The source's own no-data value; listSheets collects it into the sheet's noData for
            // this band.
            source.noData = child.numberIn(textOf(child.node()), "value");
        } else if (name == "UseMaskBand") {
            // The sheets are always drawn through their masks.
            if (!CPLTestBool(textOf(child.node()).c_str())) child.refuse(textOf(child.node()));
        } else if (name == "ScaleOffset") {
            offset = textOf(child.node());
        } else if (name == "ScaleRatio") {
            ratio = textOf(child.node());
        }
    };
    // A SimpleSource may not carry NODATA, UseMaskBand or scaling; a ComplexSource may.
    if (complex)
        element.children({"SourceFilename", "SourceBand", "SourceProperties", "SrcRect", "DstRect", "NODATA",
                          "UseMaskBand", "ScaleOffset", "ScaleRatio"},
                         {}, read);
    else
        element.children({"SourceFilename", "SourceBand", "SourceProperties", "SrcRect", "DstRect"}, {},
                         read);
    if (!hasFile) element.refuse("without SourceFilename");
    // Offset 255 with ratio 0 turns every pixel into 255. Both must be present with exactly these
    // values, or else the pair is refused.
    if (offset || ratio) {
        // Only the scaling that makes a band of 255 wherever the sheet lies, whatever its pixels.
        if (!offset || !ratio || element.numberIn(*offset, "ScaleOffset") != 255 ||
            element.numberIn(*ratio, "ScaleRatio") != 0)
            element.refuse("ScaleOffset " + offset.value_or("") + " ScaleRatio " + ratio.value_or(""));
        source.footprint = true;
    }
    // The SrcRect must cut whole pixels from the sheet, starting at non-negative offsets.
    if (source.window && (std::floor(source.window->left) != source.window->left ||
                          std::floor(source.window->top) != source.window->top ||
                          std::floor(source.window->width) != source.window->width ||
                          std::floor(source.window->height) != source.window->height ||
                          source.window->left < 0 || source.window->top < 0))
        element.refuse("SrcRect of " + source.name + " not in whole pixels");
    return source;
}

struct Band {
    // dataType is Byte unless the band names another type; colourTable stays absent unless a
    // ColorTable element was read.
    GDALDataType dataType = GDT_Byte;
    std::optional<double> noData;
    std::optional<std::vector<GDALColorEntry>> colourTable;
    std::vector<Source> sources;
};

std::vector<GDALColorEntry> colourTableIn(const Element& table) {
    table.onlyAttributes({});
    std::vector<GDALColorEntry> entries;
    table.children({"Entry"}, {"Entry"}, [&](const char*, const Element& entry) {
        entry.onlyAttributes({"c1", "c2", "c3", "c4"});
        entry.children({}, {}, [](const char*, const Element&) {});
        const auto component = [&entry](const char* name, short fallback) {
            const std::optional<std::string> text = entry.attribute(name);
            return text ? static_cast<short>(entry.numberIn(*text, name)) : fallback;
        };
        // Missing components default to 0, and a missing c4 to 255; each value that is read is
        // cast to short.
        entries.push_back({component("c1", 0), component("c2", 0), component("c3", 0), component("c4", 255)});
    });
    return entries;
}

Band readBand(const std::string& vrt, const Element& element, int index) {
    element.onlyAttributes({"dataType", "band", "blockXSize", "blockYSize"});
    // When given, `band` must equal the band's position, counted from 1 in the order the bands
    // appear.
    if (const std::optional<std::string> band = element.attribute("band");
        band && element.numberIn(*band, "band") != index)
        element.refuse("band " + *band);
    Band band;
    if (const std::optional<std::string> type = element.attribute("dataType")) {
        // GDALGetDataTypeByName gives GDT_Unknown for a name it does not know, and that is
        // refused.
        band.dataType = GDALGetDataTypeByName(type->c_str());
        if (band.dataType == GDT_Unknown) element.refuse("dataType " + *type);
    }
    element.children({"ColorInterp", "NoDataValue", "ColorTable", "SimpleSource", "ComplexSource"},
                     {"SimpleSource", "ComplexSource"}, [&](std::string_view name, const Element& child) {
                         if (name == "ColorInterp") {
                             // The sheets' own bands say what they are.
                             child.onlyAttributes({});
                         } else if (name == "NoDataValue") {
                             child.onlyAttributes({});
                             band.noData = child.numberIn(textOf(child.node()), "value");
                         } else if (name == "ColorTable") {
                             band.colourTable = colourTableIn(child);
                         } else {
                             // Sources keep their order, which listSheets uses to pair them across
                             // bands.
                             band.sources.push_back(readSource(vrt, child, name == "ComplexSource"));
                         }
                     });
    return band;
}

bool samePlace(const std::optional<PixelWindow>& a, const std::optional<PixelWindow>& b) {
    // Two absent places are the same, and an absent place differs from a present one; present
    // places must match exactly in all four numbers.
    if (!a || !b) return !a && !b;
    return a->left == b->left && a->top == b->top && a->width == b->width && a->height == b->height;
}

// The sheets of the first band; every other band must draw the same sheets in the same places, band k from
// the sheets' band k, but a last band that is gdalbuildvrt's footprint alpha.
void listSheets(SheetList& list, const std::vector<Band>& bands) {
    // The last band counts as the footprint alpha only when there is more than one band and every
    // one of its sources, at least one, is footprint-scaled. It is then left out of list.bands, so
    // four bands with such a last band give 3.
    const bool footprintLast = bands.size() > 1 && !bands.back().sources.empty() &&
                               std::all_of(bands.back().sources.begin(), bands.back().sources.end(),
                                           [](const Source& s) { return s.footprint; });
    list.bands = static_cast<int>(bands.size()) - (footprintLast ? 1 : 0);
    const std::vector<Source>& first = bands.front().sources;
    if (first.empty()) refuse(list.file, "it places no picture");
    // A sheet with no DstRect is placed where its SrcRect is, or nowhere when it has neither.
    for (const Source& source : first)
        list.sheets.push_back(
            {source.name, source.path, source.window, source.place ? source.place : source.window, {}});
    // Band 1 is checked too, against itself: its sources must not be footprint-scaled and must
    // each take band 1.
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const std::string band = "VRTRasterBand " + std::to_string(b + 1);
        const bool footprint = footprintLast && b + 1 == bands.size();
        if (bands[b].sources.size() != first.size())
            refuseElement(list.file, band + " places other sources than band 1");
        if (!footprint) {
            list.dataTypes.push_back(bands[b].dataType);
            list.noData.push_back(bands[b].noData);
            list.colourTables.push_back(bands[b].colourTable);
        }
        for (std::size_t i = 0; i < first.size(); ++i) {
            const Source& source = bands[b].sources[i];
            if (source.footprint != footprint) refuseElement(list.file, band + " scales " + source.name);
            if (source.path != first[i].path || !samePlace(source.window, first[i].window) ||
                !samePlace(source.place, first[i].place))
                refuseElement(list.file, band + " places other sources than band 1");
            // The footprint band's sources are not checked for their band number, and they add no
            // noData.
            if (footprint) continue;
            if (source.band != static_cast<int>(b) + 1)
                refuseElement(list.file,
                              band + " takes band " + std::to_string(source.band) + " of " + source.name);
            // sheets[i].noData gains one entry per picture band, in band order, so entry k belongs
            // to band k+1.
            list.sheets[i].noData.push_back(source.noData);
        }
    }
}

std::optional<GeoTransform> transformIn(const Element& element) {
    element.onlyAttributes({});
    // Splits on commas and keeps empty tokens, so "1,,2,3,4,5" counts six terms and numberIn then
    // refuses the empty one.
    const CPLStringList numbers(CSLTokenizeStringComplex(textOf(element.node()).c_str(), ",", FALSE, TRUE));
    if (numbers.size() != 6) element.refuse(textOf(element.node()));
    GeoTransform transform{};
    for (int i = 0; i < 6; ++i) {
        transform[static_cast<std::size_t>(i)] = element.numberIn(numbers[i], "term");
        // numberIn reads "inf" and "nan", which are refused here.
        if (!std::isfinite(transform[static_cast<std::size_t>(i)])) element.refuse(textOf(element.node()));
    }
    return transform;
}

// The system's text; the axis order, when given, must be the one the grid's numbers are read in.
std::string systemIn(const std::string& vrt, const Element& element) {
    element.onlyAttributes({"dataAxisToSRSAxisMapping"});
    const std::string text = textOf(element.node());
    if (const std::optional<std::string> order = element.attribute("dataAxisToSRSAxisMapping")) {
        // The expected order is the one that systemFromText's system reports for this text. The
        // given order is compared with its spaces removed, so "2, 1" matches "2,1".
        const std::vector<int> mapping = systemFromText(text, vrt).GetDataAxisToSRSAxisMapping();
        std::string expected;
        for (int axis : mapping) expected += (expected.empty() ? "" : ",") + std::to_string(axis);
        std::string given = *order;
        given.erase(std::remove(given.begin(), given.end(), ' '), given.end());
        if (given != expected) element.refuse("dataAxisToSRSAxisMapping " + *order);
    }
    // The text is returned as written; only the attribute was checked against it.
    return text;
}

void readDataset(SheetList& list, const Element& root) {
    root.onlyAttributes({"rasterXSize", "rasterYSize"});
    // Width and height are required, must be whole and must be at least 1.
    list.width = positiveWhole(root, root.number("rasterXSize"), "rasterXSize");
    list.height = positiveWhole(root, root.number("rasterYSize"), "rasterYSize");
    std::vector<Band> bands;
    // SRS and GeoTransform may each appear once. Bands are numbered by their order of appearance,
    // and readBand checks that number against any band attribute.
    root.children({"SRS", "GeoTransform", "VRTRasterBand"}, {"VRTRasterBand"},
                  [&](std::string_view name, const Element& child) {
                      if (name == "SRS")
                          list.system = systemIn(list.file, child);
                      else if (name == "GeoTransform")
                          list.transform = transformIn(child);
                      else
                          bands.push_back(readBand(list.file, child, static_cast<int>(bands.size()) + 1));
                  });
    // A dataset without bands is refused here, before listSheets reads bands.front().
    if (bands.empty()) refuse(list.file, "it places no picture");
    listSheets(list, bands);
}

}  // namespace

// Lets callers refuse a list after it has been read, with the refusal naming the .vrt file.
void refuseSheetList(const SheetList& list, const std::string& why) {
    refuse(list.file, why);
}

SheetList readSheetList(const std::string& path) {
    useGdal();
    // A path that is not a local regular file is refused before parsing; openFileAs is called only
    // for the reason it fills in.
    if (!isPlainFile(path)) {
        std::string reason;
        (void)openFileAs(path, nullptr, reason);  // why it is not a local regular file
        refuse(path, reason.empty() ? "not a regular file" : reason);
    }
    // The trap is made before parsing, so that the refusal can carry GDAL's own message when the
    // file is not XML.
    const GdalErrorAndDataWarningTrap trap;
    const Xml tree(CPLParseXMLFile(path.c_str()));
    if (!tree) refuse(path, trap.reason("not a VRT file"));
    SheetList list;
    list.file = path;
    const CPLXMLNode* root = nullptr;
    // At the top level, comments and the <?xml?> declaration are skipped. The first other node
    // must be VRTDataset, and any node after it is refused.
    for (const CPLXMLNode* node = tree.get(); node != nullptr; node = node->psNext) {
        if (node->eType == CXT_Comment || (node->eType == CXT_Element && EQUAL(node->pszValue, "?xml")))
            continue;
        if (root == nullptr && node->eType == CXT_Element && named(node, "VRTDataset")) {
            root = node;
            continue;
        }
        refuse(path, root == nullptr
                         ? std::string("not a VRT file")
                         : std::string("it does more than place pictures (") + node->pszValue + ")");
    }
    // An empty document, or one holding only comments, leaves no root.
    if (root == nullptr) refuse(path, "not a VRT file");
    // `path` outlives the Element, which holds it by reference.
    readDataset(list, Element(path, root));
    return list;
}

}  // namespace bmputil
