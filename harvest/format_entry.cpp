// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point of the format readers' module.
#include <gmime/gmime.h>
#include <libxml/parser.h>

#include "archive_reader.h"
#include "compound_reader.h"
#include "format_readers.h"
#include "mail_reader.h"
#include "markup_reader.h"
#include "pdf_reader.h"
#include "sqlite_reader.h"
#include "store_reader.h"

namespace {

// Libraries that keep state for the whole process set it up here, once,
// before any reader uses them on any thread: libxml2 asks for
// xmlInitParser so (its own lazy set-up is not safe on two threads at once),
// and poppler its global parameters.
void setUpLibraries()
{
    xmlInitParser();
    g_mime_init();
    verdalix::harvest::setUpPdfReading();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const verdalix::harvest::FormatReaders* verdalix_format_readers()
{
    using namespace verdalix::harvest;
    static const bool ready = (setUpLibraries(), true);
    (void)ready;
    static const FormatReaders readers {
        FormatReaders::kVersion, readPdf,        readMail,  readArchive,   readMarkup, readCompoundFile, readMailFile,
        readArchiveFile,         readMarkupFile, readStore, readStoreFile, readSqlite, readSqliteFile};
    return &readers;
}
