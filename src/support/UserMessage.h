#pragma once
// What the user reads for an error that reached a program's one catch. Both programs use this one rule, so
// that an error reads the same in the window's error box and on the command line.

#include <exception>
#include <string>

#include "support/Language.h"

namespace bmputil {

// The message of `error` in `language`: an Exception's own text; EOutOfMemory's for a failed allocation;
// for any other error the library's text, which is all there is to tell. The full stop is not added here.
std::string userMessage(const std::exception& error, Language language);

}  // namespace bmputil
