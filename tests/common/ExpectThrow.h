#pragma once
// Helpers shared by the test files.

#include <gtest/gtest.h>

#include <string>

#include "support/Exceptions.h"

// Expects `statement` to throw `type` whose what() is exactly `message`.
#define EXPECT_THROW_MSG(statement, type, message)                                      \
    do {                                                                                \
        try {                                                                           \
            statement;                                                                  \
            ADD_FAILURE() << "expected " #type " from " #statement;                     \
        } catch (const type& e) {                                                       \
            EXPECT_EQ(std::string(e.what()), std::string(message)) << #statement;       \
        } catch (const std::exception& e) {                                             \
            ADD_FAILURE() << "expected " #type ", got another exception: " << e.what(); \
        }                                                                               \
    } while (false)

// An Advised error's kind (its number) and facts, for a failure's message.
inline std::string factsText(const std::optional<::bmputil::AdvisedFacts>& advised) {
    if (!advised) return "(no facts)";
    std::string text = "kind " + std::to_string(static_cast<int>(advised->kind));
    for (const std::string& fact : advised->facts) text += ", '" + fact + "'";
    return text;
}

// What a test compares of an error: its what(), or for an Advised one its facts as factsText gives them.
inline std::string errorText(const ::bmputil::Exception& error) {
    return error.facts() ? factsText(error.facts()) : std::string(error.what());
}

// Expects `statement` to throw `type` that is the Advised error `advised` (an AdvisedFacts), whose words
// each program gives.
#define EXPECT_THROW_FACTS(statement, type, advised)                                    \
    do {                                                                                \
        try {                                                                           \
            statement;                                                                  \
            ADD_FAILURE() << "expected " #type " from " #statement;                     \
        } catch (const type& e) {                                                       \
            EXPECT_EQ(factsText(e.facts()), factsText(advised)) << #statement;          \
        } catch (const std::exception& e) {                                             \
            ADD_FAILURE() << "expected " #type ", got another exception: " << e.what(); \
        }                                                                               \
    } while (false)
