// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Telling mail from other bytes before a reader is chosen: a message or an
// mbox by its first lines, and the message inside Apple Mail's .emlx.
#include <string_view>

namespace verdalix::harvest {

// Whether the bytes begin as a mail message or an mbox file does.
bool looksLikeMail(std::string_view bytes);

// Apple Mail's .emlx: the message's length in bytes on a line of its own,
// the message, then a property list. The message, or nothing.
std::string_view emlxMessage(std::string_view bytes);

}  // namespace verdalix::harvest
