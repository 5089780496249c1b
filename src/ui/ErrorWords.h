#pragma once
// The window's words for the errors the engine leaves to the program that shows them: they point to the
// window's menu entries and dialogs where those change the run.

#include "support/Exceptions.h"
#include "support/Language.h"

namespace bmputil {

LocalizedText windowWords(const AdvisedFacts& facts);

}  // namespace bmputil
