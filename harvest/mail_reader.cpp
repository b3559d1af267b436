// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <gmime/gmime.h>
#include <memory>

#include "harvest_errors.h"
#include "part_reader.h"

namespace verdalix::harvest {

namespace {

// Parses mail with GMime and hands what it finds to a PartReader. Both entry points wrap their
// input in a stream, tell an mbox by its first five bytes, and leave the loop to readMessages,
// which builds one message at a time and passes it to a MailWalker. The walker goes down the MIME
// tree: headers and text bodies go out as text or markup, other leaves go to readPart one level
// deeper. Depth counts messages and attachments inside each other, while nesting counts multiparts
// within one message.
template <class T> struct Unref {
    void operator()(T* p) const
    {
        if (p)
            g_object_unref(p);
    }
};
// For references this code creates itself. What GMime's getters return (header lists, parts,
// contents) is borrowed and stays a raw pointer: releasing it here would free it under its owner.
template <class T> using Owned = std::unique_ptr<T, Unref<T>>;

void initGMime()
{
    // A function's static is initialised once even when several reading threads arrive together;
    // the later ones wait until g_mime_init has returned.
    static const bool done = [] {
        g_mime_init();
        return true;
    }();
    (void)done;
}

class MailWalker {
public:
    MailWalker(PartReader& reader, const std::string& where) : reader_(reader), where_(where) {}

    void message(GMimeMessage* message, int depth)
    {
        // With maxDepth 8, a message at depth 8 is still read and one at depth 9 throws.
        if (depth > reader_.limits().maxDepth)
            throw Skip("nested more than " + std::to_string(reader_.limits().maxDepth) + " levels deep");
        std::string headers;
        GMimeHeaderList* list = g_mime_object_get_header_list(GMIME_OBJECT(message));
        const int count = g_mime_header_list_get_count(list);
        for (int i = 0; i < count; ++i) {
            GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
            const char* raw = g_mime_header_get_raw_value(header);
            // The decoded string is newly allocated, so it must be freed with g_free on each turn.
            char* decoded = g_mime_utils_header_decode_text(nullptr, raw ? raw : "");
            headers.append(g_mime_header_get_name(header)).append(": ").append(decoded ? decoded : "").append("\n");
            g_free(decoded);
        }
        // The headers go out before the body, as one text with a line for each.
        reader_.text(headers, where_);
        if (GMimeObject* body = g_mime_message_get_mime_part(message))
            part(body, depth, 0);
    }

private:
    void part(GMimeObject* object, int depth, int nesting)
    {
        if (GMIME_IS_MULTIPART(object)) {
            // Reported rather than thrown, so the parts beside this one are still read. With a
            // limit of 64, multiparts at nesting 0 to 63 are opened. The count begins again at 0
            // in an attached message, where depth takes over as the bound.
            if (nesting >= reader_.limits().maxMailNesting) {
                reader_.skipped(where_,
                                "parts nested more than " + std::to_string(reader_.limits().maxMailNesting) +
                                    " levels deep");
                return;
            }
            GMimeMultipart* multipart = GMIME_MULTIPART(object);
            for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
                part(g_mime_multipart_get_part(multipart, i), depth, nesting + 1);
        } else if (GMIME_IS_MESSAGE_PART(object)) {
            if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object)))
                message(inner, depth + 1);
        } else if (GMIME_IS_PART(object)) {
            leaf(GMIME_PART(object), depth);
        }
    }

    void leaf(GMimePart* leaf, int depth)
    {
        GMimeDataWrapper* content = g_mime_part_get_content(leaf);
        // A part without a body has no content object, and there is nothing to hand on.
        if (!content)
            return;
        Owned<GMimeStream> out(g_mime_stream_mem_new());
        // Writing the wrapper out undoes the transfer encoding, so a base64 body arrives here as
        // its real bytes. They belong to the memory stream: `bytes` is a view that holds only
        // while `out` lives.
        g_mime_data_wrapper_write_to_stream(content, out.get());
        GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
        const std::string_view bytes(reinterpret_cast<const char*>(array->data), array->len);
        reader_.unpacked(bytes.size());
        GMimeContentType* type = g_mime_object_get_content_type(GMIME_OBJECT(leaf));
        const char* media = type ? g_mime_content_type_get_media_type(type) : nullptr;
        const char* subtype = type ? g_mime_content_type_get_media_subtype(type) : nullptr;
        const bool text = media && g_ascii_strcasecmp(media, "text") == 0;
        const char* filename = g_mime_part_get_filename(leaf);
        // A named part is reported under its mail: "list.csv" in "old.eml" becomes
        // "old.eml:list.csv".
        const std::string where = filename ? where_ + ":" + filename : where_;
        if (!text) {
            // Caught here so that an attachment that cannot be read costs only itself. NotMail and
            // NotCompound are Skips too and end the same way; other exceptions pass through.
            try {
                reader_.readPart(bytes, where, depth + 1);
            } catch (const Skip& skip) {
                reader_.skipped(where, skip.what());
            }
            return;
        }
        // `type` cannot be null here, since `text` is true only when a media type was found. A
        // missing charset, utf-8 and us-ascii need no conversion, and the bytes are copied as they
        // are.
        const char* charset = g_mime_content_type_get_parameter(type, "charset");
        std::string utf8;
        if (charset && g_ascii_strcasecmp(charset, "utf-8") != 0 && g_ascii_strcasecmp(charset, "us-ascii") != 0)
            utf8 = reader_.toUtf8(bytes, g_mime_charset_iconv_name(charset));
        else
            utf8.assign(bytes);
        if (subtype && (g_ascii_strcasecmp(subtype, "html") == 0 || g_ascii_strcasecmp(subtype, "xml") == 0))
            reader_.markup(utf8, g_ascii_strcasecmp(subtype, "html") == 0, where);
        else
            reader_.text(utf8, where);
    }

    PartReader& reader_;
    std::string where_;
};

}  // namespace

