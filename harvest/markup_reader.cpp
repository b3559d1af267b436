// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup_reader.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <memory>

#include "harvest_errors.h"
#include "part_reader.h"

namespace verdalix::harvest {

namespace {

// Elements after which a line ends: HTML's blocks, and the paragraphs,
// cells and rows of Word (w:p), Excel (si, c, row), PowerPoint (a:p) and
// OpenDocument (text:p, text:h, table:table-cell).
constexpr std::array<const char*, 32> kBlocks = {
    "p",  "div", "br",    "li",  "tr",         "td",         "th",        "h1",         "h2",      "h3",      "h4",
    "h5", "h6",  "title", "pre", "dt",         "dd",         "table",     "blockquote", "address", "section", "article",
    "si", "c",   "row",   "h",   "line-break", "table-cell", "table-row", "cr",         "option",  "header"};

// Text is handed on in pieces of about this size, each ending at a line's
// end or a blank where there is one.
constexpr std::size_t kPiece = std::size_t(1) << 20;
// The document is fed to the parser in chunks of this size.
constexpr int kChunk = 1 << 16;

// An element's name without its namespace's prefix ("w:p" is "p").
const char* localName(const xmlChar* name)
{
    const char* n = reinterpret_cast<const char*>(name);
    const char* colon = std::strrchr(n, ':');
    return colon ? colon + 1 : n;
}

bool isBlock(const char* name)
{
    for (const char* b : kBlocks)
        if (xmlStrcasecmp(reinterpret_cast<const xmlChar*>(name), reinterpret_cast<const xmlChar*>(b)) == 0)
            return true;
    return false;
}

bool named(const char* name, const char* what)
{
    return xmlStrcasecmp(reinterpret_cast<const xmlChar*>(name), reinterpret_cast<const xmlChar*>(what)) == 0;
}

// The text found so far, handed on piece by piece.
class TextOut {
public:
    TextOut(PartReader& reader, const std::string& where) : reader_(reader), where_(where) {}

    void append(const char* text, std::size_t n)
    {
        out_.append(text, n);
        if (out_.size() >= kPiece)
            handOn(false);
    }
    void append(const char* text) { append(text, std::strlen(text)); }
    // A block stands on lines of its own, as a browser lays it out: the
    // text before it and after it are not one word.
    void lineEnd()
    {
        if (!out_.empty() && out_.back() != '\n')
            out_ += '\n';
    }
    void finish() { handOn(true); }
    // Whether any text has been handed on yet.
    bool handed() const { return handed_; }
    void drop() { out_.clear(); }

private:
    void handOn(bool all)
    {
        std::size_t take = out_.size();
        if (!all) {
            std::size_t cut = out_.rfind('\n');
            if (cut == std::string::npos)
                cut = out_.find_last_of(" \t");
            if (cut != std::string::npos)
                take = cut + 1;
        }
        if (take > 0) {
            reader_.text(std::string_view(out_).substr(0, take), where_);
            handed_ = true;
        }
        out_.erase(0, take);
    }

