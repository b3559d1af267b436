// SPDX-License-Identifier: GPL-3.0-or-later
#include "filter_expression.h"

#include <optional>

#include "db_errors.h"
#include "text/primitives.h"

namespace verdalix::store {

namespace {

// Compiles a filter expression typed by a user into an SQL condition and the values to bind to it.
// The Lexer cuts the text into tokens and looks one ahead; the Compiler descends from the loosest
// binding to the tightest, through orExpr, andExpr, notExpr, comparison and operand, each
// returning its piece of SQL. Literals are collected in params_ in the order their "?" marks
// appear in the SQL, so the pieces have to be built from left to right. Mistakes in the expression
// are thrown as EDatabaseError.
struct Token {
    enum class Kind { End, Name, Literal, Number, LParen, RParen, Op, And, Or, Not, Is, Null };
    Kind kind = Kind::End;
    std::string text;  // a name, a literal's value, a number, or an operator
    std::string source;  // how it stood in the expression, for messages
};

bool isAsciiLetter(unsigned char b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}
bool isDigit(unsigned char b)
{
    return b >= '0' && b <= '9';
}

// Views the expression without copying it, so the text must outlive the lexer.
class Lexer {
public:
    Lexer(std::string_view s, text::CodePage cp) : s_(s), cp_(cp) {}

    // The reference holds only until the next take(), which empties the slot it points into.
    const Token& peek()
    {
        if (!ahead_)
            ahead_ = lex();
        return *ahead_;
    }
    Token take()
    {
        Token t = peek();
        ahead_.reset();
        return t;
    }

private:
    unsigned char at(std::size_t i) const { return static_cast<unsigned char>(s_[i]); }

    // Bytes that may stand in a name: the length of the character at i, or 0.
    std::size_t nameCharAt(std::size_t i, bool first) const
    {
        const unsigned char b = at(i);
        if (isAsciiLetter(b) || b == '_')
            return 1;
        // Digits and dots may continue a name but not begin one: "a1.b" is one name, "1a" is the
        // number 1 and then the name a.
        if (!first && (isDigit(b) || b == '.'))
            return 1;
        if (b >= 0x80) {
            if (!cp_.isDoubleByte())
                return 1;
            // A lead byte takes its trail byte along, so a trail byte in the ASCII range is not
            // read as a character of its own. A lead byte that ends the text counts alone.
            if (cp_.isLeadByte(b))
                return i + 1 < s_.size() ? 2 : 1;
        }
        return 0;
    }

    Token lex()
    {
        // A zero byte is not skipped as a blank; outside a literal or brackets it reaches the
        // invalid character error.
        while (pos_ < s_.size() && at(pos_) >= 1 && at(pos_) <= 32)
            ++pos_;
        Token t;
        // A fresh token has kind End, and the position stays put, so asking again past the end
        // gives End again.
        if (pos_ >= s_.size())
            return t;
        const std::size_t start = pos_;
        const unsigned char b = at(pos_);
        // Must be called once pos_ stands behind the token, since the source text is cut from
        // start to pos_.
        auto finish = [&](Token::Kind kind, std::string text) {
            t.kind = kind;
            t.text = std::move(text);
            t.source = std::string(s_.substr(start, pos_ - start));
            return t;
        };
        if (b == '(') {
            ++pos_;
            return finish(Token::Kind::LParen, "(");
        }
        if (b == ')') {
            ++pos_;
            return finish(Token::Kind::RParen, ")");
        }
        if (b == '=' || b == '<' || b == '>') {
            ++pos_;
            std::string op(1, static_cast<char>(b));
            // Only "<>", "<=" and ">=" are joined; "=<" comes out as two operators and fails as a
            // missing operand.
            if (pos_ < s_.size() &&
                ((b == '<' && (at(pos_) == '>' || at(pos_) == '=')) || (b == '>' && at(pos_) == '=')))
                op += s_[pos_++];
            return finish(Token::Kind::Op, op);
        }
        if (b == '\'') {
            std::string value;
            ++pos_;
            for (;;) {
                if (pos_ >= s_.size())
                    throw EDatabaseError("Unterminated string constant");
                if (s_[pos_] == '\'') {
                    // A doubled quote stands for one and does not end the literal: 'it''s' has the
                    // value it's.
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
                        value += '\'';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                value += s_[pos_++];
            }
            return finish(Token::Kind::Literal, std::move(value));
        }
        if (b == '[') {
            // The name runs to the first "]" and skips the keyword test, so [and] can name a
            // field.
            const std::size_t close = s_.find(']', pos_ + 1);
            if (close == std::string_view::npos)
                throw EDatabaseError("Unterminated field name");
            pos_ = close + 1;
            return finish(Token::Kind::Name, std::string(s_.substr(start + 1, close - start - 1)));
        }
        if (isDigit(b)) {
            // The number stays text and is not checked, so "1.2.3" is a single token.
            while (pos_ < s_.size() && (isDigit(at(pos_)) || at(pos_) == '.'))
                ++pos_;
            return finish(Token::Kind::Number, std::string(s_.substr(start, pos_ - start)));
        }
        if (std::size_t n = nameCharAt(pos_, true)) {
            pos_ += n;
            while (pos_ < s_.size() && (n = nameCharAt(pos_, false)) != 0)
                pos_ += n;
            std::string word(s_.substr(start, pos_ - start));
            // Keywords match in any letter case, while the word itself keeps its spelling for the
            // field lookup and messages.
            const std::string upper = upperAscii(word);
            if (upper == "AND")
                return finish(Token::Kind::And, word);
            if (upper == "OR")
                return finish(Token::Kind::Or, word);
            if (upper == "NOT")
                return finish(Token::Kind::Not, word);
            if (upper == "IS")
                return finish(Token::Kind::Is, word);
            if (upper == "NULL")
                return finish(Token::Kind::Null, word);
            return finish(Token::Kind::Name, word);
        }
        throw EDatabaseError("Invalid filter expression character: '" + std::string(1, static_cast<char>(b)) + "'");
    }

    static std::string upperAscii(std::string s)
    {
        // This may also alter trail bytes of double-byte characters, which does not matter because
        // the result is only compared with ASCII keywords.
        for (char& c : s)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return s;
    }

    std::string_view s_;
    text::CodePage cp_;
    std::size_t pos_ = 0;
    std::optional<Token> ahead_;
};

std::string describe(const Token& t)
{
    return t.kind == Token::Kind::End ? std::string("nothing") : "'" + t.source + "'";
}

// The field pointer refers into the caller's field list and owns nothing.
struct Operand {
    const FieldDef* field = nullptr;  // a field, or else a literal
    std::string literal;
};

// How deep parentheses and NOT may nest. The compiler recurses once per
// level, and the engine's own parser refuses deep nesting anyway.
constexpr int kMaxNesting = 32;

// Good for one run(), which moves the collected values out. It refers to the caller's field list,
// expression and table name, which must outlive it.
class Compiler {
public:
    Compiler(std::string_view expression, const std::vector<FieldDef>& fields, std::string_view tableName,
             text::CodePage cp)
        : lexer_(expression, cp), fields_(fields), tableName_(tableName), cp_(cp)
    {
    }

