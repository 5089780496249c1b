#include "ui/ErrorBox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <exception>

#include "support/Exceptions.h"
#include "support/MessageText.h"
#include "support/UserMessage.h"

namespace bmputil {

QString applicationTitle(const QString& executablePath) {
    const QString name = QFileInfo(executablePath).fileName();
    const QString stem = name.left(name.indexOf(u'.'));
    return stem.left(1) + stem.mid(1).toLower();
}

void showErrorBox(QWidget* parent, const std::string& message) {
    QMessageBox box(QMessageBox::Critical, applicationTitle(QCoreApplication::applicationFilePath()),
                    QString::fromStdString(withFullStop(message)), QMessageBox::Ok, parent);
    box.setObjectName("errorBox");
    box.setTextFormat(Qt::PlainText);  // messages quote typed text, which may look like markup
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void runGuarded(const std::function<void()>& body, QWidget* parent, const ErrorReporter& report,
                Language language) {
    try {
        body();
    } catch (const EAbort&) {
        // The user stopped the job; there is nothing to tell.
    } catch (const std::exception& e) {
        report(parent, userMessage(e, language));
    }
}

}  // namespace bmputil
