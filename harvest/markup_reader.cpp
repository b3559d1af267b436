// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup_reader.h"

#include <array>
#include <cstring>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

namespace verdalix::harvest {

namespace {

// Elements after which a line ends: HTML's blocks, and the paragraphs,
// cells and rows of Word (w:p), Excel (si, c, row), PowerPoint (a:p) and
// OpenDocument (text:p, text:h, table:table-cell).
constexpr std::array<const char*, 32> kBlocks = {
    "p",  "div", "br",    "li",  "tr",         "td",         "th",        "h1",         "h2",      "h3",      "h4",
    "h5", "h6",  "title", "pre", "dt",         "dd",         "table",     "blockquote", "address", "section", "article",
    "si", "c",   "row",   "h",   "line-break", "table-cell", "table-row", "cr",         "option",  "header"};

bool isBlock(const xmlChar* name)
{
    for (const char* b : kBlocks)
        if (xmlStrcasecmp(name, reinterpret_cast<const xmlChar*>(b)) == 0)
            return true;
    return false;
}

bool isSpace(const xmlChar* name)
{
    return xmlStrcmp(name, reinterpret_cast<const xmlChar*>("tab")) == 0 ||
        xmlStrcmp(name, reinterpret_cast<const xmlChar*>("s")) == 0;
}

void walk(xmlNode* node, std::string& out, int depth)
{
    for (; node; node = node->next) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content)
                out += reinterpret_cast<const char*>(node->content);
            continue;
        }
        if (node->type != XML_ELEMENT_NODE)
            continue;
        for (xmlAttr* a = node->properties; a; a = a->next) {
            if (xmlStrcasecmp(a->name, reinterpret_cast<const xmlChar*>("href")) != 0 &&
                xmlStrcasecmp(a->name, reinterpret_cast<const xmlChar*>("content")) != 0)
                continue;
            xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(a));
            if (value) {
                out += '\n';
                out += reinterpret_cast<const char*>(value);
                out += '\n';
                xmlFree(value);
            }
        }
        if (isSpace(node->name))
            out += ' ';
        if (depth < 256)
            walk(node->children, out, depth + 1);
        if (isBlock(node->name))
            out += '\n';
    }
}

void quiet(void*, const char*, ...) {}

}  // namespace

std::string markupText(std::string_view utf8, bool html)
{
    // The error handler is each thread's own.
    xmlSetGenericErrorFunc(nullptr, quiet);
    const int size = static_cast<int>(std::min<std::size_t>(utf8.size(), 0x7FFFFFFF));
    xmlDocPtr doc = html
        ? htmlReadMemory(utf8.data(), size, nullptr, "UTF-8",
                         HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET)
        : xmlReadMemory(utf8.data(), size, nullptr, "UTF-8",
                        XML_PARSE_RECOVER | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET);
    if (!doc)
        return std::string(utf8);  // the text layer reads references too
    std::string out;
    walk(xmlDocGetRootElement(doc), out, 0);
    xmlFreeDoc(doc);
    return out;
}

}  // namespace verdalix::harvest
