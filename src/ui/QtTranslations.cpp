/*
 * Installs Qt's Japanese translations from Qt's translations folder when the language is Japanese;
 * any other language needs nothing installed and counts as success.
 */
#include "ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace bmputil {

bool installQtTranslations(Language language) {
    if (language != Language::Japanese) return true;
    // Owned by the application, which outlives every window.
    auto* translator = new QTranslator(QCoreApplication::instance());
    // A failed load deletes the translator at once instead of leaving it under the application.
    if (!translator->load("qtbase_ja", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

}  // namespace bmputil
