/*
 * Picks an error's user text by its dynamic type: Advised facts go through the program's words,
 * other Exceptions give their own message.
 */
#include "support/UserMessage.h"

#include <new>

#include "support/Exceptions.h"

namespace bmputil {

std::string userMessage(const std::exception& error, Language language, AdvisedWords words) {
    if (const auto* ours = dynamic_cast<const Exception*>(&error))
        return ours->facts() ? words(*ours->facts()).in(language) : ours->message(language);
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return EOutOfMemory().message(language);
    return error.what();
}

}  // namespace bmputil
