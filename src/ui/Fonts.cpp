/*
 * Registers, for each of the two design typefaces, a list of installed look-alike families that Qt
 * tries in order when that typeface is missing.
 */
#include "ui/Fonts.h"

#include <QFont>
#include <QStringList>

namespace bmputil {

void installFontSubstitutes() {
    const QStringList gothic{"IPAPGothic", "IPAGothic", "Noto Sans CJK JP", "VL PGothic", "DejaVu Sans"};
    const QStringList latin{"DejaVu Sans Condensed", "DejaVu Sans", "Liberation Sans", "FreeSans"};
    QFont::insertSubstitutions(QString::fromUtf8(kWindowFontFamily), gothic);
    QFont::insertSubstitutions(QString::fromUtf8(kButtonFontFamily), latin);
}

}  // namespace bmputil
