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

bool named(const xmlChar* name, const char* what)
{
    return xmlStrcasecmp(name, reinterpret_cast<const xmlChar*>(what)) == 0;
}

// The text of an attribute as it stands: its entities are not expanded, so
// an attribute of many references to a large entity costs no more than
// its own bytes.
void appendAttribute(const xmlAttr* a, std::string& out)
{
    out += '\n';
    for (const xmlNode* part = a->children; part; part = part->next)
        if (part->type == XML_TEXT_NODE && part->content)
            out += reinterpret_cast<const char*>(part->content);
    out += '\n';
}

// What an element adds before its children.
void enter(const xmlNode* node, std::string& out)
{
    for (const xmlAttr* a = node->properties; a; a = a->next)
        if (named(a->name, "href") || named(a->name, "content"))
            appendAttribute(a, out);
    // A block stands on lines of its own, as a browser lays it out: the
    // text before it and after it are not one word.
    if (isBlock(node->name) && !out.empty() && out.back() != '\n')
        out += '\n';
    if (isSpace(node->name))
        out += ' ';
}

// The document's text, node by node in document order, without recursion:
// however deep the elements nest, every one is read.
void walk(xmlDoc* doc, std::string& out)
{
    xmlNode* node = doc->children;
    while (node) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content)
                out += reinterpret_cast<const char*>(node->content);
        } else if (node->type == XML_ELEMENT_NODE) {
            enter(node, out);
            if (node->children) {
                node = node->children;
                continue;
            }
        }
        // Up to the next node: each element left ends its block.
        while (node) {
            if (node->type == XML_ELEMENT_NODE && isBlock(node->name))
                out += '\n';
            if (node->next) {
                node = node->next;
                break;
            }
            node = node->parent;
            if (!node || node == reinterpret_cast<xmlNode*>(doc))
                return;
        }
    }
}

void quiet(void*, const char*, ...) {}

}  // namespace

std::string markupText(std::string_view utf8, bool html)
{
    // The error handler is each thread's own.
    xmlSetGenericErrorFunc(nullptr, quiet);
    const int size = static_cast<int>(std::min<std::size_t>(utf8.size(), 0x7FFFFFFF));
    std::string out;
    if (html) {
        xmlDocPtr doc =
            htmlReadMemory(utf8.data(), size, nullptr, "UTF-8",
                           HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
        if (!doc)
            return std::string(utf8);  // the text layer reads markup too
        walk(doc, out);
        xmlFreeDoc(doc);
        return out;
    }
    // A text that only begins with "<" (an address in angle brackets, a tag
    // of a web page's piece) is no XML document: what the parser could not
    // read is read as text, as the text layer reads markup.
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context)
        return std::string(utf8);
    xmlDocPtr doc = xmlCtxtReadMemory(context, utf8.data(), size, nullptr, "UTF-8",
                                      XML_PARSE_RECOVER | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET);
    const bool wellFormed = doc && context->wellFormed;
    xmlFreeParserCtxt(context);
    if (doc) {
        walk(doc, out);
        xmlFreeDoc(doc);
    }
    if (!wellFormed)
        out.append("\n").append(utf8);
    return out;
}

}  // namespace verdalix::harvest
