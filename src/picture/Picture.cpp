/*
 * Picks a picture's kind from its file name and loads it with the matching reader.
 * pictureExtension takes the text after the last dot of the name's last path part, pictureKindOf
 * maps that text to a kind, and pictureKindOfFile reports why a name has none. loadPicture reads
 * the whole file, passes its bytes to the icon, metafile or bitmap reader, and adds the path to
 * any EInvalidGraphic that the reading raises.
 */
#include "picture/Picture.h"

#include <filesystem>

#include "picture/BmpReader.h"
#include "picture/IconHeader.h"
#include "picture/MetafileHeader.h"
#include "support/Exceptions.h"
#include "support/FileBytes.h"
#include "support/TextBytes.h"

namespace bmputil {

// The name is cut after the last slash first, so a dot in a folder does not count: "a/b.c/map"
// gives empty, "a/map.BMP" gives "BMP".
std::string_view pictureExtension(std::string_view fileName) {
    const auto slash = fileName.rfind('/');
    const auto name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

PictureKind pictureKindOf(std::string_view extension) {
    if (equalsIgnoringCase(extension, "bmp")) return PictureKind::Bitmap;
    if (equalsIgnoringCase(extension, "ico")) return PictureKind::Icon;
    if (equalsIgnoringCase(extension, "wmf") || equalsIgnoringCase(extension, "emf"))
        return PictureKind::Metafile;
    throw EInvalidGraphic::unknownExtension(extension);
}

PictureKind pictureKindOfFile(const std::string& path) {
    const std::string_view extension = pictureExtension(path);
    if (!extension.empty()) return pictureKindOf(extension);
    // The error_code overload keeps a failed status from throwing; any type other than not_found
    // or directory is reported as File.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    using enum EInvalidGraphic::Unnamed;
    if (status.type() == std::filesystem::file_type::not_found)
        throw EInvalidGraphic::noExtension(path, Missing);
    if (status.type() == std::filesystem::file_type::directory)
        throw EInvalidGraphic::noExtension(path, Folder);
    throw EInvalidGraphic::noExtension(path, File);
}

Picture loadPicture(const std::string& path) {
    // Errors raised by this call and by opening the file happen outside the try, so they do not
    // get inFile's wrapping.
    const PictureKind kind = pictureKindOfFile(path);
    const FileBytes file(path);
    try {
        if (kind == PictureKind::Bitmap) readBmpInfo(file);  // by position: a bad header maps nothing
        Picture picture = kind == PictureKind::Icon       ? readIcon(file.bytes())
                          : kind == PictureKind::Metafile ? readMetafile(file.bytes())
                                                          : Picture(readBmp(file.bytes()));
        // Runs after the reader has used every byte, so a failure found here stops the picture
        // from being returned.
        file.checkIntact();
        return picture;
    } catch (const EInvalidGraphic& error) {
        // Only EInvalidGraphic gets the path added; other errors pass through unchanged.
        throw error.inFile(path);
    }
}

}  // namespace bmputil
