// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// EXPECT_THROW_MSG(statement, ExceptionType, message): the statement throws
// that type, and its message is exactly the given text (GoogleTest's
// ThrowsMessage matcher).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#define EXPECT_THROW_MSG(statement, expected_exception, expected_message)                                              \
    EXPECT_THAT([&] { statement; }, ::testing::ThrowsMessage<expected_exception>(::testing::StrEq(expected_message)))
