// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_conversions.h"

#include "text/encoding.h"

namespace verdalix::ui {

// Converts between Qt strings and code-page bytes by way of UTF-8, passing explicit lengths both
// ways so that a zero byte inside the text does not end it here.
std::string toBytes(const QString& text, text::CodePage cp)
{
    const QByteArray utf8 = text.toUtf8();
    return text::encodeFromUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), cp);
}

QString fromBytes(std::string_view bytes, text::CodePage cp)
{
    const std::string utf8 = text::decodeToUtf8(bytes, cp);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace verdalix::ui
