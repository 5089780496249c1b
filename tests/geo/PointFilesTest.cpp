// Control points in files: a hand-written .points, an OziExplorer .map and a GDAL .aux.xml give the fit the
// typed points give; the .points written reads back to the same points; malformed files are refused naming
// the line; a world file is read back by GDAL to the fit's corners.

#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GeoFixtures.h"
#include "common/TempFolder.h"
#include "geo/Georeference.h"
#include "geo/PointFiles.h"
#include "geo/PointWarp.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

const char* const kTyped[] = {
    "100,80 = 35 47 00 / 139 41 00",  "900,60.5 = 35 47 00 / 139 49 00", "880,700 = 35 41 00 / 139 49 00",
    "120,720 = 35 41 00 / 139 41 00", "500,400 = 35 44 00 / 139 45 00",
};

ControlPointSet typed() {
    ControlPointSet set;
    for (const char* text : kTyped) set.points.push_back(parseControlPoint(text));
    return set;
}

void expectSameFit(const PointFit& a, const PointFit& b, double tolerance) {
    EXPECT_EQ(a.kind, b.kind);
    for (const Xy pixel : {Xy{0, 0}, Xy{1000, 0}, Xy{1000, 800}, Xy{0, 800}}) {
        Xy first, second;
        ASSERT_TRUE(a.toDegrees(pixel, first));
        ASSERT_TRUE(b.toDegrees(pixel, second));
        EXPECT_NEAR(first.x, second.x, tolerance);
        EXPECT_NEAR(first.y, second.y, tolerance);
    }
}

// The point's UTM zone 54 north position, as a .map gives a grid point.
Xy utm54(double lon, double lat) {
    OGRSpatialReference from, to;
    from.importFromEPSG(4326);
    to.importFromEPSG(32654);
    from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    to.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    const std::unique_ptr<OGRCoordinateTransformation> transform(
        OGRCreateCoordinateTransformation(&from, &to));
    EXPECT_TRUE(transform->Transform(1, &lon, &lat));
    return {lon, lat};
}

