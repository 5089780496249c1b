#include "mapgen/RequestCheck.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "angle/AngleUnit.h"
#include "angle/NumberReader.h"
#include "mapgen/MapInfo.h"
#include "mapgen/MapPlan.h"
#include "picture/BmpWriter.h"
#include "support/EngineTexts.h"
#include "support/Exceptions.h"
#include "support/NumberText.h"
#include "support/TextBytes.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;
using Warnings = std::vector<RequestWarning>;

// A corner: its text where it was typed in degrees, what it reads as and its box's name in the window.
struct Corner {
    RequestField field;
    const std::string* text;
    double value;
    bool latitude;
    LocalizedText name;
};

std::array<Corner, 4> cornersOf(const MapRequest& request, const SourceFacts& facts) {
    const Edges read = edgesOf(request, facts);
    const TypedCorners* typed = facts.edges ? nullptr : typedDegreesOf(request.placement);
    const auto text = [typed](std::size_t i) { return typed != nullptr ? &typed->texts[i] : nullptr; };
    return {{
        {RequestField::LatTop, text(0), read.top, true, engineText(EngineText::UpperLeftLatitude)},
        {RequestField::LonLeft, text(1), read.left, false, engineText(EngineText::UpperLeftLongitude)},
        {RequestField::LatBottom, text(2), read.bottom, true, engineText(EngineText::LowerRightLatitude)},
        {RequestField::LonRight, text(3), read.right, false, engineText(EngineText::LowerRightLongitude)},
    }};
}

std::string number(double value) {
    return formatShortest(value);
}

// Two decimals, whatever the C locale says.
std::string twoDecimals(double value) {
    std::array<char, 64> buffer{};
    const auto end =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 2);
    return std::string(buffer.data(), end.ptr);
}

// Warnings are shown as sentences: the English text begins with a capital.
void add(Warnings& warnings, WarningKind kind, std::vector<RequestField> fields, LocalizedText text) {
    std::string& english = text.english;
    if (!english.empty() && english[0] >= 'a' && english[0] <= 'z')
        english[0] = static_cast<char>(english[0] - 32);
    warnings.push_back({kind, std::move(fields), std::move(text)});
}

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// Whether the angle reader skips a letter of `text`: any letter outside the numbers it reads, which may hold
// the "e" of an exponent (1e308). The scan is the reader's own: from the first digit, "." or "-", up to
// three numbers, each followed by one separating character.
bool holdsLetter(const std::string& text) {
    const std::string_view all(text);
    std::vector<bool> read(all.size(), false);
    std::size_t at = all.find_first_of("0123456789.-");
    if (at != std::string_view::npos && all[at] == '-') ++at;
    for (int part = 0; part < 3 && at < all.size(); ++part) {
        const std::size_t length = readNumber(all.substr(at)).length;
        std::fill_n(read.begin() + static_cast<std::ptrdiff_t>(at), length, true);
        at += length;
        while (at < all.size() && ((all[at] >= '0' && all[at] <= '9') || all[at] == '.')) ++at;
        if (at == all.size()) break;
        at += std::max<std::size_t>(1, utf8SequenceLength(all.substr(at)));
    }
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!read[i] && (all[i] | 0x20) >= 'a' && (all[i] | 0x20) <= 'z') return true;
    return false;
}

// "0", "-0", "0.000", "00 00 00": digits, all of them zeros.
bool isAZero(const std::string& text) {
    const bool anyDigit = std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const bool otherDigit =
        std::any_of(text.begin(), text.end(), [](char c) { return c >= '1' && c <= '9'; });
    return anyDigit && !otherDigit;
}

bool inRange(const Corner& corner) {
    return std::fabs(corner.value) <= (corner.latitude ? 90.0 : 180.0);
}

// A map across the antimeridian has its longitudes run on past 180 so that they stay continuous: its east
// edge, beyond 180, lies less than a turn east of a west edge within range.
bool runsPast180(const std::array<Corner, 4>& c) {
    const double left = c[1].value, right = c[3].value;
    return std::fabs(left) <= 180.0 && right > 180.0 && right - left < 360.0;
}

// Corners that were not typed (from the picture, a warped grid or a conversion) are numbers, which hold no
// letter and read as what they are.
void checkCornerText(const Corner& corner, Warnings& warnings) {
    const std::string text = quoted(*corner.text);
    if (holdsLetter(*corner.text)) {
        add(warnings, WarningKind::HasLetter, {corner.field},
            engineText(EngineText::HasLetter, {corner.name, text, number(corner.value)}));
    }
    if (!corner.text->empty() && corner.value == 0 && !isAZero(*corner.text))
        add(warnings, WarningKind::ReadsAsZero, {corner.field},
            engineText(EngineText::ReadsAsZero, {corner.name, text}));
}

