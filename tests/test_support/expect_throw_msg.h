#pragma once
// EXPECT_THROW_MSG(statement, ExceptionType, message): the statement throws
// that type, and its message is exactly the given text.
#include <gtest/gtest.h>

#include <string>

#define EXPECT_THROW_MSG(statement, expected_exception, expected_message)                   \
    do {                                                                                      \
        bool verdalixCaught = false;                                                          \
        try {                                                                                 \
            statement;                                                                        \
        } catch (const expected_exception& e) {                                               \
            verdalixCaught = true;                                                            \
            EXPECT_EQ(std::string(e.what()), std::string(expected_message)) << #statement;    \
        } catch (const std::exception& e) {                                                   \
            ADD_FAILURE() << #statement << " threw another kind: " << e.what();               \
        }                                                                                     \
        if (!verdalixCaught)                                                                  \
            ADD_FAILURE() << #statement << " did not throw " #expected_exception;             \
    } while (false)
