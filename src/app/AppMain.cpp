// bmputil: the window program. Creates the main window, runs the event loop until the window closes and
// returns 0, also after an error at start-up, which is shown in the error box.

#include <QApplication>
#include <exception>
#include <memory>

#include "app/AppIcon.h"
#include "support/Language.h"
#include "ui/ErrorBox.h"
#include "ui/Fonts.h"
#include "ui/Main.h"
#include "ui/QtTranslations.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setWindowIcon(bmputil::applicationIcon());
    bmputil::installFontSubstitutes();
    bmputil::installQtTranslations(bmputil::languageFromEnvironment());
    std::unique_ptr<bmputil::TfrmMain> frmMain;
    bmputil::runGuarded(
        [&] {
            frmMain = std::make_unique<bmputil::TfrmMain>();
            frmMain->show();
        },
        nullptr, bmputil::showErrorBox, bmputil::languageFromEnvironment());
    if (!frmMain) return 0;
    QApplication::exec();
    return 0;
}
