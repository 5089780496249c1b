#pragma once
// Qt's own texts (the file dialog, the buttons of message boxes, the line edits' menus) in the window's
// language: under a Japanese locale Qt's Japanese translations are installed; otherwise Qt stays English.

#include "support/Language.h"

namespace bmputil {

// Installs Qt's translations for `language` into the application; false when they are not installed on
// the system (Qt then shows its English texts). Call once after the application object exists.
bool installQtTranslations(Language language);

}  // namespace bmputil
