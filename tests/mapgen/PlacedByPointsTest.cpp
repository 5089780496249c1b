// A picture placed by its control points, opened and prepared as both front ends do.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/TempFolder.h"
#include "common/TestPicture.h"
#include "mapgen/PreparedRun.h"
#include "picture/Picture.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

// The 200 × 160 picture lies north-up at 0.005° a pixel from 36 N, 139 E.
ControlPoints placedBy(const std::vector<std::string>& texts) {
    ControlPoints placed;
    for (const std::string& text : texts) placed.points.points.push_back(parseControlPoint(text));
    return placed;
}

MapRequest requestOf(SinglePicture picture, ControlPoints placed) {
    MapRequest request;
    request.source = std::move(picture);
    request.placement = std::move(placed);
    request.cols = countOf("2");
    request.rows = countOf("2");
    return request;
}

const std::vector<std::string> kNorthUp{"20,20 = 35.9 / 139.1", "180,20 = 35.9 / 139.9",
                                        "180,140 = 35.3 / 139.9", "20,140 = 35.3 / 139.1"};

TEST(PlacedByPoints, NorthUpFitIsThePictureWithTheFitsEdges) {
    const Picture picture(Bitmap(200, 160));
    std::vector<LocalizedText> notices;
    OpenedSource opened = open(requestOf(SinglePicture{"map.bmp", &picture}, placedBy(kNorthUp)),
                               [&](const LocalizedText& n) { notices.push_back(n); });
    ASSERT_TRUE(opened.pointFit);
    ASSERT_TRUE(opened.facts.edges);
    EXPECT_EQ(opened.facts.width, 200);
    EXPECT_EQ(opened.facts.height, 160);
    EXPECT_NEAR(opened.facts.edges->top, 36.0, 1e-9);
    EXPECT_NEAR(opened.facts.edges->left, 139.0, 1e-9);
    EXPECT_NEAR(opened.facts.edges->bottom, 35.2, 1e-9);
    EXPECT_NEAR(opened.facts.edges->right, 140.0, 1e-9);
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_NE(notices[0].english.find("north-up, so the picture is cut as it is"), std::string::npos);
    // The corners come from the fit, so the typed corners' "0" gives no warning.
    EXPECT_TRUE(
        prepare(requestOf(SinglePicture{"map.bmp", &picture}, placedBy(kNorthUp)), opened).warnings.empty());
}

// The mistyped point leaves no north-up fit, so the picture is warped, which reads its file.
TEST(PlacedByPoints, PointTheOthersContradictIsAWarning) {
    const TempFolder folder;
    const std::string file = (folder.path() / "map.bmp").string();
    writeFile(file, bmp24File(mapLikePicture(200, 160)));
    std::vector<std::string> texts = kNorthUp;
    texts.insert(texts.end(), {"100,80 = 35.6 / 139.5", "60,120 = 35.4 / 139.35"});  // 139.3 is right
    const MapRequest request = requestOf(SinglePicture{file}, placedBy(texts));
    OpenedSource opened = open(request);
    const PreparedRun run = prepare(request, opened);
    ASSERT_EQ(run.warnings.size(), 1U);
    EXPECT_EQ(run.warnings[0].kind, WarningKind::DoubtedPoint);
    EXPECT_NE(run.warnings[0].text.english.find("point 6 (35.4 / 139.35)"), std::string::npos)
        << run.warnings[0].text.english;
}

TEST(PlacedByPoints, PointsThatFixNoFitAreRefusedBeforeAnythingIsOpened) {
    const Picture picture(Bitmap(200, 160));
    EXPECT_THROW(open(requestOf(SinglePicture{"map.bmp", &picture},
                                placedBy({"20,50 = 35.75 / 139.1", "180,50 = 35.75 / 139.9"}))),
                 EControlPoint);
}

// Requests placed by control points open the same source only when everything the placement reads is the
// same: a point moved by a hundredth of a pixel, left out, another fit, resampling or area opens anew.
TEST(PlacedByPoints, OpenKeyFollowsEverythingThePlacementReads) {
    const Picture picture(Bitmap(200, 160));
    const SinglePicture source{"map.bmp", &picture};
    const std::string key = openKey(requestOf(source, placedBy(kNorthUp)));
    EXPECT_EQ(openKey(requestOf(source, placedBy(kNorthUp))), key);
    const auto changed = [&](const std::function<void(ControlPoints&)>& change) {
        ControlPoints placed = placedBy(kNorthUp);
        change(placed);
        return openKey(requestOf(source, placed));
    };
    EXPECT_NE(changed([](ControlPoints& p) { p.points.points[1].pixelX += 0.01; }), key);
    EXPECT_NE(changed([](ControlPoints& p) { p.points.points[2].y += 1e-9; }), key);
    EXPECT_NE(changed([](ControlPoints& p) { p.points.points[3].enabled = false; }), key);
    EXPECT_NE(changed([](ControlPoints& p) { p.fit = FitKind::Projective; }), key);
    EXPECT_NE(changed([](ControlPoints& p) { p.resampling = Resampling::Nearest; }), key);
    EXPECT_NE(changed([](ControlPoints& p) { p.points.crs = "EPSG:32654"; }), key);
    EXPECT_NE(changed([](ControlPoints& p) { p.area = TypedCorners{}; }), key);
}

}  // namespace
}  // namespace bmputil
