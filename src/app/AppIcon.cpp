#include "app/AppIcon.h"

#include <QPixmap>

namespace bmputil {

// A map sheet cut into nine tiles: 32 × 32 pixels in colours of the 16-colour palette, transparent
// where the cuts and the margin are.
QIcon applicationIcon() {
    // clang-format off
    static const char* const kMapSheetXpm[] = {
        "32 32 11 1",
        "  c None",
        ". c #000000",
        "G c #00FF00",
        "b c #0000FF",
        "c c #00FFFF",
        "g c #008000",
        "k c #808080",
        "o c #808000",
        "p c #FFFFFF",
        "r c #FF0000",
        "y c #FFFF00",
        "                                ",
        "                                ",
        "                                ",
        "  ......... ........ .........  ",
        "  .ppppppp. .ppprpy. .ppppppp.k ",
        "  .ppppppp. .pprrpp. .ppppppp.k ",
        "  .pyppppp. .pprppp. .pppppyp.k ",
        "  .ppppppp. .prrppp. .ppppppp.k ",
        "  .bpppppp. .bbpppp. .ppppppp.k ",
        "  .bbbbbbb. .bbbbpp. .ppppppp.k ",
        "  ......... ........ .........k ",
        "                              k ",
        "  ......... ........ .........k ",
        "  .ppppppp. .pppppp. .ppypppp.k ",
        "  .pppppGG. .ppppyp. .ppppppc.k ",
        "  .pppGGGG. .pppppp. .bbppppc.k ",
        "  .ypGGggg. .Gppppp. .bbbbbcc.k ",
        "  .pGGgggr. .GGpppp. .pbbbccc.k ",
        "  ......... ........ .........k ",
        "                              k ",
        "  ......... ........ .........k ",
        "  .GGggrrg. .gGGppp. .ooccccc.k ",
        "  .pGggrgg. .gGpppp. .occcccc.k ",
        "  .pGGrrgg. .GGpppp. .occcccc.k ",
        "  .ppGrggg. .Gppypp. .ccccccc.k ",
        "  .pprrGGG. .pppppp. .ccccccc.k ",
        "  .pprppGG. .pppppp. .ccccccc.k ",
        "  .prrpppp. .pppppy. .ccccccc.k ",
        "  ......... ........ .........k ",
        "   kkkkkkkkkkkkkkkkkkkkkkkkkkkk ",
        "                                ",
        "                                "
    };
    // clang-format on
    return QIcon(QPixmap(kMapSheetXpm));
}

}  // namespace bmputil
