/*
 * Checks that engineText puts each value into its numbered place in both the Japanese and the
 * English wording of an engine message. Each case builds a LocalizedText from an EngineText kind
 * and its values, and the loop compares the two language strings separately.
 */
#include "support/EngineTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace bmputil {
namespace {

struct Case {
    const char* what;
    LocalizedText got;
    LocalizedText want;
};

TEST(EngineText, PutsEachValueInPlaceInBothLanguages) {
    // The latitude's name is itself a LocalizedText, so the Japanese text gets the Japanese name
    // and the English text the English one, while a plain string value is the same in both.
    const LocalizedText name = engineText(EngineText::UpperLeftLatitude);
    const Case cases[] = {
        {"a name of each language, a value the same in both",
         engineText(EngineText::ReadsAsZero, {name, "'north'"}),
         {"左上緯度 'north' は 0 と読まれます (35.5 や 35 30 00 のように入力します)",
          "upper-left latitude 'north' reads as 0 (a corner is typed like 35.5 or 35 30 00)"}},
        // A typed text holding a marker is put in as typed, not filled in turn.
        {"a value holding a marker",
         engineText(EngineText::HasLetter, {name, "'%3%1x'", "0"}),
         {"左上緯度 '%3%1x' の文字は読み飛ばされ、符号も変わりません: 0 と読みます (南緯・西経は - を付けて"
          "入力します)",
          "upper-left latitude '%3%1x' holds a letter, which is skipped and never changes the sign: it reads "
          "as 0 (south and west are typed with '-')"}},
        {"a marker used twice",
         engineText(EngineText::OutOfRange, {name, "-95", "90"}),
         {"左上緯度 -95 が -90～90 の範囲外です", "upper-left latitude -95 is outside -90 to 90"}},
        {"values in another order in each language",
         engineText(EngineText::WhiteColumns, {"5", "2"}),
         {"タイル 5 列のうち右の 2 列は画像の外にあり、真っ白になります",
          "The right 2 of the 5 tile columns lie outside the picture and will be all white"}},
        {"a per cent sign after a marker",
         engineText(EngineText::AreaPartOutsideMap, {"40"}),
         {"範囲の 40% は地図の外にあり、白になります", "40% of the area lies outside the map and is white"}},
    };
    // In "a marker used twice" the limit 90 shows as both -90 and 90, and in WhiteColumns the 5
    // and the 2 come in a different order in each language.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got.japanese, c.want.japanese);
        EXPECT_EQ(c.got.english, c.want.english);
    }
}

}  // namespace
}  // namespace bmputil
