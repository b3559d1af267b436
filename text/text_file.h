// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a text file for the left pane and writing the right pane's text to
// a file, byte for byte.
#include <functional>
#include <string>
#include <string_view>

#include "big_array.h"
#include "code_page.h"
#include "pane.h"
#include "progress.h"

namespace verdalix::text {

// The file's bytes up to its first zero byte. Throws EFOpenError
// "Cannot open file <path>" when it cannot be opened or read.
// The path made absolute and normal ("a/../b" is "b"), as files are named
// in messages and records; the path as given where that fails.
std::string absolutePath(const std::string& path);

std::string readTextFile(const std::string& path);
// The same in memory a pane can adopt (Pane::adoptWholeText).
// progress hears how far the reading is.
BigArray<char> readTextBytes(const std::string& path, const Progress& progress = {});
// The same handed to sink in pieces as they are read, never all at once.
void readTextFileInPieces(const std::string& path, const std::function<void(std::string_view)>& sink,
                          const Progress& progress = {});
// The same from standard input, byte for byte, to its end; "-" names it in
// the error.
BigArray<char> readStandardInput();

// Creates or empties the file and writes `bytes` into it, flushed to the
// disk. Throws EFCreateError "Cannot create file <path>" when the file cannot
// be created, EWriteError "Stream write error" when not every byte reached
// the disk.
void writeTextFile(const std::string& path, std::string_view bytes);
// The same for bytes that come in pieces: produce(write) calls write once
// per piece, in order.
void writeTextFile(const std::string& path,
                   const std::function<void(const std::function<void(std::string_view)>&)>& produce);
// The same onto standard output, which stays open.
void writeStandardOutput(const std::function<void(const std::function<void(std::string_view)>&)>& produce);

// The import button's work: the file's text replaces the whole pane. The
// pane is untouched when the file cannot be read or the text does not fit
// ("Text exceeds memo capacity").
void importTextFile(const std::string& path, Pane& pane, CodePage cp, const Progress& progress = {});
// The same for bytes that read() gives, from wherever they come.
void importText(const std::function<BigArray<char>()>& read, Pane& pane, CodePage cp);
// The same for a pane kept elsewhere: the pane's text of the file, handed to
// sink in pieces as the file is read (LineBreakNormalizer). A failure may
// come after some pieces; the pane must then stay as it was.
void importTextFileInPieces(const std::string& path, CodePage cp, const std::function<void(std::string_view)>& sink,
                            const Progress& progress = {});

// The export button's work: the pane's whole text into the file.
void exportTextFile(const Pane& pane, const std::string& path);

}  // namespace verdalix::text
