#pragma once
// The coordinate system a picture's files name: the picture's own (GeoTIFF keys, its .aux.xml) or the .prj
// beside it, which a world file leaves it to. A system that is there but cannot be read is an error that
// names its file, never taken as no system. Only src/geo includes this.

#include <gdal.h>

#include <optional>
#include <string>

namespace bmputil {

// The text of a coordinate system and the file it came from.
struct SystemText {
    std::string text;
    std::string file;
};

// The .prj beside the picture at `path` (its name with the extension .prj or .PRJ), its text trimmed of the
// blank lines tools write around the WKT; nullopt when there is none. Raises EGeoreference::unreadableSystem
// naming the .prj when it is larger than 1 MiB or cannot be read.
std::optional<SystemText> prjBeside(const std::string& path);

// The WKT of the system the dataset at `path` names for its transform, or for its control points when
// `controlPoints`; empty when it names none. A system that GDAL met but could not read (garbage in the
// .aux.xml, say) raises EGeoreference::unreadableSystem naming the .aux.xml, or the picture when there is
// none.
std::string ownSystem(GDALDatasetH dataset, const std::string& path, bool controlPoints);

// Raises EGeoreference::badWorldFile when a world file lies beside the picture at `path` (the names GDAL
// looks for: .pgw, .pngw, .tfw, .wld, ..., in either case) whose placement GDAL did not take: fewer than six
// lines, a line that is not a number, or a pixel size of 0. Called once no placement was found, so that the
// message says what is wrong in the file instead of that there is none.
void checkWorldFiles(const std::string& path);

}  // namespace bmputil
