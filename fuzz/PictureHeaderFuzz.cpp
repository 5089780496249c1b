// Any bytes through the icon and the metafile header checks. Each either gives a picture of its kind with a
// size it can show or fails with its own error: EReadError or the invalid-icon EInvalidGraphic for an
// icon, the invalid-metafile EInvalidGraphic for a metafile.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "FuzzCheck.h"
#include "picture/IconHeader.h"
#include "picture/MetafileHeader.h"
#include "support/Exceptions.h"

namespace bmputil::fuzz {
namespace {

bool isInvalidGraphic(const Exception& e, const EInvalidGraphic& expected) {
    return dynamic_cast<const EInvalidGraphic*>(&e) != nullptr && e.text() == expected.text();
}

void checkIcon(std::span<const std::byte> file) {
    try {
        const Picture icon = readIcon(file);
        check(icon.kind() == PictureKind::Icon, "readIcon gave another kind of picture");
        check(icon.bitmap().empty(), "an icon carries pixels");
        check(icon.width() >= 0 && icon.width() <= 256 && icon.height() >= 0 && icon.height() <= 256,
              "icon size outside 0..256");
        check((icon.width() == 0) == (icon.height() == 0), "icon with one side of zero");
        const int type =
            file.size() >= 4 ? std::to_integer<int>(file[2]) | std::to_integer<int>(file[3]) << 8 : 0;
        check(type <= 1, "an icon of type above 1 loaded");
    } catch (const EReadError&) {
    } catch (const Exception& e) {
        if (!isInvalidGraphic(e, EInvalidGraphic::invalidIcon())) finding(std::string("icon: ") + e.what());
    } catch (...) {
        unexpectedException();
    }
}

void checkMetafile(std::span<const std::byte> file) {
    try {
        const Picture metafile = readMetafile(file);
        check(metafile.kind() == PictureKind::Metafile, "readMetafile gave another kind of picture");
        check(metafile.bitmap().empty(), "a metafile carries pixels");
        check(metafile.width() >= 0 && metafile.height() >= 0, "metafile of negative size");
    } catch (const Exception& e) {
        if (!isInvalidGraphic(e, EInvalidGraphic::invalidMetafile()))
            finding(std::string("metafile: ") + e.what());
    } catch (...) {
        unexpectedException();
    }
}

}  // namespace
}  // namespace bmputil::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> file(reinterpret_cast<const std::byte*>(data), size);
    bmputil::fuzz::checkIcon(file);
    bmputil::fuzz::checkMetafile(file);
    return 0;
}
