// SPDX-License-Identifier: GPL-3.0-or-later
// Bare addresses out of real-looking lines (in both code pages wherever
// the line can be written in code page 936), the pane operation around it,
// and the suspicion checks; random panes in both code pages for "never
// crashes, never splits a character".
#include <gtest/gtest.h>

#include <random>

#include "test_util.h"
#include "text/address_checks.h"
#include "text/bare_addresses.h"
#include "text/encoding.h"
#include "text/unicode_text.h"

using namespace verdalix;
using verdalix::testing::linesOf;
using verdalix::testing::T;
using Strings = std::vector<std::string>;

namespace {
std::string gbk(std::string_view utf8)
{
    return text::encodeFromUtf8(utf8, text::CodePage::cp936());
}

// The line in code page 936, when it can be written in it.
std::optional<std::string> inGbk(std::string_view utf8)
{
    std::string bytes = gbk(utf8);
    if (text::decodeToUtf8(bytes, text::CodePage::cp936()) != utf8)
        return std::nullopt;
    return bytes;
}

Strings allInGbk(const Strings& utf8)
{
    Strings out;
    for (const std::string& s : utf8)
        out.push_back(gbk(s));
    return out;
}

// Each line's addresses, in UTF-8 and, where the line can be written in
// it, in code page 936.
struct LineCase {
    std::string line;
    Strings want;
};

void expectInBothCodePages(const std::vector<LineCase>& cases)
{
    for (const LineCase& c : cases) {
        EXPECT_EQ(text::bareAddresses(c.line, text::CodePage::utf8()), c.want) << c.line;
        if (const std::optional<std::string> line = inGbk(c.line)) {
            EXPECT_EQ(text::bareAddresses(*line, text::CodePage::cp936()), allInGbk(c.want)) << c.line << " (936)";
        }
    }
}

bool isWholeCharacters(std::string_view s, text::CodePage cp)
{
    return text::isWholeText(cp.isDoubleByte() ? text::decodeToUtf8(s, cp) : std::string(s));
}
}  // namespace