void checkCorner(const Corner& corner, bool past180, Warnings& warnings) {
    if (corner.text != nullptr) checkCornerText(corner, warnings);
    if (inRange(corner)) return;
    const std::string value = number(corner.value);
    const std::string limit = corner.latitude ? "90" : "180";
    add(warnings, WarningKind::OutOfRange, {corner.field},
        past180 ? engineText(EngineText::OutOfRangePast180, {corner.name, value})
                : engineText(EngineText::OutOfRange, {corner.name, value, limit}));
}

void checkOrder(const std::array<Corner, 4>& c, Warnings& warnings) {
    const Corner &top = c[0], &left = c[1], &bottom = c[2], &right = c[3];
    const auto pair = [](EngineText text, const Corner& first, const Corner& second) {
        return engineText(text, {first.name, number(first.value), second.name, number(second.value)});
    };
    if (top.value <= bottom.value) {
        add(warnings, WarningKind::TopNotNorth, {top.field, bottom.field},
            pair(top.value == bottom.value ? EngineText::TopIsBottom : EngineText::TopNotNorth, top, bottom));
    }
    if (left.value >= right.value) {
        add(warnings, WarningKind::LeftNotWest, {left.field, right.field},
            pair(left.value == right.value ? EngineText::LeftIsRight : EngineText::LeftNotWest, left, right));
    }
}

// Degrees of longitude per pixel over degrees of latitude per pixel. Pixels that follow the latitude and
// longitude grid (a warped map) give 1; pixels square on the ground (a projected map) give 1/cos of the
// latitude. A shape more than a quarter beyond that range comes from a mistyped or swapped corner.
void checkPixelShape(const std::array<Corner, 4>& c, int width, int height, Warnings& warnings) {
    const double top = c[0].value, left = c[1].value, bottom = c[2].value, right = c[3].value;
    if (width <= 0 || height <= 0 || !(top > bottom) || !(right > left)) return;
    if (!std::all_of(c.begin(), c.end(), inRange)) return;
    const double shape = ((right - left) / width) / ((top - bottom) / height);
    const double square = 1 / std::cos((top + bottom) / 2 * std::numbers::pi / 180);
    if (shape >= 0.75 && shape <= 1.25 * square) return;
    add(warnings, WarningKind::PixelShape, {c[0].field, c[1].field, c[2].field, c[3].field},
        engineText(EngineText::PixelShape, {twoDecimals(shape), twoDecimals(square)}));
}

// Tiles whose whole rectangle lies beyond the picture's right or bottom edge: they come out all white.
void checkGrid(const TileGrid* grid, int width, int height, Warnings& warnings) {
    if (grid == nullptr || grid->tileWidth <= 0 || grid->tileHeight <= 0) return;
    const auto used = [](int size, int tile) { return (std::int64_t{size} + tile - 1) / tile; };
    const std::int64_t whiteCols = grid->cols - used(width, grid->tileWidth);
    const std::int64_t whiteRows = grid->rows - used(height, grid->tileHeight);
    if (whiteCols > 0) {
        add(warnings, WarningKind::WhiteColumns, {RequestField::Cols},
            engineText(EngineText::WhiteColumns, {std::to_string(grid->cols), std::to_string(whiteCols)}));
    }
    if (whiteRows > 0) {
        add(warnings, WarningKind::WhiteRows, {RequestField::Rows},
            engineText(EngineText::WhiteRows, {std::to_string(grid->rows), std::to_string(whiteRows)}));
    }
}

// Files take whole blocks of the disk; 4 KiB is the usual block.
constexpr std::uint64_t kBlock = 4096;
std::uint64_t onDisk(std::uint64_t bytes) {
    return (bytes + kBlock - 1) / kBlock * kBlock;
}

// mapinfo.dat, or a tile file "n.bmp" of the run (n written as the run writes it).
bool replacedByRun(const std::string& name, std::int64_t tiles) {
    if (name == kMapInfoFileName) return true;
    if (!name.ends_with(".bmp")) return false;
    const std::string_view digits(name.data(), name.size() - 4);
    if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return false;
    std::int64_t n = 0;
    const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return read.ec == std::errc() && read.ptr == digits.data() + digits.size() && n < tiles;
}

// The disk the files that the run would replace take now; their space comes free as they are rewritten.
std::uint64_t replacedBytes(const fs::path& folder, std::int64_t tiles) {
    std::uint64_t bytes = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code sizeError;
        const std::uintmax_t size = it->is_regular_file(sizeError) ? it->file_size(sizeError) : 0;
        if (!sizeError && replacedByRun(it->path().filename().string(), tiles)) bytes += onDisk(size);
    }
    return bytes;
}

}  // namespace

