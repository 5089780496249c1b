#pragma once
// Helpers shared by the test files.

#include <gtest/gtest.h>

#include <string>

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