TEST(BareAddresses, TakesTheAddressOutOfWhatStandsAroundIt)
{
    struct Case {
        std::string line;
        Strings want;
    } cases[] = {
        {"From: \"Li Si\" <lisi_2023@163.com>", {"lisi_2023@163.com"}},
        {"联系人：李四 <lisi_2023@163.com", {"lisi_2023@163.com"}},
        {"邮箱：Wang.Wu@Sina.COM.cn。电话：010-1234", {"Wang.Wu@sina.com.cn"}},
        {"<a href=\"mailto:info@company.com.cn\">写信</a>", {"info@company.com.cn"}},
        {"mailto:sales@example.org?subject=hi", {"sales@example.org"}},
        {"Contact: a.b@x.example, c+tag@y.example; (d@z.example).",
         {"a.b@x.example", "c+tag@y.example", "d@z.example"}},
        {"'quoted@x.example'", {"quoted@x.example"}},
        {"end with dots: dots@x.example...", {"dots@x.example"}},
        {"至 zhang@qq.com，抄送 li@qq.com；", {"zhang@qq.com", "li@qq.com"}},
        {"logo@2x.png", {"logo@2x.png"}},  // looks like one; the check tells it apart
        {"no address here", {}},
        {"user@localhost", {}},
        {"a@b.c", {}},  // a one-letter top-level label is none
        {"x@1.2.3.4", {}},
        {"@nobody.example", {}},
        {".lead@x.example", {"lead@x.example"}},
        {"two@@x.example", {}},
        {"--------------------", {}},
        {"user@exam_ple.com", {}},
        {"user@-bad.example", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::bareAddresses(c.line, text::CodePage::utf8()), c.want) << c.line;
}

// Lines as they stand in Debian changelogs, Perl and Python documentation,
// man pages, web pages and Chinese contact pages.
TEST(BareAddresses, RealLinesGiveTheAddressesAMailServerWouldTake)
{
    expectInBothCodePages({
        // The user part of a URL is no address; its query is, decoded.
        {"git clone https://user@example.com/repo.git", {}},
        {"proxy http://user:secret@example.com/ and more", {}},
        {"Link: https://lore.kernel.org/git/20200101.GA1234@szeder.dev/", {}},
        {"https://example.com/contact?to=sales%40example.net&subject=hi", {"sales@example.net"}},
        {"https://example.com/share#mail=Info@Example.net", {"Info@example.net"}},
        {"<a href=\"mailto:john%40example.com?cc=jane@example.org\">写信</a>",
         {"john@example.com", "jane@example.org"}},
        {"MAILTO:%22Li%20Si%22%20%3Clisi@163.com%3E", {"lisi@163.com"}},
        {"see https://a.example/x then bob@example.com", {"bob@example.com"}},
        // Assignments, options and quotes around the address.
        {"    email='test@joshdata.me',", {"test@joshdata.me"}},
        {"GIT_AUTHOR_EMAIL=john@example.com git commit", {"john@example.com"}},
        {"git commit --author=you@example.com", {"you@example.com"}},
        {"user.email=jo@example.com", {"jo@example.com"}},
        {"--reply-to='ops@example.com'", {"ops@example.com"}},
        {"Contact o'brien@example.ie or 'quoted@example.ie'.", {"o'brien@example.ie", "quoted@example.ie"}},
        {"bounce-user=example.com@lists.example.org", {"bounce-user=example.com@lists.example.org"}},
        {"Send bugs to \\&bug-gnupg@gnu.org or *fdasilvayy@gmail.com*", {"bug-gnupg@gnu.org", "fdasilvayy@gmail.com"}},
        // Markup around it is no part of it.
        {"Chris Williams E<lt>bingos@cpan.orgE<gt>", {"bingos@cpan.org"}},
        {"&lt;bruno@example.fr&gt; or bruno&#64;example.fr or bruno&#x40;example.fr",
         {"bruno@example.fr", "bruno@example.fr", "bruno@example.fr"}},
        {"C<perl5-porters@perl.org>", {"perl5-porters@perl.org"}},
        // International addresses, whole.
        {"Kontakt: user@müller.de.", {"user@müller.de"}},
        {"Mail an Jürgen.Müller@Beispiel.DE", {"Jürgen.Müller@beispiel.de"}},
        {"联系：用户@例子.中国", {"用户@例子.中国"}},
        {"ツ-test@joshdata.me", {"ツ-test@joshdata.me"}},
        {"user@example.xn--fiqs8s", {"user@example.xn--fiqs8s"}},
        {"\"john smith\"@example.com", {"\"john smith\"@example.com"}},
        // Han and an ASCII word touch without a space; the change is a boundary.
        {"邮箱lisi@163.com联系电话010-1234", {"lisi@163.com"}},
        {"请发邮件到wang.wu@sina.com.cn谢谢", {"wang.wu@sina.com.cn"}},
        // Written to hide from harvesters.
        {"Lennart Poettering lennart (at) poettering (dot) de", {"lennart@poettering.de"}},
        {"makamaka[at]cpan.org", {"makamaka@cpan.org"}},
        {"jane {AT} example [DOT] org", {"jane@example.org"}},
        {"邮箱：zhangsan＠qq.com", {"zhangsan@qq.com"}},
        {"ｌｉｓｉ＠１６３．ｃｏｍ", {"lisi@163.com"}},
        {"（联系）wang（at）sina（dot）com", {"wang@sina.com"}},
        // ... and in words, where brackets, quotes, a colon or a column's
        // gap set them apart, or their case or hyphens show they are meant.
        {"2004, Thomas Vander Stichele <thomas at apestaart dot org>", {"thomas@apestaart.org"}},
        {"Copyright: <2007> Wim Taymans <wim dot taymans at gmail dot com>", {"wim.taymans@gmail.com"}},
        {"Richard Hodges (hodges dot r at gmail dot com)", {"hodges.r@gmail.com"}},
        {"Markus Teich <markus dot teich at stusta dot mhn dot de>", {"markus.teich@stusta.mhn.de"}},
        {" *\t\tAmir Noam <amir.noam at intel dot com>", {"amir.noam@intel.com"}},
        {"Jerry D. Hedden, S<E<lt>jdhedden AT cpan DOT orgE<gt>>", {"jdhedden@cpan.org"}},
        {"J. Lacoste E<lt>francis dot lacoste at iNsu dot COME<gt>.", {"francis.lacoste@insu.com"}},
        {"name AT host DOT org", {"name@host.org"}},
        {"Daniel Kahn Gillmor        dkg at fifthhorseman dot net", {"dkg@fifthhorseman.net"}},
        {"  (patch by alexchorny at gmail dot com)", {"alexchorny@gmail.com"}},
        {"Paula Goddard (paula -at- paulacska -dot- com)", {"paula@paulacska.com"}},
        {"write to paula-at-paulacska-dot-com.", {"paula@paulacska.com"}},
        {"mail: x_at_example_dot_org", {"x@example.org"}},
        {"Contact: bob at example dot com, alice at example dot com.", {"bob@example.com", "alice@example.com"}},
        // Words that only may be one are none: a name before the local
        // part, a word after the domain, no known suffix, mixed forms.
        {"Wim Taymans <wim taymans at gmail dot com>", {}},
        {"(look at it dot com for more)", {}},
        {"<name at host dot nosuchtld>", {}},
        {"<name at host DOT org>", {}},
        {"<name at host.org>", {}},
        {"that at dot com", {}},
        // What stands before the local part and is no part of it: a TeX
        // command, roff quotes, emphasis, a path of hosts, an assignment
        // whose name holds "-" or "/" (but a list's return address keeps
        // the subscriber's domain after "=").
        {"\\texttt{michal.kulach@gmail.com}", {"michal.kulach@gmail.com"}},
        {"\\f(CW\\*(C`dmuey@cpan.org\\*(C'\\fR", {"dmuey@cpan.org"}},
        {"see _michal.kulach@gmail.com_ now", {"michal.kulach@gmail.com"}},
        {"<_=@q-a0.qq_<", {}},
        {"_private@x.example", {"_private@x.example"}},
        {"2007-11-1608:31:15Z!jim@meyering.net.", {"jim@meyering.net"}},
        {"uunet!host!user@x.example", {"user@x.example"}},
        {"CN=null.python.org/emailAddress=python-dev@python.org", {"python-dev@python.org"}},
        {"reply-to=joe@posteo.de envelope-from=postmaster@mout-bounce.kundenserver.de",
         {"joe@posteo.de", "postmaster@mout-bounce.kundenserver.de"}},
        {"bounce-user=example.com@lists.example.org", {"bounce-user=example.com@lists.example.org"}},
        // Exchange's wrappers give the address they wrap, or nothing.
        {"From: \"Jim Lokay\" <IMCEANOTES-Jim+20Lokay+20+3Cjimbomania+40hotmail+2Ecom+3E+40ENRON@ENRON.com>",
         {"jimbomania@hotmail.com"}},
        {"IMCEANOTES-All+20Enron+20Houston+40ENRON@ENRON.com", {}},
        {"IMCEAEX-_O=ENRON_OU=NA_CN=RECIPIENTS_CN=JSMITH@enron.com", {}},
        {"imceanotes-mkm+40enron+2ecom@enron.com", {"mkm@enron.com"}},
        // The ideographic full stop, full and half width, as a dot.
        {"michal.kulach@gmail。com", {"michal.kulach@gmail.com"}},
        {"邮箱：wang@sina｡com｡cn 谢谢", {"wang@sina.com.cn"}},
        {"邮箱：Wang.Wu@Sina.COM.cn。电话", {"Wang.Wu@sina.com.cn"}},
        // Strings glued with nothing between: where the one ends and the
        // next begins cannot be told, so neither is taken.
        {"else@gmail.cosomeone2@gmail.com", {}},
        {"x@a.example.org.bob@b.example", {}},
        {"ok@a.example @handle@b.example", {"ok@a.example", "handle@b.example"}},
        {"From: \"eserver@enron.com@ENRON\" <IMCEANOTES-eserver+40enron+2Ecom+40ENRON@ENRON.com>",
         {"eserver@enron.com", "eserver@enron.com"}},
        // Bare words are no signs.
        {"meet at home dot com", {}},
        {"You can look at the dot com bubble. Sites at amazon dot com.", {}},
        {"the cat sat at the mat.", {}},
        {"(at) the start", {}},
    });
}

// In code page 936 the second byte of a character may be "@" (0x40) or a
// letter: it is never read as one.
TEST(BareAddresses, NeverReadsTheSecondByteOfACharacterAsItsOwn)
{
    const text::CodePage cp = text::CodePage::cp936();
    // 0x81 0x40 is a character; "@qq.com" after it is no address.
    EXPECT_TRUE(text::bareAddresses("\x81@qq.com", cp).empty());
    EXPECT_TRUE(text::bareAddresses("ab\x81@qq.com", cp).empty());
    EXPECT_EQ(text::bareAddresses(gbk("联系人：李四 <lisi@163.com>"), cp), Strings {"lisi@163.com"});
    // A character whose second byte is a letter, right before the address.
    EXPECT_EQ(text::bareAddresses("\x81"
                                  "a"
                                  "b@x.example",
                                  cp),
              Strings {"b@x.example"});
}

TEST(CleanAddresses, EachLineBecomesItsAddressesAndEmptyOnesGo)
{
    text::Pane pane(T("To: a@x.example, B@Y.Example¶no address¶¶see mailto:c@z.example.¶"
                      "soft.bre=¶ak@qp.example =3D tail¶last@x.example"));
    text::cleanAddresses(pane, text::CodePage::utf8());
    EXPECT_EQ(linesOf(pane),
              (Strings {"a@x.example", "B@y.example", "c@z.example", "soft.break@qp.example", "last@x.example"}));
    EXPECT_EQ(pane.wholeText(),
              "a@x.example\r\nB@y.example\r\nc@z.example\r\nsoft.break@qp.example\r\nlast@x.example\r\n");
}

// A soft line break joins two lines only where the text is
// quoted-printable.
TEST(CleanAddresses, JoinsSoftLineBreaksOnlyInQuotedPrintableText)
{
    struct Case {
        std::string text;
        Strings want;
    } cases[] = {
        {"export DEBEMAIL=¶john@example.com", {"john@example.com"}},
        {"Content-Transfer-Encoding: quoted-printable¶¶Write to zhang.san=¶@example.com or li=40example.com",
         {"zhang.san@example.com", "li@example.com"}},
        {"caf=C3=A9 owner: bruno.=¶martin@example.fr", {"bruno.martin@example.fr"}},
        {"Content-Transfer-Encoding: base64¶¶key=¶john@example.com", {"john@example.com"}},
        {"Content-Transfer-Encoding: QUOTED-PRINTABLE¶a=¶b@example.com¶From someone¶x=¶y@example.com",
         {"ab@example.com", "y@example.com"}},
    };
    for (const Case& c : cases) {
        text::Pane pane(T(c.text));
        text::cleanAddresses(pane, text::CodePage::utf8());
        EXPECT_EQ(linesOf(pane), c.want) << c.text;
    }
}

// Headers that hold identifiers name messages and parts, not mailboxes:
// they give nothing, folded over several lines or not; the address headers
// around them give their addresses. In the pane read line by line (code
// page 936) and as one text (UTF-8).
TEST(CleanAddresses, IdentifierHeadersGiveNothing)
{
    struct Case {
        std::string text;
        Strings want;
    } cases[] = {
        {"Message-ID: <1234.5678@mid.example>", {}},
        {"message-id:<a@b.example>¶Content-ID: <part1@c.example>¶In-Reply-To: <x@y.example>", {}},
        {"Message-Id : <old@form.example>", {}},
        {"References: <r1@ref.example>¶ <r2@ref.example>¶\t<r3@ref.example>¶From: Ann <ann@x.example>",
         {"ann@x.example"}},
        {"X-Google-Original-Message-ID: <g@orig.example>¶Resent-Message-ID: <rm@x.example>¶"
         "Resent-From: res@x.example",
         {"res@x.example"}},
        {"To: to@x.example,¶ cc-like@x.example¶Message-ID: <m@x.example>¶ folded@mid.example¶¶"
         "body: write to body@x.example",
         {"to@x.example", "cc-like@x.example", "body@x.example"}},
        {"Reply-To: reply@x.example¶X-Message-ID-Note: kept@x.example¶Subject: Message-ID: <s@x.example>",
         {"reply@x.example", "kept@x.example", "s@x.example"}},
        {" indented@x.example¶Message-ID: <m@x.example>", {"indented@x.example"}},
        // An iCalendar event's identifier; its people are mailto: values.
        {"BEGIN:VEVENT¶UID:goedb89m92o@google.com¶ORGANIZER;CN=Ed:mailto:ed@x.example¶"
         "ATTENDEE;CN=Pst:mailto:pst@x.example",
         {"ed@x.example", "pst@x.example"}},
    };
    for (text::CodePage cp : {text::CodePage::utf8(), text::CodePage::cp936()}) {
        for (const Case& c : cases) {
            text::Pane pane(T(c.text));
            text::cleanAddresses(pane, cp);
            EXPECT_EQ(linesOf(pane), c.want) << c.text << " in " << cp.iconvName();
            Strings visited;
            text::forEachAddressInUtf8Text(T(c.text), [&](std::string_view a) { visited.emplace_back(a); });
            EXPECT_EQ(visited, c.want) << c.text;
        }
    }
}

TEST(CleanAddresses, NeverCrashesNorSplitsACharacterOnRandomPanes)
{
    std::mt19937 rng(20261215);
    const std::string pieces[] = {"@",
                                  ".",
                                  "a",
                                  "Z",
                                  "0",
                                  "-",
                                  "_",
                                  " ",
                                  "<",
                                  ">",
                                  ":",
                                  "\x81",
                                  "\x40",
                                  "\xA3",
                                  "\xAC",
                                  "\xFE",
                                  "\xE4\xBD\xA0",
                                  "com",
                                  "qq",
                                  "\r\n",
                                  "=",
                                  "mailto:",
                                  "，",
                                  "ü",
                                  "＠",
                                  "ｑ",
                                  "(at)",
                                  "[dot]",
                                  " at ",
                                  " dot ",
                                  "-DOT-",
                                  "<",
                                  "&#64;",
                                  "%40",
                                  "https://",
                                  "?",
                                  "'",
                                  "\"",
                                  "E<gt>",
                                  "=3D",
                                  "ツ",
                                  "中国",
                                  "Content-Transfer-Encoding: quoted-printable\r\n",
                                  "\r\nFrom x\r\n",
                                  "=\r\n"};
    for (const text::CodePage cp : {text::CodePage::utf8(), text::CodePage::cp936()}) {
        for (int round = 0; round < 3000; ++round) {
            std::string textBytes;
            const int n = std::uniform_int_distribution<int>(0, 40)(rng);
            for (int i = 0; i < n; ++i)
                textBytes += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(rng)];
            text::Pane pane(textBytes);
            // The same lines in a pane that is no longer one piece of text
            // (read line by line) give the same addresses.
            text::Pane indexed;
            text::forEachLineOf(textBytes, [&](std::string_view line) { indexed.append(line); });
            ASSERT_FALSE(indexed.flatText() && !textBytes.empty());
            text::cleanAddresses(pane, cp);
            text::cleanAddresses(indexed, cp);
            ASSERT_EQ(linesOf(pane), linesOf(indexed)) << ::testing::PrintToString(textBytes);
            for (const std::string& address : linesOf(pane)) {
                // Whole characters only, and what comes out is an address
                // again.
                ASSERT_TRUE(isWholeCharacters(address, cp)) << address;
                ASSERT_EQ(text::bareAddresses(address, cp), Strings {address})
                    << address << " from " << ::testing::PrintToString(textBytes);
            }
        }
    }
}