std::vector<RequestWarning> checkRequest(const MapRequest& request, const SourceFacts& facts) {
    Warnings warnings;
    const std::array<Corner, 4> corners = cornersOf(request, facts);
    for (const Corner& corner : corners)
        checkCorner(corner, corner.field == RequestField::LonRight && runsPast180(corners), warnings);
    checkOrder(corners, warnings);
    if (facts.covered < 1.0) warnings.push_back(outsideMapWarning(facts.covered));
    checkPixelShape(corners, facts.width, facts.height, warnings);
    const auto grid = gridOf(request.cols, request.rows, facts.width, facts.height);
    checkGrid(std::get_if<TileGrid>(&grid), facts.width, facts.height, warnings);
    return warnings;
}

std::vector<RequestWarning> checkRequest(const MapRequest& request, const SourceFacts& facts,
                                         const fs::path& folder) {
    Warnings warnings = checkRequest(request, facts);
    const auto found = gridOf(request.cols, request.rows, facts.width, facts.height);
    const TileGrid* grid = std::get_if<TileGrid>(&found);
    const TileDepth depth = request.depth;
    if (grid == nullptr || !fitsBmp(depth, grid->tileWidth, grid->tileHeight)) return warnings;
    std::error_code error;
    const fs::space_info space = fs::space(folder, error);
    if (error) return warnings;
    const std::uint64_t tileFile = bmpFileSize(depth, grid->tileWidth, grid->tileHeight);
    const auto warning = spaceWarning(spaceNeedOf(tileFile, grid->tileCount(), folder), space.available);
    if (warning) warnings.push_back(*warning);
    return warnings;
}

std::vector<LocalizedText> checkCoordinateText(const std::string& text, bool latitude,
                                               const LocalizedText& name) {
    Warnings warnings;
    checkCorner({RequestField::LatTop, &text, DmsToDegrees(text.c_str()), latitude, name}, false, warnings);
    std::vector<LocalizedText> texts;
    for (RequestWarning& warning : warnings) texts.push_back(std::move(warning.text));
    return texts;
}

RequestWarning outsideMapWarning(double covered) {
    if (covered <= 0.0)
        return RequestWarning{
            WarningKind::OutsideMap,
            {RequestField::LatTop, RequestField::LonLeft, RequestField::LatBottom, RequestField::LonRight},
            engineText(EngineText::AreaOutsideMap)};
    const std::string share = std::to_string(static_cast<int>(std::lround((1.0 - covered) * 100.0)));
    return RequestWarning{
        WarningKind::OutsideMap,
        {RequestField::LatTop, RequestField::LonLeft, RequestField::LatBottom, RequestField::LonRight},
        engineText(EngineText::AreaPartOutsideMap, {share})};
}

RequestWarning missingTilesWarning(std::int64_t count) {
    return RequestWarning{WarningKind::MissingTiles,
                          {},
                          count == 1 ? engineText(EngineText::MissingTile)
                                     : engineText(EngineText::MissingTiles, {std::to_string(count)})};
}

SpaceNeed spaceNeedOf(std::uint64_t tileFileSize, std::int64_t tiles, const fs::path& folder) {
    SpaceNeed need;
    need.bytesPerTile = onDisk(tileFileSize);
    need.tiles = tiles;
    const std::uint64_t written = need.bytesPerTile * static_cast<std::uint64_t>(tiles) + onDisk(1);
    need.bytes = written - std::min(written, replacedBytes(folder, tiles));
    return need;
}

void checkOutputFolder(const fs::path& folder, std::uint64_t tileFileSize, std::int64_t tiles) {
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (status.type() == fs::file_type::not_found) throw EOutputFolder::missing(folder.string());
    if (!error && status.type() != fs::file_type::directory) throw EOutputFolder::notAFolder(folder.string());
    const fs::space_info space = fs::space(folder, error);
    if (error) return;
    const SpaceNeed need = spaceNeedOf(tileFileSize, tiles, folder);
    if (need.bytes <= space.available) return;
    const std::uint64_t fit = need.bytesPerTile == 0 ? 0 : space.available / need.bytesPerTile;
    throw EOutputFolder::noSpace(space.available, need.bytes, tiles, fit);
}

std::optional<RequestWarning> spaceWarning(const SpaceNeed& need, std::uintmax_t available) {
    if (need.bytes <= available) return std::nullopt;
    const std::uint64_t fit = need.bytesPerTile == 0 ? 0 : available / need.bytesPerTile;
    return RequestWarning{
        WarningKind::NoSpace,
        {RequestField::Folder},
        engineText(EngineText::NoSpace, {std::to_string(available), std::to_string(need.bytes),
                                         std::to_string(need.tiles), std::to_string(fit)})};
}

}  // namespace bmputil
