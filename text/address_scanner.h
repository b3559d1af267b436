// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The addresses in a UTF-8 text, as a mail server would take them:
//  - the local part is atext and dots, letters of any script (RFC 6531),
//    or a quoted string right before the "@"; the domain is labels of
//    letters, digits and hyphens (international ones too), at least two,
//    the last of letters (or an "xn--" label);
//  - a change between an ASCII letter or digit and Han, kana or Hangul is
//    a boundary, since those scripts put no space between words;
//  - an opening quote, "NAME=", "--option=", and dots and punctuation
//    at the local part's front ("*", "&", "=") are no part of it;
//  - in a URL the user part is no address; its query and fragment are
//    read once percent-decoded, and so is all of a "mailto:" URL.
// The local part keeps its case, the domain is lowered.
#include <string>
#include <string_view>
#include <vector>

namespace verdalix::text {

void scanAddresses(std::string_view utf8, std::vector<std::string>& out);

}  // namespace verdalix::text
