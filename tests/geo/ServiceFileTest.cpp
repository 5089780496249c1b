// A tile service read from what the user gave: reading asks the network nothing.

#include "geo/ServiceFile.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "common/TempFolder.h"

namespace bmputil {
namespace {

// A <GDAL_WMTS> file gives the capabilities' address and its choices as written, without fetching them:
// nothing listens at the address, and fetching would fail.
TEST(ServiceFileTest, WmtsFileIsReadWithoutFetchingItsCapabilities) {
    const TempFolder folder;
    const std::string path = (folder.path() / "wmts.xml").string();
    const std::string url = "http://127.0.0.1:9/wmts/capabilities.xml";
    writeFile(path, "<GDAL_WMTS><GetCapabilitiesUrl>" + url +
                        "</GetCapabilitiesUrl><Layer>roads</Layer><Style>dark</Style>"
                        "<TileMatrixSet>GoogleMapsCompatible</TileMatrixSet><Format>image/jpeg</Format>"
                        "</GDAL_WMTS>\n");
    const auto read = readService(path);
    ASSERT_TRUE(std::holds_alternative<WmtsReference>(read));
    const WmtsReference& wmts = std::get<WmtsReference>(read);
    EXPECT_EQ(wmts.source, path);
    EXPECT_EQ(wmts.capabilitiesUrl, url);
    EXPECT_EQ(wmts.choice.layer, "roads");
    EXPECT_EQ(wmts.choice.style, "dark");
    EXPECT_EQ(wmts.choice.matrixSet, "GoogleMapsCompatible");
    EXPECT_EQ(wmts.choice.format, "image/jpeg");
}

}  // namespace
}  // namespace bmputil
