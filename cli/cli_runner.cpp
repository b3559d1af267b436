// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli_runner.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <unordered_map>
#include <utility>

#include "dns/domain_check.h"
#include "harvest/harvest.h"
#include "store/csv_export.h"
#include "store/domain_verdicts.h"
#include "store/list_maintenance.h"
#include "store/mail_table.h"
#include "store/store_pass.h"
#include "store/store_session.h"
#include "store/suspicion_function.h"
#include "store/table_reading.h"
#include "text/address_checks.h"
#include "text/bare_addresses.h"
#include "text/errors.h"
#include "text/extraction.h"
#include "text/guarded_files.h"
#include "text/line_filters.h"
#include "text/program_texts.h"
#include "text/text_file.h"

namespace verdalix::cli {

namespace {

// The state a run keeps from step to step, as the window keeps it between
// clicks: two panes as they start, and the table once a step opened it.
struct Session {
    Session(const RunContext& context, std::string db)
        : out(context.out), err(context.err), readInput(context.readInput), confirm(context.confirm),
          dbPath(std::move(db)), cp(text::activeCodePage())
    {
        left.append("");  // the left pane starts as one empty line
        stamp = store::StampFormat::fromLocale();
        // The mail list is the run's data from its first step on, opened or
        // not: no import or export may open it as a text file.
        for (const std::string& file : store::mailListCompanions(dbPath))
            text::guardFile(file);
    }
    ~Session()
    {
        mailTable.reset();
        for (const std::string& file : store::mailListCompanions(dbPath))
            text::unguardFile(file);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    store::MailTable& table()
    {
        if (!mailTable) {
            mailTable = std::make_unique<store::MailTable>(dbPath);
            mailTable->onPostError = store::duplicateWarningRule(
                [this] { err << "Warning: " << text::programTexts(cp).duplicateWarning << '\n'; });
        }
        return *mailTable;
    }

    std::ostream& out;
    std::ostream& err;
    const std::function<text::BigArray<char>()>& readInput;
    const std::function<bool(const std::string&)>& confirm;
    std::string dbPath;
    store::CsvCells csvCells = store::CsvCells::Neutralised;
    // What the panes were filled from since the last store step.
    store::StoreSession sinceStore;
    text::CodePage cp;
    text::Pane left, right;
    store::StampFormat stamp;
    std::unique_ptr<store::MailTable> mailTable;
    // With --dns, check and check-right also ask DNS.
    std::optional<dns::ResolverOptions> dns;
};

// Every step that writes to standard output ends here: what could not be
// written (a full disk, a closed pipe) fails the step.
void flushOutput(Session& s)
{
    if (!s.out.flush())
        throw EWriteError("Stream write error");
}

// A file name, or "-" for standard input or output.
bool isStandardStream(const std::string& name)
{
    return name == "-";
}

using Args = std::vector<std::string>;

// A step that takes every argument up to the next step's name.
constexpr int kOneOrMore = -1;

struct StepKind {
    int argc;
    std::function<void(Session&, const Args&)> run;
};

// Asks DNS of the domains of the entries `forEachEntry` gives, keeping the
// new verdicts in the mail list file when there is one; says what it did
// on standard error, and how far it is while it works when standard error
// is a terminal. The verdicts, kept and new, by domain.
std::unordered_map<std::string, std::string>
checkDomains(Session& s, const std::function<void(const dns::EntryVisit&)>& forEachEntry, store::DomainVerdicts* kept)
{
    const auto now = std::chrono::system_clock::now();
    const dns::DomainCheckPlan plan =
        dns::planDomainCheck(forEachEntry, s.cp, kept ? kept->validAt(now) : decltype(kept->validAt(now)) {});
    const bool terminal = ::isatty(STDERR_FILENO) && &s.err == &std::cerr;
    const auto progress = [&](std::size_t done, std::size_t all) {
        if (terminal)
            s.err << "\rdns: " << done << " of " << all << " domains" << std::flush;
    };
    const dns::DomainCheckResult result = dns::askDomains(plan, *s.dns, progress);
    if (kept)
        kept->keep(result.toKeep);
    s.err << (terminal ? "\r" : "") << dns::summaryLine(result) << '\n';
    return result.verdicts;
}

// Each pane line that looks undeliverable, with its reason, tab-separated,
// in the lines' order, by the rules of the table editor's view of
// suspicious records (with --dns, also what DNS says of its domain).
// `forEachEntry` gives the same lines in the same order each time it is
// called.
using EntryVisit = std::function<void(std::string_view)>;
void printSuspicions(Session& s, const std::function<void(const EntryVisit&)>& forEachEntry)
{
    store::SuspicionRules rules(s.cp);
    rules.findSameMailboxes(forEachEntry);
    if (s.dns) {
        // Verdicts are kept in the mail list file where there is one.
        std::optional<store::DomainVerdicts> kept;
        if (std::filesystem::exists(s.dbPath))
            kept.emplace(s.table().database());
        rules.setDomainVerdicts(checkDomains(s, forEachEntry, kept ? &*kept : nullptr));
    }
    forEachEntry([&](std::string_view entry) {
        if (const std::optional<std::string> reason = rules.reasonFor(entry))
            s.out << entry << '\t' << *reason << '\n';
    });
    flushOutput(s);
}

// Appends to the left pane the addresses of files and folders, each once;
// tells on standard error what it did, with each file it skipped and why,
// and its progress while it works when standard error is a terminal.
void harvestStep(Session& s, const Args& paths)
{
    s.left.clearIfOnlyAnEmptyLine();
    // A name relative to the working folder is made whole for the history,
    // once for all the addresses of one file.
    std::string lastWhere, wholeWhere;
    const std::filesystem::path here = std::filesystem::current_path();
    harvest::Harvest harvest(s.cp, [&](std::string_view address, const std::string& where) {
        s.left.append(address);
        if (where != lastWhere) {
            lastWhere = where;
            wholeWhere = where.starts_with('/') || where == "-" ? where : (here / where).lexically_normal().string();
        }
        s.sinceStore.harvested(address, wholeWhere);
    });
    const bool terminal = ::isatty(STDERR_FILENO) && &s.err == &std::cerr;
    auto shown = std::chrono::steady_clock::now();
    harvest.onFile = [&](const std::string&) {
        if (!terminal || std::chrono::steady_clock::now() - shown < std::chrono::milliseconds(100))
            return;
        shown = std::chrono::steady_clock::now();
        s.err << '\r' << harvest.summary().line() << std::flush;
    };
    for (const std::string& path : paths) {
        if (isStandardStream(path)) {
            const text::BigArray<char> bytes = s.readInput();
            harvest.addBytes(std::string(bytes.data(), bytes.size()), "-");
        } else {
            harvest.addPath(path);
        }
        s.sinceStore.imported(isStandardStream(path) ? path : text::absolutePath(path));
    }
    harvest.run();
    const harvest::HarvestSummary& summary = harvest.summary();
    s.err << (terminal ? "\r" : "") << summary.line() << '\n';
    for (const auto& [where, why] : summary.skipped)
        s.err << "harvest: skipped " << where << ": " << why << '\n';
    if (summary.files == 0 && !summary.skipped.empty())
        throw std::runtime_error("harvest: nothing could be read");
}

// Stores the right pane and tells, on standard error, what became of its
// lines: one line, the same words every time, also when the pass failed.
void storeStep(Session& s, const Args& a)
{
    store::StoreSummary summary;
    try {
        s.sinceStore.store(s.right, s.table(), a[0], s.stamp, s.cp, summary);
    } catch (...) {
        s.err << "store: " << summary.line() << '\n';
        throw;
    }
    s.err << "store: " << summary.line() << '\n';
}

// Where and when the address was stored, as tab-separated fields:
// pass, time, comment, files (separated by "; "), and for an address
// harvested from a file, "from FILE". An address the list no
// longer holds says so first, then what the history knows of it.
void originStep(Session& s, const Args& a)
{
    store::MailTable& table = s.table();
    const bool stored = table.stores(a[0]);
    const auto origin = table.history().originOf(a[0]);
    s.out << a[0];
    if (!stored)
        s.out << "\tnot in the mail list";
    if (!origin) {
        if (stored)
            s.out << "\tstored by no recorded pass";
        s.out << '\n';
        flushOutput(s);
        return;
    }
    std::string files;
    for (const std::string& f : origin->files)
        files.append(files.empty() ? "" : "; ").append(f);
    std::string comment = origin->comment;
    for (char& c : comment)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    s.out << "\tpass " << origin->id << '\t' << origin->storedAt << '\t' << comment << '\t'
          << (files.empty() ? "(no file)" : files);
    if (origin->source)
        s.out << "\tfrom " << *origin->source;
    s.out << '\n';
    flushOutput(s);
}

// Takes back the last store pass that added records, after a confirmation
// that says how many records go and how many stay.
void undoStoreStep(Session& s, const Args&)
{
    store::MailTable& table = s.table();
    const auto plan = store::planUndoLastStore(table);
    if (!plan) {
        s.err << "undo-store: no store pass to undo\n";
        return;
    }
    const std::string question = "undo-store: pass " + std::to_string(plan->pass.id) + " of " + plan->pass.storedAt +
        " added " + std::to_string(plan->pass.added) + " records: remove " + std::to_string(plan->removable) +
        ", keep " + std::to_string(plan->changed) + " changed since?";
    if (!s.confirm(question)) {
        s.err << "undo-store: not confirmed; nothing removed\n";
        throw EAbort();
    }
    const long long removed = store::undoLastStore(table, *plan);
    s.err << "undo-store: removed=" << removed << " kept-changed=" << plan->changed << " pass=" << plan->pass.id
          << '\n';
}

const std::map<std::string, StepKind>& steps()
{
    static const std::map<std::string, StepKind> table = {
        {"create-table", {0, [](Session& s, const Args&) { store::createMailListFile(s.dbPath); }}},
        {"import",
         {1,
          [](Session& s, const Args& a) {
              const std::string name = isStandardStream(a[0]) ? a[0] : text::absolutePath(a[0]);
              if (isStandardStream(a[0]))
                  text::importText(s.readInput, s.left, s.cp);
              else
                  text::importTextFile(name, s.left, s.cp);
              s.sinceStore.imported(name);
          }}},
        {"export",
         {1,
          [](Session& s, const Args& a) {
              if (!isStandardStream(a[0])) {
                  text::exportTextFile(s.right, text::absolutePath(a[0]));
                  return;
              }
              s.right.forEachChunk([&](std::string_view chunk) {
                  s.out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
              });
              flushOutput(s);
          }}},
        {"filter-char", {1, [](Session& s, const Args& a) { text::filterByCharacter(s.left, s.right, a[0]); }}},
        {"filter-back", {1, [](Session& s, const Args& a) { text::filterBySubstring(s.right, s.left, a[0]); }}},
        {"right-to-left", {0, [](Session& s, const Args&) { text::transferAll(s.right, s.left); }}},
        {"left-to-right", {0, [](Session& s, const Args&) { text::transferAll(s.left, s.right); }}},
        {"clear-left", {0, [](Session& s, const Args&) { s.left.clear(); }}},
        {"clear-right", {0, [](Session& s, const Args&) { s.right.clear(); }}},
        {"print-left",
         {0,
          [](Session& s, const Args&) {
              s.out << s.left.wholeText();
              flushOutput(s);
          }}},
        {"print-right",
         {0,
          [](Session& s, const Args&) {
              s.out << s.right.wholeText();
              flushOutput(s);
          }}},
        {"extract-post-office",
         {1, [](Session& s, const Args& a) { text::extractByPostOffice(s.right, s.left, a[0], s.cp); }}},
        {"extract-suffix", {1, [](Session& s, const Args& a) { text::extractBySuffix(s.right, s.left, a[0], s.cp); }}},
        {"store", {1, storeStep}},
        {"harvest", {kOneOrMore, harvestStep}},
        {"origin", {1, originStep}},
        {"undo-store", {0, undoStoreStep}},
        {"clean-left", {0, [](Session& s, const Args&) { text::cleanAddresses(s.left, s.cp); }}},
        {"clean-right", {0, [](Session& s, const Args&) { text::cleanAddresses(s.right, s.cp); }}},
        {"check",
         {0,
          [](Session& s, const Args&) {
              // By the rules of the table editor's view of suspicious records.
              store::MailTable& list = s.table();
              if (s.dns) {
                  list.requireModifiable();
                  store::DomainVerdicts kept(list.database());
                  checkDomains(
                      s,
                      [&](const dns::EntryVisit& visit) {
                          list.scanRecords([&](const store::Record& r) {
                              const store::FieldValue& address = r[static_cast<std::size_t>(list.keyField())];
                              if (address)
                                  visit(*address);
                          });
                      },
                      &kept);
              }
              list.findSameMailboxes();
              list.scanRecords([&](const store::Record& r) {
                  const store::FieldValue& address = r[static_cast<std::size_t>(list.keyField())];
                  const std::string_view entry = address ? std::string_view(*address) : std::string_view();
                  if (const std::optional<std::string> reason = list.suspicionOf(entry))
                      s.out << entry << '\t' << *reason << '\n';
              });
              flushOutput(s);
          }}},
        {"check-right",
         {0,
          [](Session& s, const Args&) {
              printSuspicions(s, [&](const EntryVisit& visit) {
                  for (std::size_t i = 0; i < s.right.count(); ++i)
                      visit(s.right.read(static_cast<long long>(i)));
              });
          }}},
        {"block",
         {1,
          [](Session& s, const Args& a) {
              if (!store::blockAddress(s.table(), a[0]))
                  s.err << "block: " << a[0] << " was blocked already\n";
          }}},
        {"unblock",
         {1,
          [](Session& s, const Args& a) {
              if (!store::unblockAddress(s.table(), a[0]))
                  s.err << "unblock: " << a[0] << " was not blocked\n";
          }}},
        {"blocked",
         {0,
          [](Session& s, const Args&) {
              for (const std::string& a : s.table().blockList().all())
                  s.out << a << '\n';
              flushOutput(s);
          }}},
        {"export-table",
         {1,
          [](Session& s, const Args& a) {
              if (!isStandardStream(a[0])) {
                  text::writeTextFile(text::absolutePath(a[0]),
                                      [&](const std::function<void(std::string_view)>& write) {
                                          store::writeCsv(s.table(), s.cp, write, s.csvCells);
                                      });
                  return;
              }
              store::writeCsv(
                  s.table(), s.cp,
                  [&](std::string_view rows) { s.out.write(rows.data(), static_cast<std::streamsize>(rows.size())); },
                  s.csvCells);
              flushOutput(s);
          }}},
        {"read", {0, [](Session& s, const Args&) { store::readAddresses(s.table(), s.right, s.cp); }}},
        {"filter-table", {2, [](Session& s, const Args& a) { store::filterTable(s.table(), a[0], a[1]); }}},
        {"unfilter-table", {0, [](Session& s, const Args&) { store::unfilterTable(s.table()); }}},
    };
    return table;
}

struct Step {
    const StepKind* kind;
    std::string word;
    Args args;
};

// A run that ends reading the list into the empty right pane and exporting
// it to a file: what the pane would hold goes to the file as it is read,
// never whole in memory. Standard output is not for this: a failed read
// must not leave part of the list written where it cannot be taken back.
bool endsReadingStraightToAFile(const std::vector<Step>& plan, std::size_t k, const Session& s)
{
    return k + 2 == plan.size() && plan[k].word == "read" && plan[k + 1].word == "export" &&
        !isStandardStream(plan[k + 1].args[0]) && s.right.count() == 0;
}

// What "read" then "export FILE" do, in one pass; false, having read
// nothing, when the file cannot be created, so that the two steps run as
// they are and say so themselves.
bool readStraightToAFile(Session& s, const std::string& file)
{
    const std::string path = text::absolutePath(file);
    // A list that cannot be opened fails the read before the file is made,
    // and the run ends there, the file as it was.
    s.table();
    bool started = false;
    std::exception_ptr readError;
    try {
        text::writeTextFile(path, [&](const std::function<void(std::string_view)>& write) {
            started = true;
            bool writing = false;
            try {
                store::writeAddresses(s.table(), s.cp, [&](std::string_view piece) {
                    writing = true;
                    write(piece);
                    writing = false;
                });
            } catch (...) {
                if (writing)
                    throw;  // the export's own error
                readError = std::current_exception();
            }
        });
    } catch (const EFCreateError&) {
        if (!started)
            return false;
        throw;
    }
    if (readError) {
        // A read that ends at the duplicate warning leaves the pane empty,
        // and the export then writes an empty file. One that fails once the
        // file is begun cannot give the file back: it is left empty, never
        // holding part of the list.
        try {
            text::writeTextFile(path, std::string_view());
        } catch (const Exception&) {
        }
        std::rethrow_exception(readError);
    }
    return true;
}

}  // namespace

std::string usage()
{
    return "usage: verdalix-cli [--db FILE] STEP [ARG...] [STEP [ARG...]]...\n"
           "       verdalix-cli --help | --version\n"
           "Runs the steps in order on two panes, as the window's buttons do.\n"
           "options:\n"
           "  --db FILE                  the mail list file (default: $VERDALIX_DB, else\n"
           "                             maillist.db in the working folder)\n"
           "  -y, --yes                  answer yes to the question of undo-store\n"
           "  --raw-csv                  export-table writes every cell as it is stored, also\n"
           "                             one a spreadsheet would run as a formula (=, +, -, @)\n"
           "  --dns                      check and check-right also ask DNS whether each domain\n"
           "                             takes mail; verdicts are kept in the mail list file\n"
           "  --dns-server HOST[:PORT]   the DNS server to ask (implies --dns; default: the\n"
           "                             system's resolver configuration)\n"
           "  --dns-rate N               DNS queries a second at most (implies --dns; default\n"
           "                             1000; 0: no limit)\n"
           "  -h, --help                 this text\n"
           "  -V, --version              the program's version\n"
           "steps:\n"
           "  create-table               create an empty mail list file\n"
           "  import FILE                <<从文件导入 (- reads standard input)\n"
           "  export FILE                导出为文件>> (- writes standard output)\n"
           "  filter-char TEXT           按字符过滤>> with TEXT in the filter box\n"
           "  filter-back TEXT           <<按字符过滤 with TEXT in the filter box\n"
           "  right-to-left              <<<<右平移左\n"
           "  left-to-right              左平移右>>>>\n"
           "  clear-left | clear-right   double-click on a pane\n"
           "  print-left | print-right   write a pane's text to standard output\n"
           "  extract-post-office DOMAIN <<按邮局提取\n"
           "  extract-suffix SUFFIX      <<按后缀提取\n"
           "  harvest PATH...            append to the left pane the addresses of files and\n"
           "                             folders of any kind (mail, web pages, office documents,\n"
           "                             PDFs, archives, text in any encoding), each once; what it\n"
           "                             did goes to standard error (- reads standard input)\n"
           "  store COMMENT              存入数据库<< with COMMENT in the comment box; what became\n"
           "                             of the lines goes to standard error\n"
           "  origin ADDRESS             where and when ADDRESS was stored\n"
           "  undo-store                 remove the records the last store added, if unchanged\n"
           "  clean-left | clean-right   turn a pane's lines into the bare addresses they hold\n"
           "  check                      list the stored records that look undeliverable, and why\n"
           "  check-right                the same for the right pane's lines\n"
           "  block ADDRESS              never store ADDRESS again; removes its record\n"
           "  unblock ADDRESS            take ADDRESS off the block list\n"
           "  blocked                    list the block list\n"
           "  export-table FILE          the records shown as CSV for mail tools (- for output);\n"
           "                             a cell beginning with =, +, -, @, TAB or CR is written\n"
           "                             behind a ' so that no spreadsheet runs it\n"
           "  read                       读取数据库>>\n"
           "  filter-table FIELD VALUE   >过滤数据库<\n"
           "  unfilter-table             取消过滤数据\n"
           "The first step that fails ends the run: no step after it runs.\n"
           "exit status: 0 done, 1 a step failed, 2 a silent abort (the duplicate\n"
           "warning), 64 a usage error\n";
}

std::vector<std::string> stepNames()
{
    std::vector<std::string> names;
    for (const auto& [name, kind] : steps())
        names.push_back(name);
    return names;
}

static bool askOnTerminal(const std::string& question)
{
    // Only a person at a terminal is asked; a script says --yes.
    if (!::isatty(STDIN_FILENO)) {
        std::cerr << question << " (not asked: standard input is no terminal; say --yes)\n";
        return false;
    }
    std::cerr << question << " [y/N] " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    return answer == "y" || answer == "Y" || answer == "yes";
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    return run(args, RunContext {out, err, text::readStandardInput, askOnTerminal, std::getenv("VERDALIX_DB")});
}

int run(const std::vector<std::string>& args, const RunContext& context)
{
    std::ostream& out = context.out;
    std::ostream& err = context.err;
    std::string db = context.dbFromEnvironment && *context.dbFromEnvironment ? context.dbFromEnvironment
                                                                             : store::MailTable::kFileName;
    std::size_t i = 0;
    bool assumeYes = false;
    bool rawCsv = false;
    std::optional<dns::ResolverOptions> dnsOptions;
    auto usageError = [&](const std::string& why) {
        err << "verdalix-cli: " << why << '\n' << usage();
        return kExitUsage;
    };
    // Options come before the first step; "--" ends them.
    for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "-h" || a == "--help") {
            out << usage() << std::flush;
            return kExitOk;
        }
        if (a == "-V" || a == "--version") {
            out << "verdalix-cli " << kVersion << '\n'
                << "Licence: GNU General Public License, version 3 or later (GPL-3.0-or-later).\n"
                << "This is free software: you may change and share it. There is NO WARRANTY.\n"
                << std::flush;
            return kExitOk;
        }
        if (a == "-y" || a == "--yes") {
            assumeYes = true;
            continue;
        }
        if (a == "--raw-csv") {
            rawCsv = true;
            continue;
        }
        if (a == "--dns") {
            dnsOptions = dnsOptions.value_or(dns::ResolverOptions {});
            continue;
        }
        if (a == "--dns-server" || a.starts_with("--dns-server=") || a == "--dns-rate" ||
            a.starts_with("--dns-rate=")) {
            const std::string name = a.substr(0, a.find('='));
            if (a == name && i + 1 >= args.size())
                return usageError("option '" + name + "' needs a value");
            const std::string value = a == name ? args[++i] : a.substr(name.size() + 1);
            dnsOptions = dnsOptions.value_or(dns::ResolverOptions {});
            if (name == "--dns-server") {
                if (value.empty())
                    return usageError("option '--dns-server' needs HOST[:PORT]");
                dnsOptions->server = value;
                continue;
            }
            if (value.empty() || value.size() > 9 ||
                !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return usageError("option '--dns-rate' needs a number of queries a second (0: no limit)");
            dnsOptions->queriesPerSecond = std::stoi(value);
            continue;
        }
        if (a == "--db" || a.starts_with("--db=")) {
            if (a == "--db" && i + 1 >= args.size())
                return usageError("option '--db' needs a file name");
            db = a == "--db" ? args[++i] : a.substr(5);
            if (db.empty())
                return usageError("option '--db' needs a file name");
            continue;
        }
        return usageError("unknown option '" + a + "'");
    }

