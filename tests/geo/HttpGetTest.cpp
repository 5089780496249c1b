// What messages show of a tile's address, and how a server's Retry-After is read.

#include "geo/HttpGet.h"

#include <gtest/gtest.h>

namespace bmputil {
namespace {

TEST(HttpGet, ShownAddressHidesQueryValuesButTheTilesOwn) {
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"https://t.example/11/1815/806.png", "https://t.example/11/1815/806.png"},
        {"https://t.example/11/1815/806.png?apikey=abc123", "https://t.example/11/1815/806.png?apikey=***"},
        {"https://t.example/t?x=1815&y=806&z=11&token=s3cret&lang=",
         "https://t.example/t?x=1815&y=806&z=11&token=***&lang="},
        {"https://me:pass@t.example/1/2/3.png", "https://***@t.example/1/2/3.png"},
        {"http://h/wms?SERVICE=WMS&LAYERS=roads&BBOX=1.5,-2,3,4&key=K#top",
         "http://h/wms?SERVICE=WMS&LAYERS=roads&BBOX=1.5,-2,3,4&key=***"},
        {"http://h/wmts?TILEMATRIX=EPSG:3857:11&TILEROW=806&flag",
         "http://h/wmts?TILEMATRIX=EPSG:3857:11&TILEROW=806&flag"},
    };
    for (const auto& c : cases) EXPECT_EQ(shownAddress(c.url), c.shown) << c.url;
}

TEST(HttpGet, RetryAfterInSecondsOrAsADate) {
    EXPECT_EQ(retryAfterSeconds("120"), 120.0);
    EXPECT_EQ(retryAfterSeconds("100000"), 100000.0);
    EXPECT_EQ(retryAfterSeconds(""), std::nullopt);
    EXPECT_EQ(retryAfterSeconds("-5"), std::nullopt);
    EXPECT_EQ(retryAfterSeconds("soon"), std::nullopt);
    EXPECT_EQ(retryAfterSeconds("Wed, 21 Oct 2015 07:28:00 GMT"), 0.0);  // past: at once
    EXPECT_GT(retryAfterSeconds("Fri, 01 Jan 2100 00:00:00 GMT").value_or(0), 1e9);
}

}  // namespace
}  // namespace bmputil