TEST(SuspicionOf, NamesTheFirstReasonThatApplies)
{
    struct Case {
        std::string entry;
        std::optional<std::string> reason;
    } cases[] = {
        {"lisi@163.com", std::nullopt},
        {"Wang.Wu@sina.com.cn", std::nullopt},
        {"user@müller.de", std::nullopt},
        {"用户@例子.中国", std::nullopt},
        {"\"john smith\"@gmail.com", std::nullopt},
        {"ツ-test@joshdata.me", std::nullopt},
        {"o'brien@example.ie", std::nullopt},
        {"bruce@pixar.com", std::nullopt},
        {"plain text", "no @"},
        {"a@b@c.example", "several @"},
        {"联系人：李四 <lisi@163.com", "text around the address"},
        {"lisi@163.com。", "trailing punctuation"},
        {"lisi@163.com.", "trailing punctuation"},
        {"lisi@163.com);", "trailing punctuation"},
        {"user@localhost", "domain without a dot"},
        {"logo@2x.png", "file name, not a domain"},
        {"style@main.CSS", "file name, not a domain"},
        {"--------------------", "separator line"},
        {std::string(250, 'a') + "@x.example", "longer than 254 bytes"},
        {std::string(70, 'a') + "@example.com", "local part longer than 64 bytes"},
        {"jo..hn@example.com", "dot misplaced in the local part"},
        {".john@example.com", "dot misplaced in the local part"},
        {"john.@example.com", "dot misplaced in the local part"},
        {"user@-bad.com", "bad domain label"},
        {"user@bad-.com", "bad domain label"},
        {"user@ex_ample.com", "bad domain label"},
        {"user@example..com", "bad domain label"},
        {"user@" + std::string(64, 'a') + ".com", "bad domain label"},
        {"user@xn--zz.com", "not a valid international domain"},
        {"a@b.c", "no known public suffix"},
        {"bingos@cpan.orge", "no known public suffix"},
        {"foo@daily.timer", "no known public suffix"},
        {"user@1005.service", "no known public suffix"},
        {"user@example.123", "no known public suffix"},
        {"user@printer.local", "special-use domain"},
        {"user@app.test", "special-use domain"},
        {"user@nowhere.invalid", "special-use domain"},
        {"user@docs.example", "special-use domain"},
        {"john@example.com", "special-use domain"},
        {"zhangsan@qq.con", "probably meant qq.com"},
        {"john@gmial.com", "probably meant gmail.com"},
        {"lisi@163.cm", "probably meant 163.com"},
        {"li@sian.com", "probably meant sina.com"},
        {"user@com.cn", "domain is a public suffix"},
        {"noreply@github.com", "no-reply address"},
        {"no-reply@accounts.google.com", "no-reply address"},
        {"mail-noreply@google.com", "no-reply address"},
        {"no_reply.alerts@bank.com", "no-reply address"},
        {"donotreply12@bank.com", "no-reply address"},
        {"postmaster@debian.org", "role account"},
        {"MAILER-DAEMON@mail.163.com", "role account"},
        {"info@translate.org.za", "role account"},
        {"sales+eu@acme.com", "role account"},
        {"hostmaster@acme.com", "role account"},
        {"admin2@acme.com", "role account"},
        {"debian-devel-request@lists.debian.org", "role account"},
        {"owner-bugtraq@securityfocus.com", "role account"},
        {"reply+ABCDEF0123@reply.github.com", "automatic address"},
        {"notifications@github.com", "automatic address"},
        // Slips a hand makes: a neighbouring key, a doubled or added
        // neighbouring letter, a dropped one, two swapped.
        {"a@gmail.con", "probably meant gmail.com"},
        {"a@gnail.com", "probably meant gmail.com"},
        {"a@gmaill.com", "probably meant gmail.com"},
        {"a@gmai.com", "probably meant gmail.com"},
        {"a@hotmial.com", "probably meant hotmail.com"},
        {"a@souhu.com", "probably meant sohu.com"},
        {"a@mail.ry", "probably meant mail.ru"},
        {"a@outlok.com", "probably meant outlook.com"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::suspicionOf(c.entry, text::CodePage::utf8()), c.reason) << c.entry;
        if (const std::optional<std::string> entry = inGbk(c.entry)) {
            EXPECT_EQ(text::suspicionOf(*entry, text::CodePage::cp936()), c.reason) << c.entry << " (936)";
        }
    }
    // A country whose list names only its second levels ("co.za", not
    // "za") is known through them, in every registry.
    for (const char* entry : {"translate@translate.org.za", "pnagel@epiuse.co.za", "a@x.gov.za", "a@x.ac.za",
                              "a@x.com.au", "a@x.co.uk", "a@x.org.uk", "a@x.co.jp", "a@x.com.br", "a@x.ac.nz"})
        EXPECT_EQ(text::suspicionOf(entry, text::CodePage::utf8()), std::nullopt) << entry;
    EXPECT_EQ(text::suspicionOf("a@x.zz.za", text::CodePage::utf8()), std::string("no known public suffix"));
    // Big providers' other domains and near names that are real are no slips.
    // Names one letter away that no hand makes by slipping are no slips, and
    // names that are words of their own are persons' mailboxes.
    for (const char* entry :
         {"a@vip.qq.com", "a@ymail.com", "a@mail.com", "a@tim.com", "a@126.com", "a@sina.cn", "x@cloud.com",
          "x@jive.com", "x@olive.com", "philinda@mail.rw", "noreplyguy@acme.com", "information@acme.com",
          "newsome@acme.com", "rootkit@acme.com", "listerine@acme.com", "reply@acme.com"})
        EXPECT_EQ(text::suspicionOf(entry, text::CodePage::utf8()), std::nullopt) << entry;
}

