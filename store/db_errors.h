// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Errors of the mail list table.
#include <string>

#include "text/errors.h"

namespace verdalix::store {

class EDatabaseError : public Exception {
public:
    using Exception::Exception;
    const char* kindName() const override { return "EDatabaseError"; }
};

// An error of the database engine, with the engine's code of the failed
// call: SQLite's extended result code, except that a key violation is 9729.
class EDBEngineError : public EDatabaseError {
public:
    EDBEngineError(int code, const std::string& message) : EDatabaseError(message), code_(code) {}
    const char* kindName() const override { return "EDBEngineError"; }
    int errorCode() const { return code_; }

private:
    int code_;
};

inline constexpr int kKeyViolation = 9729;

}  // namespace verdalix::store
