// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text of a PDF's pages, by poppler. An encrypted or damaged PDF is
// skipped with its reason.
#include <string>
#include <string_view>

namespace verdalix::harvest {

class PartReader;

void readPdf(std::string_view bytes, PartReader& reader, const std::string& where);
// Sets up poppler for the process, once, before any PDF is read.
void setUpPdfReading();

}  // namespace verdalix::harvest