    PartReader& reader_;
    const std::string& where_;
    std::string out_;
    bool handed_ = false;
};

TextOut& outOf(void* context)
{
    return *static_cast<TextOut*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

void onStart(void* context, const xmlChar* name, const xmlChar** attributes)
{
    TextOut& out = outOf(context);
    // Attributes as they stand: no entity in them is expanded, so one of
    // many references to a large entity costs no more than its own bytes.
    for (const xmlChar** a = attributes; a && a[0]; a += 2) {
        const char* attribute = localName(a[0]);
        if (a[1] && (named(attribute, "href") || named(attribute, "content"))) {
            out.lineEnd();
            out.append(reinterpret_cast<const char*>(a[1]));
            out.lineEnd();
        }
    }
    const char* local = localName(name);
    if (isBlock(local))
        out.lineEnd();
    if (std::strcmp(local, "tab") == 0 || std::strcmp(local, "s") == 0)
        out.append(" ", 1);
}

void onEnd(void* context, const xmlChar* name)
{
    if (isBlock(localName(name)))
        outOf(context).lineEnd();
}

void onText(void* context, const xmlChar* text, int n)
{
    outOf(context).append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(n));
}

void quiet(void*, const char*, ...) {}

struct FreeContext {
    void operator()(xmlParserCtxtPtr c) const
    {
        if (c->myDoc)
            xmlFreeDoc(c->myDoc);
        c->myDoc = nullptr;
        if (c->html)
            htmlFreeParserCtxt(c);
        else
            xmlFreeParserCtxt(c);
    }
};

}  // namespace

namespace {

// A document fed to libxml2's push parser a chunk at a time.
class MarkupParser {
public:
    MarkupParser(bool html, PartReader& reader, const std::string& where) : html_(html), out_(reader, where)
    {
        // The error handler is each thread's own.
        xmlSetGenericErrorFunc(nullptr, quiet);
        xmlSAXHandler events;
        std::memset(&events, 0, sizeof events);
        events.initialized = 1;  // the first version of the events: names as written
        events.startElement = onStart;
        events.endElement = onEnd;
        events.characters = onText;
        events.cdataBlock = onText;
        events.warning = quiet;
        events.error = quiet;
        events.fatalError = quiet;
        context_.reset(html ? htmlCreatePushParserCtxt(&events, nullptr, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8)
                            : xmlCreatePushParserCtxt(&events, nullptr, nullptr, 0, nullptr));
        if (!context_)
            throw std::bad_alloc();
        context_->_private = &out_;
        if (html) {
            htmlCtxtUseOptions(context_.get(),
                               HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
        } else {
            xmlCtxtUseOptions(context_.get(),
                              XML_PARSE_RECOVER | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET |
                                  XML_PARSE_NOCDATA);
            xmlSwitchEncoding(context_.get(), XML_CHAR_ENCODING_UTF8);
        }
    }

    // False once the parser has stopped: what follows is read as text.
    bool feed(const char* bytes, std::size_t n)
    {
        for (std::size_t at = 0; at < n; at += kChunk) {
            const int size = static_cast<int>(std::min<std::size_t>(kChunk, n - at));
            if (html_)
                htmlParseChunk(context_.get(), bytes + at, size, 0);
            else if (xmlParseChunk(context_.get(), bytes + at, size, 0) != 0 && context_->disableSAX)
                return false;
        }
        return true;
    }

    // Whether the document is to be read as text: a text that only begins
    // with "<" (an address in angle brackets, a tag of a web page's piece)
    // is no XML document, and is read as the text layer reads markup; what
    // the parser made of it is read before only where it has been handed
    // on already (a large document).
    bool finish()
    {
        if (html_)
            htmlParseChunk(context_.get(), nullptr, 0, 1);
        else
            xmlParseChunk(context_.get(), nullptr, 0, 1);
        const bool asText = !html_ && !context_->wellFormed;
        if (asText && !out_.handed())
            out_.drop();
        out_.finish();
        return asText;
    }

private:
    bool html_;
    TextOut out_;
    std::unique_ptr<xmlParserCtxt, FreeContext> context_;
};

}  // namespace

void readMarkup(std::string_view utf8, bool html, PartReader& reader, const std::string& where)
{
    MarkupParser parser(html, reader, where);
    parser.feed(utf8.data(), utf8.size());
    if (parser.finish())
        reader.text(utf8, where);
}

bool readMarkupFile(int fd, bool html, PartReader& reader, const std::string& where)
{
    MarkupParser parser(html, reader, where);
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer.get(), kChunk, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Skip(std::strerror(errno));
        if (n == 0 || !parser.feed(buffer.get(), static_cast<std::size_t>(n)))
            break;
        at += n;
    }
    return !parser.finish();
}

}  // namespace verdalix::harvest
