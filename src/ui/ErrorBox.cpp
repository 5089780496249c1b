#include "ui/ErrorBox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <exception>

#include "support/Exceptions.h"
#include "support/MessageText.h"
#include "support/UserMessage.h"
#include "ui/ErrorWords.h"

namespace bmputil {

QString applicationTitle(const QString& executablePath) {
    const QString name = QFileInfo(executablePath).fileName();
    const QString stem = name.left(name.indexOf(u'.'));
    return stem.left(1) + stem.mid(1).toLower();
}

namespace {

// A box with the program's title, `text` as it is and one OK button, modal to the whole program.
void showBox(QWidget* parent, QMessageBox::Icon icon, const char* name, const std::string& text) {
    QMessageBox box(icon, applicationTitle(QCoreApplication::applicationFilePath()),
                    QString::fromStdString(text), QMessageBox::Ok, parent);
    box.setObjectName(name);
    box.setTextFormat(Qt::PlainText);  // messages quote typed text and file names, which may look like markup
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace

void showErrorBox(QWidget* parent, const std::string& message) {
    showBox(parent, QMessageBox::Critical, "errorBox", withFullStop(message));
}

void showNoticeBox(QWidget* parent, const std::string& message) {
    showBox(parent, QMessageBox::Information, "noticeBox", message);
}

void runGuarded(const std::function<void()>& body, QWidget* parent, const ErrorReporter& report,
                Language language) {
    try {
        body();
    } catch (const EAbort&) {
        // The user stopped the job; there is nothing to tell.
    } catch (const std::exception& e) {
        report(parent, userMessage(e, language, windowWords));
    }
}

}  // namespace bmputil
