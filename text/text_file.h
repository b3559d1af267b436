#pragma once
// Reading a text file for the left pane and writing the right pane's text to
// a file, byte for byte.
#include <string>
#include <string_view>

namespace verdalix::text {

// The file's bytes up to its first zero byte. Throws EFOpenError
// "Cannot open file <path>" when it cannot be opened or read.
std::string readTextFile(const std::string& path);

// Creates or empties the file and writes `bytes` into it, flushed to the
// disk. Throws EFCreateError "Cannot create file <path>" when the file cannot
// be created, EWriteError "Stream write error" when not every byte reached
// the disk.
void writeTextFile(const std::string& path, std::string_view bytes);

}  // namespace verdalix::text
