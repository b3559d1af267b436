// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The error kinds every layer raises. A handler that lets one escape ends
// there; the window shows the message, the command line prints it.
#include <stdexcept>
#include <string>
#include <string_view>

namespace verdalix {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    // The kind's name as the start-up error box prints it.
    virtual const char* kindName() const { return "Exception"; }
    std::string message() const { return what(); }
};

// The silent abort: ends an operation and is shown nowhere.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
    const char* kindName() const override { return "EAbort"; }
};

class EFOpenError : public Exception {
public:
    using Exception::Exception;
    const char* kindName() const override { return "EFOpenError"; }
};

class EFCreateError : public Exception {
public:
    using Exception::Exception;
    const char* kindName() const override { return "EFCreateError"; }
};

class EWriteError : public Exception {
public:
    using Exception::Exception;
    const char* kindName() const override { return "EWriteError"; }
};

// The error box's text: the message, with "." appended when the message is
// not empty and its last byte sorts after "." (so "!" and "." endings stay).
std::string errorBoxText(std::string_view message);

}  // namespace verdalix