TEST(PointFiles, HandWrittenPointsMapAndAuxXmlGiveTheFitOfTheTypedPoints) {
    const PointFit expected = fitControlPoints(typed(), std::nullopt);

    // Older .points: tabs, pixelX/pixelY, no #CRS, no enable column; and a point left out in a newer one.
    const std::string older =
        "mapX\tmapY\tpixelX\tpixelY\n"
        "139.68333333333334\t35.78333333333333\t100\t-80\n"
        "139.81666666666666\t35.78333333333333\t900\t-60.5\n"
        "139.81666666666666\t35.68333333333333\t880\t-700\n"
        "139.68333333333334\t35.68333333333333\t120\t-720\n"
        "139.75\t35.733333333333334\t500\t-400\n";
    expectSameFit(fitControlPoints(readPointsText(older, "older.points"), std::nullopt), expected, 1e-12);
    const std::string newer =
        "mapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n"
        "139.68333333333334,35.78333333333333,100,-80,1,0,0,0\n"
        "139.81666666666666,35.78333333333333,900,-60.5,1,0,0,0\n"
        "139.9,35.9,10,-10,0,0,0,0\n"
        "139.81666666666666,35.68333333333333,880,-700,1,0,0,0\n"
        "139.68333333333334,35.68333333333333,120,-720,1,0,0,0\n"
        "139.75,35.733333333333334,500,-400,1,0,0,0\n";
    const ControlPointSet withLeftOut = readPointsText(newer, "newer.points");
    EXPECT_FALSE(withLeftOut.points[2].enabled);
    expectSameFit(fitControlPoints(withLeftOut, std::nullopt), expected, 1e-12);

    // A .map: three points in degrees and minutes, one as a UTM grid position, one unused.
    const Xy grid = utm54(139.75, 35 + 44.0 / 60);
    char gridLine[200];
    std::snprintf(gridLine, sizeof gridLine,
                  "Point05,xy,  500,  400,in, deg,    ,        ,N,    ,        ,E, grid,  54, %.4f, %.4f,N\n",
                  grid.x, grid.y);
    const std::string map =
        std::string(
            "OziExplorer Map Data File Version 2.2\n"
            "scan\n"
            "scan.png\n"
            "1 ,Map Code,\n"
            "WGS 84,WGS 84,   0.0000,   0.0000,WGS 84\n"
            "Reserved 1\n"
            "Reserved 2\n"
            "Magnetic Variation,,,E\n"
            "Map Projection,Latitude/Longitude,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No\n"
            "Point01,xy,  100,   80,in, deg,  35, 47.0000,N, 139, 41.0000,E, grid,   ,  "
            "         ,           ,N\n"
            "Point02,xy,  900, 60.5,in, deg,  35, 47.0000,N, 139, 49.0000,E, grid,   ,  "
            "         ,           ,N\n"
            "Point03,xy,  880,  700,in, deg,  35, 41.0000,N, 139, 49.0000,E, grid,   ,  "
            "         ,           ,N\n"
            "Point04,xy,  120,  720,in, deg,  35, 41.0000,N, 139, 41.0000,E, grid,   ,  "
            "         ,           ,N\n") +
        gridLine +
        "Point06,xy,     ,     ,ex, deg,    ,        ,N,    ,        ,E, grid,   ,           "
        ",           ,N\n";
    const ControlPointSet fromMap = readOziMapText(map, "scan.map");
    EXPECT_EQ(fromMap.points.size(), 5u);
    expectSameFit(fitControlPoints(fromMap, std::nullopt), expected, 1e-9);

    const std::string aux =
        "<PAMDataset>\n"
        "  <GCPList Projection=\"EPSG:4326\">\n"
        "    <GCP Id=\"1\" Pixel=\"100\" Line=\"80\" X=\"139.68333333333334\" Y=\"35.78333333333333\" />\n"
        "    <GCP Id=\"2\" Pixel=\"900\" Line=\"60.5\" X=\"139.81666666666666\" Y=\"35.78333333333333\" />\n"
        "    <GCP Id=\"3\" Pixel=\"880\" Line=\"700\" X=\"139.81666666666666\" Y=\"35.68333333333333\" />\n"
        "    <GCP Id=\"4\" Pixel=\"120\" Line=\"720\" X=\"139.68333333333334\" Y=\"35.68333333333333\" />\n"
        "    <GCP Id=\"5\" Pixel=\"500\" Line=\"400\" X=\"139.75\" Y=\"35.733333333333334\" />\n"
        "  </GCPList>\n"
        "</PAMDataset>\n";
    const ControlPointSet fromAux = readGcpListText(aux, "scan.png.aux.xml");
    EXPECT_TRUE(fromAux.crs.empty()) << "WGS84 needs no conversion";
    expectSameFit(fitControlPoints(fromAux, std::nullopt), expected, 1e-12);

    // The same through the file reader, which tells the kinds apart by extension.
    const TempFolder folder;
    for (const auto& [file, text] :
         {std::pair{"a.points", newer}, std::pair{"a.map", map}, std::pair{"a.aux.xml", aux}}) {
        std::ofstream(folder.path() / file) << text;
        expectSameFit(fitControlPoints(readControlPointFile((folder.path() / file).string()), std::nullopt),
                      expected, 1e-9);
    }
}

TEST(PointFiles, PointsInANamedSystemAreFittedInWgs84) {
    ControlPointSet utm;
    utm.crs = "EPSG:32654";
    ControlPointSet typedInDegrees;
    for (const auto& [pixel, lonLat] :
         {std::pair{Xy{100, 80}, Xy{139.7, 35.78}}, std::pair{Xy{900, 60}, Xy{139.8, 35.78}},
          std::pair{Xy{880, 700}, Xy{139.8, 35.69}}, std::pair{Xy{120, 720}, Xy{139.7, 35.69}}}) {
        const Xy grid = utm54(lonLat.x, lonLat.y);
        char text[120];
        std::snprintf(text, sizeof text, "%g,%g = %.6f / %.6f", pixel.x, pixel.y, grid.y, grid.x);
        utm.points.push_back(parseControlPoint(text, true));
        std::snprintf(text, sizeof text, "%g,%g = %.17g / %.17g", pixel.x, pixel.y, lonLat.y, lonLat.x);
        typedInDegrees.points.push_back(parseControlPoint(text));
    }
    expectSameFit(fitControlPoints(utm, std::nullopt), fitControlPoints(typedInDegrees, std::nullopt), 1e-9);
}