namespace {

// The messages of a stream: one, or each of an mbox.
void readMessages(GMimeStream* stream, bool mbox, PartReader& reader, const std::string& where, int depth)
{
    Owned<GMimeParser> parser(g_mime_parser_new_with_stream(stream));
    g_mime_parser_set_format(parser.get(), mbox ? GMIME_FORMAT_MBOX : GMIME_FORMAT_MESSAGE);
    int messages = 0;
    MailWalker walker(reader, where);
    while (!g_mime_parser_eos(parser.get())) {
        // Where the parser stood before the attempt, which tells a damaged message it got past
        // from one it is stuck at.
        const gint64 before = g_mime_parser_tell(parser.get());
        Owned<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
        if (!message) {
            // A message that cannot be read is a skip; the messages after
            // it are read while the parser moves on.
            if (messages == 0 && !mbox)
                break;
            const bool movedOn = g_mime_parser_tell(parser.get()) > before && !g_mime_parser_eos(parser.get());
            reader.skipped(where,
                           "message " + std::to_string(messages + 1) + " could not be read" +
                               (movedOn ? "" : "; nor what follows it"));
            // A parser that has not moved would fail at the same place forever.
            if (!movedOn)
                break;
            // A failed message counts too, so the numbers in the skips match places in the mbox:
            // after two good messages the failure is "message 3".
            ++messages;
            continue;
        }
        walker.message(message.get(), depth);
        ++messages;
        if (!mbox)
            break;
    }
    // NotMail rather than a plain Skip, so that a caller can tell this case apart and read the
    // bytes as text.
    if (messages == 0)
        throw NotMail("no mail message could be read");
}

}  // namespace

void readMail(std::string_view bytes, PartReader& reader, const std::string& where, int depth)
{
    initGMime();
    Owned<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    readMessages(stream.get(), bytes.starts_with("From "), reader, where, depth);
}

void readMailFile(int fd, PartReader& reader, const std::string& where, int depth)
{
    initGMime();
    char head[5] = {};
    // pread leaves the file offset alone. A file shorter than five bytes, or a failed read, counts
    // as a single message.
    const bool mbox = ::pread(fd, head, sizeof head, 0) == sizeof head && std::string_view(head, 5) == "From ";
    // GMime's stream closes its descriptor when released, so it gets a duplicate and the caller's
    // stays open. The two share one file offset, which is why it is set back to 0 here and why the
    // caller's moves as the parser reads.
    const int own = ::dup(fd);
    if (own < 0 || ::lseek(own, 0, SEEK_SET) != 0)
        throw Skip(std::strerror(errno));
    // The parser reads the file as it goes: a message at a time in memory.
    Owned<GMimeStream> stream(g_mime_stream_fs_new(own));
    readMessages(stream.get(), mbox, reader, where, depth);
}

}  // namespace verdalix::harvest