    // A server that cannot be used is told before any step runs.
    if (dnsOptions) {
        try {
            dns::MailDomainResolver check(*dnsOptions);
        } catch (const dns::ResolverError& e) {
            return usageError(e.what());
        }
    }

    std::vector<Step> plan;
    while (i < args.size()) {
        const auto found = steps().find(args[i]);
        if (found == steps().end())
            return usageError("unknown step '" + args[i] + "'");
        const StepKind& kind = found->second;
        std::size_t argc = static_cast<std::size_t>(kind.argc);
        if (kind.argc == kOneOrMore) {
            argc = 0;
            while (i + 1 + argc < args.size() && steps().find(args[i + 1 + argc]) == steps().end())
                ++argc;
            if (argc == 0)
                return usageError("step '" + args[i] + "' needs at least one argument");
        }
        if (i + 1 + argc > args.size())
            return usageError("step '" + args[i] + "' needs " + std::to_string(kind.argc) + " argument(s)");
        plan.push_back(Step {&kind, args[i],
                             Args(args.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                  args.begin() + static_cast<std::ptrdiff_t>(i + 1 + argc))});
        i += 1 + argc;
    }
    if (plan.empty()) {
        err << usage();
        return kExitUsage;
    }

    RunContext answered = context;
    if (assumeYes)
        answered.confirm = [](const std::string&) { return true; };
    Session session(answered, db);
    if (rawCsv)
        session.csvCells = store::CsvCells::Raw;
    session.dns = dnsOptions;
    // The first step that fails ends the run, as a shell script under
    // `set -e` would; a silent abort (the duplicate warning) ends only its
    // step, as it ends only its click in the window.
    bool failed = false, aborted = false;
    for (std::size_t k = 0; k < plan.size() && !failed; ++k) {
        const Step& step = plan[k];
        try {
            if (endsReadingStraightToAFile(plan, k, session)) {
                ++k;  // the export runs here too, or failed here with the read
                if (readStraightToAFile(session, plan[k].args[0]))
                    continue;
                --k;  // nothing was read: the two steps run one by one
            }
            step.kind->run(session, step.args);
        } catch (const EAbort&) {
            aborted = true;
        } catch (const Exception& e) {
            failed = true;
            err << errorBoxText(e.message()) << '\n';
        } catch (const std::bad_alloc&) {
            failed = true;
            err << errorBoxText("Out of memory") << '\n';
        } catch (const std::exception& e) {
            failed = true;
            err << errorBoxText(e.what()) << '\n';
        }
    }
    return failed ? kExitFailed : aborted ? kExitAborted : kExitOk;
}

}  // namespace verdalix::cli
