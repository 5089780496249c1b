#pragma once
// What the user reads for an error that reached a program's one catch. Both programs use this one rule, so
// that an error reads the same in the window's error box and on the command line.

#include <exception>
#include <string>

#include "support/Language.h"

namespace bmputil {

struct AdvisedFacts;

// A program's words for the Advised errors.
using AdvisedWords = LocalizedText (*)(const AdvisedFacts& facts);

// The message of `error` in `language`: an Advised error in the program's `words`; an Exception's own text;
// EOutOfMemory's for a failed allocation; for any other error the library's text, which is all there is to
// tell. The full stop is not added here.
std::string userMessage(const std::exception& error, Language language, AdvisedWords words);

}  // namespace bmputil
