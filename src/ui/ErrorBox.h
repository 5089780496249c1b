#pragma once
// The one place where errors reach the user: every command of the window runs through `runGuarded`, which
// stops an escaping exception (Qt must not see one cross its event loop) and reports its message.

#include <QString>
#include <functional>
#include <string>

#include "support/Language.h"

class QWidget;

namespace bmputil {

using ErrorReporter = std::function<void(QWidget* parent, const std::string& message)>;

// The program's title: the executable's file name cut at its first full stop, every character after the
// first lowered ("BMPUTIL.EXE" gives "Bmputil").
QString applicationTitle(const QString& executablePath);

// The error box: the message by the error-box text rule, the program's title, one OK button and the
// critical icon, modal to the whole program. Returns when the user has pressed OK.
void showErrorBox(QWidget* parent, const std::string& message);

// A notice in an information box with the program's title and one OK button.
void showNoticeBox(QWidget* parent, const std::string& message);

// Runs `body`; an exception that escapes it is passed to `report`, in `language`, and goes no further. The
// silent EAbort (a job the user stopped) is not reported.
void runGuarded(const std::function<void()>& body, QWidget* parent, const ErrorReporter& report,
                Language language);

}  // namespace bmputil
