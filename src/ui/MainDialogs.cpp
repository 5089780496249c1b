// The window's dialogs and what it takes from its surroundings: the open-file and folder dialogs, the
// yes-or-no question, the free space of a folder and the grid of a mapinfo.dat found there.

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QStorageInfo>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "mapgen/MapInfo.h"
#include "mapgen/OpenedSource.h"
#include "ui/ErrorBox.h"
#include "ui/Main.h"
#include "ui/WindowTexts.h"

namespace bmputil {

// The braces fill MainServices in order, so each function here must stay at the position of the
// member it serves. The locale name is read from the environment once, when the services are made.
MainServices defaultMainServices() {
    return {runOpenDialog, showErrorBox, localeNameFromEnvironment(), kProgressDelay, showNoticeBox,
            askYesNo,      freeBytesIn,  runTileFileDialog,           runFolderDialog};
}

bool askYesNo(QWidget* parent, const std::string& question) {
    // The box's title is made from the running program's path.
    QMessageBox box(QMessageBox::Question, applicationTitle(QCoreApplication::applicationFilePath()),
                    QString::fromStdString(question), QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName("questionBox");
    // Plain text, so any markup in the question prints as typed.
    box.setTextFormat(Qt::PlainText);
    // No is both the default and the escape button, so Enter, Esc or closing the box all answer
    // no; only Yes returns true.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> runFolderDialog(QWidget* parent, const QString& title, const QString& start) {
    QFileDialog dialog(parent, title, start);
    dialog.setObjectName("FolderDialog");
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setWindowModality(Qt::ApplicationModal);
    // Cancelling, or accepting with nothing chosen, gives no folder; otherwise the first chosen
    // path is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> mapInfoGridIn(const std::filesystem::path& folder) {
    QFile file(QFile::decodeName((folder / kMapInfoFileName).string().c_str()));
    // With no file there the result is no grid at all, unlike a file that is present but does not
    // read as expected.
    if (!file.exists()) return std::nullopt;
    constexpr qint64 kLongestMapInfo = 1024;  // twelve short lines
    // At most 1024 bytes are read. A file that cannot be opened gives empty bytes, which go
    // through the same check below.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.read(kLongestMapInfo) : QByteArray();
    const std::vector<std::string> lines = mapInfoLines(bytes.toStdString());
    if (lines.size() < 5 || lines[0] != "Quorel CE") return QString("? × ?");
    return QString::fromStdString(lines[3] + " × " + lines[4]);
}

std::uint64_t freeBytesIn(const std::filesystem::path& folder) {
    const QStorageInfo storage(QFile::decodeName(folder.string().c_str()));
    // A path Qt cannot place on a volume, or a negative count, reads as the largest 64-bit value.
    if (!storage.isValid() || storage.bytesAvailable() < 0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(storage.bytesAvailable());
}

QStringList openDialogFilters(Language language) {
    // Bitmaps lead; then the other pictures that can be cut, as the engine lists them; then those that load
    // and show but cannot be cut.
    QStringList others;
    // Every extension but bmp becomes a "*.ext" pattern, so bmp, png and tif put "*.png *.tif"
    // into the second filter.
    for (const std::string_view extension : mapPictureExtensions()) {
        if (extension != "bmp")
            others << "*." + QString::fromUtf8(extension.data(), qsizetype(extension.size()));
    }
    return {windowText(WindowText::FilterBitmaps, language),
            windowText(WindowText::FilterOtherPictures, language).arg(others.join(' ')),
            windowText(WindowText::FilterIcons, language), windowText(WindowText::FilterMetafiles, language),
            windowText(WindowText::FilterAllFiles, language)};
}

std::optional<QString> runOpenDialog(QWidget* parent, const QString& folder, Language language) {
    QFileDialog dialog(parent);
    dialog.setObjectName("OpenDialog1");
    // AnyFile accepts a typed name whether or not the file exists.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(openDialogFilters(language));
    // An empty folder leaves the dialog in its own starting directory.
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

}  // namespace bmputil
