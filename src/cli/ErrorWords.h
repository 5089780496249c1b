#pragma once
// The command line's words for the errors the engine leaves to the program that shows them: they name the
// options that change the run.

#include "support/Exceptions.h"
#include "support/Language.h"

namespace bmputil {

LocalizedText commandLineWords(const AdvisedFacts& facts);

}  // namespace bmputil