// Entries that only letter case or the form of the domain tell apart are
// one mailbox: each names another spelling of it.
TEST(SameMailboxes, PointsOutEachGroupOfOneMailbox)
{
    for (const text::CodePage cp : {text::CodePage::utf8(), text::CodePage::cp936()}) {
        const Strings entries = allInGbk({"Bruce@pixar.com", "anna@example.org", "bruce@pixar.com", "用户@例子.中国",
                                          "BRUCE@PIXAR.COM", "用户@xn--fsqu00a.xn--fiqs8s", "bruce@pixar.co"});
        Strings list = cp.isDoubleByte() ? entries : Strings {};
        if (!cp.isDoubleByte())
            for (const std::string& e : entries)
                list.push_back(text::decodeToUtf8(e, text::CodePage::cp936()));
        text::SameMailboxes same(cp);
        for (const std::string& e : list)
            same.count(e);
        for (const std::string& e : list)
            same.find(e);
        std::vector<std::optional<std::string>> reasons;
        for (const std::string& e : list)
            reasons.push_back(same.reasonFor(e));
        const auto as = [&](const std::string& utf8) {
            return std::optional<std::string>("same mailbox as " + (cp.isDoubleByte() ? gbk(utf8) : utf8));
        };
        EXPECT_EQ(reasons,
                  (std::vector<std::optional<std::string>> {as("bruce@pixar.com"), std::nullopt, as("Bruce@pixar.com"),
                                                            as("用户@xn--fsqu00a.xn--fiqs8s"), as("Bruce@pixar.com"),
                                                            as("用户@例子.中国"), std::nullopt}));
    }
}
