// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh folder for one test under the system's temporary folder, named
// after the process and the test, removed with all it holds at the end.
// Entered, it is also the working folder while it lives, as a user's
// folder of their mail list would be.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace verdalix::testing {

class TemporaryFolder {
public:
    enum class Enter { No, Yes };

    explicit TemporaryFolder(std::string_view tag, Enter enter = Enter::No)
    {
        static int serial = 0;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
            ("verdalix-" + std::string(tag) + "-" + std::to_string(::getpid()) + "-" + (test ? test->name() : "") +
             "-" + std::to_string(serial++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        if (enter == Enter::Yes) {
            previous_ = std::filesystem::current_path();
            std::filesystem::current_path(path_);
        }
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        if (!previous_.empty())
            std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

}  // namespace verdalix::testing