    CompiledFilter run()
    {
        std::string sql = orExpr();
        if (lexer_.peek().kind != Token::Kind::End)
            throw EDatabaseError("Filter expression incorrectly terminated");
        // Tested after the leftover check, so "a b" is reported as incorrectly terminated and a
        // lone "a" as a type mismatch.
        if (typeMismatch_)
            throw EDatabaseError("Type mismatch in expression");
        return {std::move(sql), std::move(params_)};
    }

private:
    // A chain of ORs (or ANDs) is one flat list in the SQL, so its length
    // adds nothing to the nesting.
    std::string orExpr()
    {
        std::string sql = andExpr();
        if (lexer_.peek().kind != Token::Kind::Or)
            return sql;
        // Brackets are added only for a real chain: with x, y and z as conditions, "x OR y AND z"
        // becomes (x OR (y AND z)).
        sql = "(" + sql;
        while (lexer_.peek().kind == Token::Kind::Or) {
            lexer_.take();
            sql += " OR " + andExpr();
        }
        return sql + ")";
    }

    std::string andExpr()
    {
        std::string sql = notExpr();
        if (lexer_.peek().kind != Token::Kind::And)
            return sql;
        sql = "(" + sql;
        while (lexer_.peek().kind == Token::Kind::And) {
            lexer_.take();
            sql += " AND " + notExpr();
        }
        return sql + ")";
    }

    std::string notExpr()
    {
        const Token::Kind kind = lexer_.peek().kind;
        if (kind != Token::Kind::Not && kind != Token::Kind::LParen)
            return comparison();
        // Each NOT and each "(" adds a level and gives it back on the way out, so groups side by
        // side do not add up; a 33rd level inside the others is refused.
        if (++depth_ > kMaxNesting)
            throw EDatabaseError("Filter expression nested too deeply");
        lexer_.take();
        std::string sql;
        if (kind == Token::Kind::Not) {
            // NOT covers the one comparison or group after it, so "NOT x AND y" becomes ((NOT x)
            // AND y).
            sql = "(NOT " + notExpr() + ")";
        } else {
            sql = orExpr();
            const Token close = lexer_.take();
            if (close.kind != Token::Kind::RParen)
                throw EDatabaseError("')' expected but " + describe(close) + " found");
            sql = "(" + sql + ")";
        }
        --depth_;
        return sql;
    }