TEST(PointFiles, MapOnTheTokyoDatumIsConvertedToWgs84) {
    const std::string map =
        "OziExplorer Map Data File Version 2.2\nscan\nscan.png\n1 ,Map Code,\nTokyo,WGS 84,0,0,WGS 84\n"
        "Point01,xy,  100,   80,in, deg,  35, 40.0000,N, 139, 45.0000,E, grid,   ,           ,           "
        ",N\n";
    const ControlPointSet set = readOziMapText(map, "tokyo.map");
    OGRSpatialReference tokyo, wgs84;
    tokyo.importFromEPSG(4301);
    wgs84.importFromEPSG(4326);
    tokyo.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    const std::unique_ptr<OGRCoordinateTransformation> transform(
        OGRCreateCoordinateTransformation(&tokyo, &wgs84));
    double lon = 139.75, lat = 35 + 40.0 / 60;
    ASSERT_TRUE(transform->Transform(1, &lon, &lat));
    ASSERT_EQ(set.points.size(), 1u);
    EXPECT_NEAR(set.points[0].x, lon, 1e-12);
    EXPECT_NEAR(set.points[0].y, lat, 1e-12);
    EXPECT_GT(std::fabs(set.points[0].x - 139.75), 0.001) << "the datum shift is some hundreds of metres";
}

TEST(PointFiles, WrittenPointsReadBackToTheSamePointsAndBytes) {
    ControlPointSet set = typed();
    set.points[1].pixelY = 0.1 + 0.2;  // no short decimal
    set.points[2].enabled = false;
    set.points.push_back(parseControlPoint("0,0 = -33.8688 / 151.2093"));
    const PointFit fit = fitControlPoints(set, FitKind::Affine);
    const std::string text = pointsText(set, &fit);
    const ControlPointSet back = readPointsText(text, "saved.points");
    ASSERT_EQ(back.points.size(), set.points.size());
    EXPECT_TRUE(back.crs.empty());
    for (std::size_t i = 0; i < set.points.size(); ++i) {
        EXPECT_EQ(back.points[i].pixelX, set.points[i].pixelX);
        EXPECT_EQ(back.points[i].pixelY, set.points[i].pixelY);
        EXPECT_EQ(back.points[i].x, set.points[i].x);
        EXPECT_EQ(back.points[i].y, set.points[i].y);
        EXPECT_EQ(back.points[i].enabled, set.points[i].enabled);
    }
    EXPECT_EQ(pointsText(back, &fit), text);
    // The residual columns hold the fit's pixel residuals.
    const std::string row = text.substr(text.find('\n', text.find("mapX")) + 1);
    const double residual = std::stod(row.substr(row.rfind(',', row.find('\n')) + 1));
    EXPECT_NEAR(residual, fit.residuals[0].pixels, 1e-9);

    // A set in a named system keeps it.
    ControlPointSet projected;
    projected.crs = wktOf(32654);
    for (const char* text2 :
         {"10,10 = 3960000 / 700000", "990,20 = 3960000 / 710000", "500,790 = 3950000 / 705000"})
        projected.points.push_back(parseControlPoint(text2, true));
    const ControlPointSet projectedBack = readPointsText(pointsText(projected, nullptr), "utm.points");
    EXPECT_EQ(projectedBack.crs, projected.crs);
    projected.crs = "EPSG:32654";  // written as WKT, as GIS tools read it
    EXPECT_EQ(readPointsText(pointsText(projected, nullptr), "utm.points").crs, wktOf(32654));
    EXPECT_EQ(projectedBack.points[2].x, 705000.0);

    const TempFolder folder;
    writePointsFile(folder.path() / "saved.points", set, &fit);
    std::ifstream file(folder.path() / "saved.points");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), text);
}

