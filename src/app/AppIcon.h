#pragma once
// The program's icon, drawn for it and kept in the source as an XPM picture.

#include <QIcon>

namespace bmputil {

QIcon applicationIcon();

}  // namespace bmputil
