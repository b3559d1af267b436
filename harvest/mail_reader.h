// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Mail, by GMime: a single message or an mbox file of many, told by their
// content. Every header with its encoded words decoded (RFC 2047), every
// body part decoded (base64, quoted-printable) and converted from its
// character set, multiparts at any depth, attached messages, and
// attachments read by their own format.
#include <string>
#include <string_view>

namespace verdalix::harvest {

class PartReader;

void readMail(std::string_view bytes, PartReader& reader, const std::string& where, int depth);
// The same of an open file, read as the parser goes, never whole.
void readMailFile(int fd, PartReader& reader, const std::string& where, int depth);

}  // namespace verdalix::harvest