TEST(PointFiles, RefusesAMalformedFileNamingItsLine) {
    const std::string header = "mapX,mapY,sourceX,sourceY,enable\n";
    const std::string mapHead =
        "OziExplorer Map Data File Version 2.2\nscan\nscan.png\n1 ,Map Code,\nWGS 84,WGS 84,0,0,WGS 84\n";
    const std::string mapPoint =
        "Point01,xy,  100,   80,in, deg,  35, 47.0000,N, 139, 41.0000,E, grid,   ,           ,           "
        ",N\n";
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"a.points", header + "139.7,35.7,10\n",
         "Line 2 of the control point file a.points cannot be read: it has fewer than 4 columns"},
        {"a.points", header + "139.7,35.7,10,-20\n139.7,35.7,1O,-20\n",
         "Line 3 of the control point file a.points cannot be read: sourceX '1O' is not a number"},
        {"a.points", header + "139.7,35.7,10,-20,2\n",
         "Line 2 of the control point file a.points cannot be read: enable '2' is neither 0 nor 1"},
        {"a.points", header + "139.7,35.7,10,20,1\n",
         "Line 2 of the control point file a.points cannot be read: sourceY is positive"},
        {"a.points", "139.7,35.7,10,-20\n",
         "Line 1 of the control point file a.points cannot be read: the header"},
        {"a.points", header, "The control point file a.points cannot be used: it holds no point"},
        {"a.map",
         "OziExplorer Map Data File Version 2.2\nscan\nscan.png\n1 ,Map Code,\nPulkovo 1942,x\n" + mapPoint,
         "Line 5 of the control point file a.map cannot be read: the datum 'Pulkovo 1942' is not one read "
         "here"},
        {"a.map",
         mapHead + "Reserved\n" + mapPoint +
             "Point02,xy,  1x0,   80,in, deg,  35, 47,N, 139, 41,E, grid, , , ,N\n",
         "Line 8 of the control point file a.map cannot be read: the pixel position is not two numbers"},
        {"a.map",
         mapHead + "Point01,xy,  100,   80,in, deg,    ,     ,N,    ,     ,E, grid,   ,    ,    ,N\n",
         "Line 6 of the control point file a.map cannot be read: it has neither latitude and longitude nor a "
         "UTM zone"},
        {"a.aux.xml",
         "<PAMDataset>\n<GCPList Projection=\"EPSG:4326\">\n<GCP Id=\"1\" Pixel=\"1\" Line=\"2\" X=\"139\" "
         "Y=\"35\"/>\n"
         "<GCP Id=\"2\" Pixel=\"abc\" Line=\"2\" X=\"139\" Y=\"35\"/>\n</GCPList>\n</PAMDataset>\n",
         "Line 4 of the control point file a.aux.xml cannot be read: Pixel 'abc' is not a number"},
    };
    const TempFolder folder;
    for (const auto& c : cases) {
        const auto path = folder.path() / c.name;
        std::ofstream(path) << c.text;
        try {
            readControlPointFile(path.string());
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const EControlPoint& e) {
            std::string message = e.text().english;
            const std::string full = path.string();
            message.replace(message.find(full), full.size(), c.name);
            EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        }
    }
}

TEST(PointFiles, WorldFileIsReadByGdalAsTheFitsCorners) {
    const TempFolder folder;
    const auto picture = folder.path() / "scan.png";
    writePicture(picture, PictureFile{"PNG"}, 40, 30, [](int, int) { return Rgb{255, 255, 255}; });
    ControlPointSet set;
    for (const char* text : {"2.5,3 = 35 47 00 / 139 41 00", "37,28.5 = 35 41 00 / 139 49 00"})
        set.points.push_back(parseControlPoint(text));
    const PointFit fit = fitControlPoints(set, std::nullopt);
    writeWorldFile(folder.path() / "scan.pgw", fit);
    const std::optional<Georeference> read = readGeoreference(picture.string());
    ASSERT_TRUE(read);
    Xy topLeft, bottomRight;
    fit.toDegrees({0, 0}, topLeft);
    fit.toDegrees({40, 30}, bottomRight);
    EXPECT_NEAR(read->left, topLeft.x, 1e-12);
    EXPECT_NEAR(read->top, topLeft.y, 1e-12);
    EXPECT_NEAR(read->right, bottomRight.x, 1e-12);
    EXPECT_NEAR(read->bottom, bottomRight.y, 1e-12);
    EXPECT_FALSE(read->notice) << read->notice->english << ": the .prj names WGS84";

    ControlPointSet photo = typed();
    const PointFit projective = fitControlPoints(photo, FitKind::Projective);
    try {
        writeWorldFile(folder.path() / "photo.pgw", projective);
        ADD_FAILURE() << "a projective fit was written";
    } catch (const EControlPoint& e) {
        EXPECT_EQ(e.text().english,
                  "A world file cannot hold a projective fit, only a north-up or affine one");
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "photo.pgw"));
}

}  // namespace
}  // namespace bmputil