    std::string comparison()
    {
        const Operand left = operand();
        const Token& next = lexer_.peek();
        if (next.kind == Token::Kind::Is) {
            lexer_.take();
            bool negated = false;
            if (lexer_.peek().kind == Token::Kind::Not) {
                lexer_.take();
                negated = true;
            }
            const Token null = lexer_.take();
            if (null.kind != Token::Kind::Null)
                throw EDatabaseError("Expression expected but " + describe(null) + " found");
            // The bare name is used, not fieldValue(): with IFNULL around it a field would never
            // be NULL. Fields that cannot be compared may therefore still be tested this way.
            std::string sql = left.field ? quoteIdentifier(left.field->name) : bindLiteral(left.literal);
            return "(" + sql + (negated ? " IS NOT NULL)" : " IS NULL)");
        }
        if (next.kind != Token::Kind::Op) {
            // A lone operand is no condition; whether something else follows
            // it decides which error the user sees.
            typeMismatch_ = true;
            // Only fills the gap so that parsing can go on; run() throws before this SQL is
            // returned.
            return "0";
        }
        const std::string op = lexer_.take().text;
        const Operand right = operand();
        return compare(left, op, right);
    }

    Operand operand()
    {
        const Token t = lexer_.take();
        switch (t.kind) {
        case Token::Kind::Name:
            return Operand {&field(t.text), {}};
        case Token::Kind::Literal:
        case Token::Kind::Number:
            return Operand {nullptr, t.text};
        default:
            throw EDatabaseError("Expression expected but " + describe(t) + " found");
        }
    }

    const FieldDef& field(const std::string& name) const
    {
        // Names match by the code page's case rules, and the first field that fits is taken.
        const std::string wanted = text::lowerCase(name, cp_);
        for (const FieldDef& f : fields_) {
            if (text::lowerCase(f.name, cp_) == wanted)
                return f;
        }
        throw EDatabaseError(std::string(tableName_) + ": Field '" + name + "' not found");
    }

    std::string bindLiteral(const std::string& value)
    {
        // The value goes into the list and not into the SQL, so quotes inside it cannot change the
        // statement.
        params_.push_back(value);
        return "?";
    }

    std::string fieldValue(const FieldDef& f)
    {
        if (!f.comparable)
            throw EDatabaseError("Type mismatch in expression");
        const std::string q = quoteIdentifier(f.name);
        // A missing value compares as an empty text, so `= ''` finds it and `<>` does not drop it
        // as a comparison with NULL would. A field that is never NULL stays bare, which lets an
        // index on it serve.
        return f.notNull ? q : "IFNULL(" + q + ",'')";
    }

    std::string side(const Operand& o) { return o.field ? fieldValue(*o.field) : bindLiteral(o.literal); }

    // A "*" alone has no prefix and is compared as plain text.
    static bool isPrefixLiteral(const std::string& s) { return s.size() >= 2 && s.back() == '*'; }

    std::string compare(const Operand& left, const std::string& op, const Operand& right)
    {
        if (op == "=" || op == "<>") {
            // The literal may stand on either side. With two fields lit is null, with two literals
            // f is null, and both cases go on to the plain comparison.
            const Operand* f = left.field ? &left : right.field ? &right : nullptr;
            const Operand* lit = !left.field ? &left : !right.field ? &right : nullptr;
            if (f && lit && isPrefixLiteral(lit->literal)) {
                const std::string prefix = lit->literal.substr(0, lit->literal.size() - 1);
                const std::string upper = prefixUpperBound(prefix);
                const std::string value = fieldValue(*f->field);
                // 'ab*' becomes a range, value >= 'ab' AND value < 'ac'. The prefix is bound
                // before the upper bound, as their marks stand in the SQL.
                std::string sql = "(" + value + " >= " + bindLiteral(prefix);
                if (!upper.empty())
                    sql += " AND " + value + " < " + bindLiteral(upper);
                sql += ")";
                return op == "=" ? sql : "(NOT " + sql + ")";
            }
        }
        // Two statements fix the order: within one expression C++ could evaluate the right side
        // first, and the values would then go to the wrong "?" marks.
        std::string l = side(left);
        std::string r = side(right);
        return "(" + l + " " + op + " " + r + ")";
    }

    Lexer lexer_;
    const std::vector<FieldDef>& fields_;
    std::string_view tableName_;
    text::CodePage cp_;
    std::vector<std::string> params_;
    bool typeMismatch_ = false;
    int depth_ = 0;
};

}  // namespace

// Gives the smallest byte string above every text that begins with the prefix, by raising its last
// byte. A byte 0xFF cannot be raised, so it is dropped and the one before it is raised: "a"
// followed by 0xFF gives "b". An empty result means there is no upper bound, as for an empty
// prefix or one made of 0xFF bytes alone.
std::string prefixUpperBound(std::string_view prefix)
{
    std::string upper(prefix);
    while (!upper.empty() && static_cast<unsigned char>(upper.back()) == 0xFF)
        upper.pop_back();
    if (!upper.empty())
        upper.back() = static_cast<char>(static_cast<unsigned char>(upper.back()) + 1);
    return upper;
}

CompiledFilter compileFilter(std::string_view expression, const std::vector<FieldDef>& fields,
                             std::string_view tableName, text::CodePage cp)
{
    return Compiler(expression, fields, tableName, cp).run();
}

}  // namespace verdalix::store
