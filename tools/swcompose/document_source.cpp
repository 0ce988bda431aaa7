/*
 * Turns the text of the document source language into a DocumentBuilder. Parse first reads the
 * whole source: it splits each line into tokens, looks the statement's name up in the Directives
 * table and nests repeat blocks into a tree. Composer then walks that tree, and each handler takes
 * its arguments from an Args and calls the one shared builder. Names, quoting and repeats are
 * therefore checked before anything is composed, while the arguments of ordinary statements are
 * checked only as they run. Faults inside a line travel as StatementError with a column, and Parse
 * or Composer turns them into a SourceError with the line added.
 */
#include "document_source.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace swdoc {

namespace {

// For an option the two columns differ: with count=300 at column 6, column is 6 and valueColumn is
// 12, so a bad value is reported at the 3 and an unknown option at its name.
struct Token {
    std::string key;       // "count" for count=5; empty for a positional token
    std::string text;      // the word as written, or the decoded string bytes
    bool isString = false;
    int column = 0;        // of the token's first character
    int valueColumn = 0;   // of its value: after "key=" for an option, else column
};

// Thrown inside a line; the caller adds the line number.
struct StatementError : std::runtime_error {
    StatementError(int column, const std::string &message)
        : std::runtime_error(message), column(column) {}
    int column;
};

[[noreturn]] void FailAt(int column, const std::string &message) {
    throw StatementError(column, message);
}

// Points at the value, not at an option's name; use FailAt with token.column to blame the name.
[[noreturn]] void Fail(const Token &token, const std::string &message) {
    FailAt(token.valueColumn, message);
}

// Returns -1 for anything that is not a hexadecimal digit, which callers use as their validity
// test.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The carriage return counts as a space so that lines ending in CR LF, which Parse splits at the
// LF only, leave no stray character in the last token.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Columns count bytes from 1, so a tab advances the column by one.
int ColumnOf(std::size_t pos) { return static_cast<int>(pos) + 1; }

// Spaces, control bytes and bytes above 0x7E come out as \xHH, so a space shows as \x20. The cast
// to unsigned char keeps the shifted value a valid index into kHex where char is signed.
std::string Shown(char c) {
    static const char kHex[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte <= 0x7E) return std::string(1, c);
    return std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
}

// Reads a quoted string starting at line[pos] == '"', with its escapes and an
// optional *N repetition right after the closing quote.
std::string ReadString(std::string_view line, std::size_t &pos) {
    // An unterminated string is reported at its opening quote, since the place where it runs out
    // is just the end of the line.
    const int quoteColumn = ColumnOf(pos);
    const char *unterminated = "unterminated string: no closing '\"' on this line";
    std::string out;
    ++pos;
    for (;;) {
        if (pos >= line.size()) FailAt(quoteColumn, unterminated);
        // Remembers where the character or its backslash stood, so that a fault in an escape
        // points at the backslash and not past it.
        const std::size_t at = pos;
        const char c = line[pos++];
        // Only an unescaped quote gets here, because the escape branch below consumes the
        // character after the backslash itself.
        if (c == '"') break;
        // A character of another encoding would become several bytes that
        // the reader takes as other characters: the byte must be spelled out.
        if (static_cast<unsigned char>(c) >= 0x80)
            FailAt(ColumnOf(at), "a byte above 0x7F in a string; the source is ASCII, "
                                 "so write the byte as \\xHH");
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (pos >= line.size()) FailAt(quoteColumn, unterminated);
        const char e = line[pos++];
        switch (e) {
        case '\\': out.push_back('\\'); break;
        case '"': out.push_back('"'); break;
        // Takes no further digits: "\012" is a zero byte followed by the characters 1 and 2, not
        // an octal code.
        case '0': out.push_back('\0'); break;
        case 'x': {
            // Exactly two digits belong to the escape: "\x414" gives 4 * 16 + 1 = 0x41 and then
            // the character 4. A line that ends too early yields -1 here and fails like a wrong
            // digit.
            const int high = pos < line.size() ? HexDigit(line[pos]) : -1;
            const int low = pos + 1 < line.size() ? HexDigit(line[pos + 1]) : -1;
            if (high < 0 || low < 0) FailAt(ColumnOf(at), "\\x needs two hexadecimal digits");
            out.push_back(static_cast<char>(high * 16 + low));
            pos += 2;
            break;
        }
        default:
            FailAt(ColumnOf(at), "unknown escape \\" + Shown(e) + " (use \\xHH, \\0, \\\\ or \\\")");
        }
    }
    // The star must touch the closing quote. "ab"*3 gives ababab, and a count of 0 gives an empty
    // string.
    if (pos < line.size() && line[pos] == '*') {
        const int starColumn = ColumnOf(pos);
        const std::size_t start = ++pos;
        while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
        if (start == pos) FailAt(starColumn, "a repeated string needs a count: \"...\"*N");
        const std::string digits(line.substr(start, pos - start));
        // More than ten digits are not converted at all but replaced by the largest value, which
        // the limit below is sure to refuse.
        const unsigned long long times =
            digits.size() > 10 ? ~0ull : std::strtoull(digits.c_str(), nullptr, 10);
        // The first test bounds the loop below even for an empty string, whose total size stays 0
        // whatever the count. It also comes before the multiplication, so the product is formed
        // only from a count of at most 1 << 24.
        if (times > (1u << 24) || (!out.empty() && times * out.size() > kMaxDocumentBytes))
            FailAt(ColumnOf(start), "the repetition count " + digits + " is too large");
        std::string repeated;
        repeated.reserve(out.size() * times);
        for (unsigned long long i = 0; i < times; ++i) repeated += out;
        out = std::move(repeated);
    }
    // Two strings that touch, as in "a""b", are refused; a comment may follow the quote directly.
    if (pos < line.size() && !IsSpace(line[pos]) && line[pos] != '#')
        FailAt(ColumnOf(pos), "expected a space after the string");
    return out;
}

// The tokens of one line; endColumn is the column just after the last one,
// where a missing argument would have stood.
std::vector<Token> Tokenize(std::string_view line, int &endColumn) {
    std::vector<Token> tokens;
    std::size_t pos = 0;
    // A line without tokens keeps column 1.
    endColumn = 1;
    for (;;) {
        while (pos < line.size() && IsSpace(line[pos])) ++pos;
        // A # outside a string starts a comment even in the middle of a word, because the word
        // loop below stops there as well.
        if (pos >= line.size() || line[pos] == '#') break;
        Token token;
        token.column = token.valueColumn = ColumnOf(pos);
        if (line[pos] == '"') {
            token.text = ReadString(line, pos);
            token.isString = true;
        } else {
            const std::size_t start = pos;
            // Stopping at a quote lets key="..." hand the rest over to ReadString, where spaces
            // and # are ordinary characters.
            while (pos < line.size() && !IsSpace(line[pos]) && line[pos] != '"' &&
                   line[pos] != '#')
                ++pos;
            std::string word(line.substr(start, pos - start));
            // The first = splits the word, so a=b=c is option a with the value b=c.
            const std::size_t eq = word.find('=');
            if (eq != std::string::npos) {
                token.key = word.substr(0, eq);
                token.text = word.substr(eq + 1);
                token.valueColumn = ColumnOf(start + eq + 1);
                if (token.key.empty()) FailAt(token.column, "'=' without an option name");
                // An empty value is accepted only when a quote follows at once. The word loop
                // stopped at that quote, so pos is already where ReadString must start.
                if (token.text.empty()) {
                    if (pos < line.size() && line[pos] == '"') {
                        token.text = ReadString(line, pos);
                        token.isString = true;
                    } else {
                        FailAt(token.column, "option " + token.key + "= has no value");
                    }
                }
            } else {
                token.text = word;
                if (pos < line.size() && line[pos] == '"')
                    FailAt(ColumnOf(pos), "expected a space before the string");
            }
        }
        // Set after each token, so trailing spaces and comments do not move the place where a
        // missing argument is reported.
        endColumn = ColumnOf(pos);
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// A string's content is not echoed, since its decoded bytes may be unprintable.
std::string Shown(const Token &token) {
    return token.isString ? "a string" : "'" + token.text + "'";
}

// Reads an optional sign, then decimal digits or 0x and hexadecimal digits: -0x10 gives -16. Range
// checks are left to NumberIn.
long long Number(const Token &token, const std::string &what) {
    if (token.isString) Fail(token, what + " must be a number, not a string");
    const std::string &s = token.text;
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int base = 10;
    // Needs at least one character after the prefix. A bare 0x is read as decimal instead and
    // refused at the x.
    if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size()) Fail(token, what + ": '" + s + "' is not a number");
    long long value = 0;
    for (; i < s.size(); ++i) {
        // HexDigit serves both bases; the comparison with base is what refuses the letters a to f
        // in a decimal number.
        const int digit = HexDigit(s[i]);
        if (digit < 0 || digit >= base)
            Fail(token, what + ": '" + s + "' is not a number (decimal, or hexadecimal with 0x)");
        value = value * base + digit;
        // Checked after each digit, so the next step starts from at most 1 << 40 and reaches
        // little more than 1 << 44, far from overflowing long long.
        if (value > (1LL << 40)) Fail(token, what + ": '" + s + "' is too large");
    }
    return negative ? -value : value;
}

// Both bounds are allowed values. The message repeats the number as written, so a hexadecimal
// operand is shown in hexadecimal.
long long NumberIn(const Token &token, const std::string &what, long long low, long long high) {
    const long long value = Number(token, what);
    if (value < low || value > high)
        Fail(token, what + " must be from " + std::to_string(low) + " to " + std::to_string(high) +
                        ", not " + token.text);
    return value;
}

// A byte operand: 0..255, or a string of one byte ("A").
uint8_t ByteValue(const Token &token, const std::string &what) {
    if (token.isString) {
        if (token.text.size() != 1)
            Fail(token, what + " must be one byte; the string has " +
                            std::to_string(token.text.size()));
        // The cast keeps bytes above 0x7F positive: "\xE1" gives 225.
        return static_cast<uint8_t>(token.text[0]);
    }
    return static_cast<uint8_t>(NumberIn(token, what, 0, 255));
}

// A 16-bit word; negative values are stored in two's complement.
uint16_t Word(const Token &token, const std::string &what) {
    // Accepts the signed and the unsigned range together, so -1 and 65535 both give 0xFFFF.
    return static_cast<uint16_t>(NumberIn(token, what, -32768, 65535));
}

// Takes the same range as Word and reinterprets the bits: 40000 is accepted and becomes 40000 -
// 65536 = -25536.
int16_t SignedWord(const Token &token, const std::string &what) {
    return static_cast<int16_t>(Word(token, what));
}

// Returns a reference into the token. The tokens belong to the parsed statement, which outlives
// the run of its handler.
const std::string &BytesValue(const Token &token, const std::string &what) {
    if (!token.isString) Fail(token, what + " must be a quoted string, not " + Shown(token));
    return token.text;
}

// A byte written as bare hexadecimal ("EE", "0xEE"), as raw and code take it.
uint8_t HexByte(const Token &token) {
    std::string s = token.text;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = s.substr(2);
    if (s.empty() || s.size() > 2 || HexDigit(s[0]) < 0 || (s.size() == 2 && HexDigit(s[1]) < 0))
        Fail(token, "'" + token.text + "' is not a hexadecimal byte");
    int value = HexDigit(s[0]);
    if (s.size() == 2) value = value * 16 + HexDigit(s[1]);
    return static_cast<uint8_t>(value);
}

// The arguments of one statement: positional tokens taken in order, options
// by name, flags (bare words such as "unterminated") anywhere.
class Args {
public:
    Args(const std::string &statement, const std::vector<Token> &tokens, int nameColumn,
         int endColumn)
        : statement_(statement), endColumn_(endColumn), blameColumn_(nameColumn) {
        for (const Token &token : tokens) {
            if (!token.key.empty()) {
                // A repeated option is refused here, at the second one's name, so Option can stop
                // at the first match.
                for (const Token *seen : options_)
                    if (seen->key == token.key)
                        FailAt(token.column, "option " + token.key + "= given twice");
                options_.push_back(&token);
            } else {
                positional_.push_back(&token);
            }
        }
        // Runs parallel to options_: used_[i] tells whether a handler asked for options_[i].
        used_.assign(options_.size(), false);
    }

    // Looks only at tokens not yet taken and removes the one it finds. It must therefore run
    // before Next, or a leading flag would be taken as an operand: in font unterminated 3 "x" the
    // font number is 3 only once the flag is gone. A quoted "unterminated" does not match.
    bool Flag(std::string_view name) {
        for (std::size_t i = next_; i < positional_.size(); ++i) {
            if (!positional_[i]->isString && positional_[i]->text == name) {
                positional_.erase(positional_.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
        }
        return false;
    }

    bool More() const { return next_ < positional_.size(); }

    // A missing argument is reported just after the last token of the line. The returned reference
    // is to the token itself, so later calls to Flag or Next leave it valid.
    const Token &Next(const std::string &what) {
        if (!More()) FailAt(endColumn_, "missing " + what);
        return *positional_[next_++];
    }

    const Token *Option(std::string_view key) {
        // The name is noted even when the option is absent, so that Done can list the options the
        // statement knows. Only a view is stored, so key must outlive this object; the handlers
        // pass string literals.
        if (std::find(asked_.begin(), asked_.end(), key) == asked_.end()) asked_.push_back(key);
        for (std::size_t i = 0; i < options_.size(); ++i) {
            if (options_[i]->key == key) {
                used_[i] = true;
                return options_[i];
            }
        }
        return nullptr;
    }

    // Refuses leftover positional tokens first, then options nobody asked for. Calling it again is
    // harmless, which lets RunStatement repeat it after handlers that have already done so.
    void Done() {
        if (More()) Fail(*positional_[next_], "unexpected argument " + Shown(*positional_[next_]));
        for (std::size_t i = 0; i < options_.size(); ++i) {
            if (used_[i]) continue;
            std::string known;
            for (std::string_view key : asked_) known += (known.empty() ? "" : ", ") + std::string(key);
            FailAt(options_[i]->column,
                   "unknown option " + options_[i]->key + "= (" +
                       (known.empty() ? "'" + statement_ + "' takes no options"
                                      : "options of '" + statement_ + "': " + known) +
                       ")");
        }
    }

    // The token that a fault found by the builder points at: by default the
    // statement's name.
    void Blame(const Token &token) { blameColumn_ = token.column; }
    int BlameColumn() const { return blameColumn_; }

private:
    std::string statement_;
    std::vector<const Token *> positional_;
    std::size_t next_ = 0;
    std::vector<const Token *> options_;
    std::vector<bool> used_;
    std::vector<std::string_view> asked_;
    int endColumn_;
    int blameColumn_;
};

template <std::size_t N>
std::array<uint8_t, N> FixedBytes(const Token &token, const std::string &what) {
    const std::string &bytes = BytesValue(token, what);
    if (bytes.size() > N) Fail(token, what + " holds at most " + std::to_string(N) + " bytes");
    std::array<uint8_t, N> out{};
    // Bytes beyond the string stay zero from the initialiser: "ab" with N = 4 gives 61 62 00 00.
    for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<uint8_t>(bytes[i]);
    return out;
}

// One or more strings, joined; the first one is what a fault points at.
std::string JoinedStrings(Args &args, const std::string &what) {
    const Token &first = args.Next(what);
    // Set before the value is checked, so that a refusal by the builder later points at the first
    // string and not at the statement's name.
    args.Blame(first);
    std::string out = BytesValue(first, what);
    while (args.More()) out += BytesValue(args.Next(what), what);
    return out;
}

// An empty result means the option was not written; the handler then keeps a default or lets the
// builder work the value out.
std::optional<uint8_t> OptionalByte(Args &args, std::string_view key) {
    const Token *token = args.Option(key);
    if (!token) return std::nullopt;
    return ByteValue(*token, std::string(key));
}

std::optional<uint16_t> OptionalWord(Args &args, std::string_view key) {
    const Token *token = args.Option(key);
    if (!token) return std::nullopt;
    return Word(*token, std::string(key));
}

// A text with a length word: unless the length is given, the bytes written
// (with the closing zero byte unless unterminated) must fit that word.
const std::string &LengthText(const Token &token, const std::string &what, bool terminated,
                              bool lengthGiven) {
    const std::string &text = BytesValue(token, what);
    // The terminator counts towards the limit: 65534 bytes and a zero byte make 65535 and fit,
    // while a terminated text of 65535 bytes is refused. A length given by hand lifts the check.
    if (!lengthGiven && text.size() + (terminated ? 1 : 0) > 0xFFFF)
        Fail(token, what + " is over 65535 bytes, more than its length word holds");
    return text;
}

using Handler = std::function<void(Args &, DocumentBuilder &)>;

struct Directive {
    // Reads and checks the arguments, then calls the builder. It is run once for each repetition
    // and must keep no state between runs.
    Handler run;
    bool beforeBody = false;   // a part before the body, refused once the body started
};

using DirectiveTable = std::map<std::string, Directive, std::less<>>;

void AddPreludeStatements(DirectiveTable &t) {
    // The true sets beforeBody, which makes Composer refuse the statement once a body byte is
    // written.
    auto before = [&t](const char *name, Handler run) { t[name] = {std::move(run), true}; };
    before("header", [](Args &a, DocumentBuilder &b) { b.Header(JoinedStrings(a, "the header bytes")); });
    before("before-marker", [](Args &a, DocumentBuilder &b) {
        b.BeforeMarker(JoinedStrings(a, "the bytes before the marker"));
    });
    before("prelude", [](Args &a, DocumentBuilder &b) {
        const uint8_t length = ByteValue(a.Next("the prelude length"), "the prelude length");
        // The two overloads differ: prelude 5 writes five zero bytes as the block, while prelude 5
        // "ab" writes just the two bytes given, whatever the length says.
        if (a.More()) b.Prelude(length, JoinedStrings(a, "the prelude block"));
        else b.Prelude(length);
    });
    // Done runs before the builder is touched, so a stray argument is reported ahead of any
    // complaint about the order of calls.
    before("no-prelude", [](Args &a, DocumentBuilder &b) { a.Done(); b.NoPrelude(); });
    before("font", [](Args &a, DocumentBuilder &b) {
        FontEntry e;
        // Taken before the operands, so that the word may stand anywhere among them.
        e.terminateName = !a.Flag("unterminated");
        e.fontNumber = ByteValue(a.Next("the font number"), "the font number");
        e.name = BytesValue(a.Next("the font name"), "the font name");
        // An option left out keeps the default of FontEntry, such as 100 for the size word and 3
        // for the lead word.
        if (auto v = OptionalWord(a, "size")) e.sizeWord = *v;
        if (auto v = OptionalWord(a, "attrs")) e.attributeWord = *v;
        if (auto v = OptionalWord(a, "flags")) e.flagWord = *v;
        if (auto v = OptionalWord(a, "lead")) e.leadWord = *v;
        if (auto v = OptionalByte(a, "unused-byte")) e.unusedByte = *v;
        if (const Token *t = a.Option("unused4")) e.unused4 = FixedBytes<4>(*t, "unused4");
        if (const Token *t = a.Option("unused10")) e.unused10 = FixedBytes<10>(*t, "unused10");
        a.Done();
        b.Font(e);
    });
    before("short-font", [](Args &a, DocumentBuilder &b) {
        const uint16_t lead = a.More() ? Word(a.Next("the lead word"), "the lead word") : 0;
        uint8_t byte1 = 0, byte2 = 0;
        // The two bytes come as a pair: with a lead word and just one byte, the second is reported
        // as missing.
        if (a.More()) {
            byte1 = ByteValue(a.Next("the first byte"), "the first byte");
            byte2 = ByteValue(a.Next("the second byte"), "the second byte");
        }
        a.Done();
        b.ShortFont(lead, byte1, byte2);
    });
    before("raw-font", [](Args &a, DocumentBuilder &b) {
        b.RawFontEntry(JoinedStrings(a, "the entry bytes"));
    });
    before("no-font-table", [](Args &a, DocumentBuilder &b) { a.Done(); b.NoFontTable(); });
}

void AddOperandCodes(DirectiveTable &t) {
    auto body = [&t](std::string name, Handler run) { t[std::move(name)] = {std::move(run), false}; };
    // Both codes share one handler body; codeByte is captured by value because the loop variable
    // is gone when the handler runs.
    for (uint8_t codeByte : {SW_CODE_SKIP, SW_CODE_SKIP_F8}) {
        body(std::string(code::NameOf(codeByte)), [codeByte](Args &a, DocumentBuilder &b) {
            const Token &skippedToken = a.Next("the skipped bytes");
            const std::string &skipped = BytesValue(skippedToken, "the skipped bytes");
            // Without count= the builder writes the number of skipped bytes. A count that differs
            // from it is passed on as given.
            const std::optional<uint8_t> count = OptionalByte(a, "count");
            a.Done();
            // Makes a refusal by the builder, such as more than 255 bytes without a count, point
            // at the string.
            a.Blame(skippedToken);
            if (codeByte == SW_CODE_SKIP) b.Skip(skipped, count);
            else b.SkipF8(skipped, count);
        });
    }
    body("tab-record", [](Args &a, DocumentBuilder &b) {
        const uint8_t kind = ByteValue(a.Next("the kind"), "the kind");
        std::string extra;
        // At most one string is taken here, unlike in text or raw; a second one is refused by
        // Done.
        if (a.More()) {
            const Token &extraToken = a.Next("extra bytes");
            a.Blame(extraToken);
            extra = BytesValue(extraToken, "extra bytes");
        }
        const std::optional<uint16_t> length = OptionalWord(a, "length");
        a.Done();
        b.TabRecord(kind, extra, length);
    });
    body("ruler-ref", [](Args &a, DocumentBuilder &b) {
        const int16_t number = SignedWord(a.Next("the ruler number"), "the ruler number");
        a.Done();
        b.RulerRef(number);
    });
    body("line-record", [](Args &a, DocumentBuilder &b) {
        LineRecordFields f;
        f.lineKind = ByteValue(a.Next("the line kind"), "the line kind");
        // This is the stored word and not the level itself: level=1 stands for level 0.
        if (auto v = OptionalWord(a, "level")) f.levelWord = *v;
        if (auto v = OptionalByte(a, "pad")) f.padOption = *v;
        if (auto v = OptionalByte(a, "flags")) f.lineFlags = *v;
        if (auto v = OptionalWord(a, "unused1")) f.unusedWord1 = *v;
        if (auto v = OptionalWord(a, "unused2")) f.unusedWord2 = *v;
        if (auto v = OptionalByte(a, "unused-byte")) f.unusedByte = *v;
        a.Done();
        b.LineRecord(f);
    });
    body("ruler", [](Args &a, DocumentBuilder &b) {
        std::vector<RulerStop> stops;
        while (a.More()) {
            const Token &t = a.Next("a stop");
            // Splits KIND:POSITION at the first colon, so 1:-720 is kind 1 at -720 twips. The test
            // for a string below matters because a quoted text may hold a colon too.
            const std::size_t colon = t.text.find(':');
            if (t.isString || colon == std::string::npos)
                Fail(t, "a ruler stop is written KIND:POSITION, not " + Shown(t));
            // Copies of the token keep its columns, so a fault in either half is still reported at
            // the right place.
            Token kind = t;
            kind.text = t.text.substr(0, colon);
            Token position = t;
            position.text = t.text.substr(colon + 1);
            // Moves the column past the colon: in ruler 1:720 the stop starts at column 7, and a
            // bad position is reported at column 7 + 1 + 1 = 9.
            position.valueColumn = t.valueColumn + static_cast<int>(colon) + 1;
            stops.push_back({ByteValue(kind, "the stop kind"),
                             SignedWord(position, "the stop position")});
        }
        // Without count= the builder writes three bytes per stop, so two stops give 6. A ruler
        // without stops is allowed.
        const Token *count = a.Option("count");
        a.Done();
        b.Ruler(stops, count ? std::optional<int16_t>(SignedWord(*count, "count")) : std::nullopt);
    });
    body("font-switch", [](Args &a, DocumentBuilder &b) {
        const uint8_t operand = ByteValue(a.Next("the operand"), "the operand");
        a.Done();
        b.FontSwitch(operand);
    });
    body("header-footer", [](Args &a, DocumentBuilder &b) {
        HeaderFooterRecord r;
        r.terminateTexts = !a.Flag("unterminated");
        if (auto v = OptionalByte(a, "byte")) r.unusedByte = *v;
        // The lengths are read before the texts because LengthText must know whether a length was
        // given by hand.
        r.firstLength = OptionalWord(a, "length1");
        r.secondLength = OptionalWord(a, "length2");
        r.trailerLength = OptionalWord(a, "trailer-length");
        r.first = LengthText(a.Next("the first text"), "the first text", r.terminateTexts,
                             r.firstLength.has_value());
        r.second = LengthText(a.Next("the second text"), "the second text", r.terminateTexts,
                              r.secondLength.has_value());
        // The trailer takes no terminator, with or without the flag, so it may use all 65535 bytes
        // of its length word.
        if (a.More())
            r.trailer = LengthText(a.Next("the trailer"), "the trailer", false,
                                   r.trailerLength.has_value());
        a.Done();
        b.HeaderFooter(r);
    });
    body("page-layout", [](Args &a, DocumentBuilder &b) {
        // Each operand gets a variable of its own because every Next moves on to the following
        // token, and C++ does not fix the order in which the arguments of a call are evaluated.
        const int16_t indent = SignedWord(a.Next("the indent"), "the indent");
        const uint16_t word2 = Word(a.Next("the second word"), "the second word");
        const uint16_t left = Word(a.Next("the left margin"), "the left margin");
        const uint16_t right = Word(a.Next("the right margin"), "the right margin");
        const uint8_t alignment = ByteValue(a.Next("the alignment byte"), "the alignment byte");
        const uint8_t spacing = ByteValue(a.Next("the spacing byte"), "the spacing byte");
        a.Done();
        b.PageLayout(indent, word2, left, right, alignment, spacing);
    });
    body("text-block", [](Args &a, DocumentBuilder &b) {
        TextBlockRecord r;
        r.terminateText = !a.Flag("unterminated");
        if (auto v = OptionalWord(a, "word")) r.unusedWord = *v;
        if (auto v = OptionalByte(a, "byte")) r.unusedByte = *v;
        // Read ahead of the text, as LengthText skips its size check when this is set.
        r.length = OptionalWord(a, "length");
        r.text = LengthText(a.Next("the text"), "the text", r.terminateText, r.length.has_value());
        a.Done();
        b.TextBlock(r);
    });
    body("tab-variant", [](Args &a, DocumentBuilder &b) {
        const uint16_t word1 = Word(a.Next("the first word"), "the first word");
        const uint16_t word2 = Word(a.Next("the second word"), "the second word");
        const uint8_t closing = ByteValue(a.Next("the closing byte"), "the closing byte");
        a.Done();
        b.TabVariant(word1, word2, closing);
    });
    body("skip-92", [](Args &a, DocumentBuilder &b) {
        std::string content;
        if (a.More()) {
            const Token &contentToken = a.Next("the content");
            // The builder refuses more than 92 bytes; the fault then points at this string.
            a.Blame(contentToken);
            content = BytesValue(contentToken, "the content");
        }
        a.Done();
        b.Skip92(content);
    });
    for (uint8_t codeByte : {SW_CODE_SKIP_BYTE_FD, SW_CODE_SKIP_BYTE_FE}) {
        body(std::string(code::NameOf(codeByte)), [codeByte](Args &a, DocumentBuilder &b) {
            const uint8_t skipped = ByteValue(a.Next("the skipped byte"), "the skipped byte");
            a.Done();
            b.SkipByte(skipped, codeByte);
        });
    }
    body("literal", [](Args &a, DocumentBuilder &b) {
        const uint8_t character = ByteValue(a.Next("the character"), "the character");
        a.Done();
        b.Literal(character);
    });
}

void AddBodyStatements(DirectiveTable &t) {
    auto body = [&t](const char *name, Handler run) { t[name] = {std::move(run), false}; };
    // JoinedStrings uses up the positional tokens, and an option is refused by the Done that
    // follows in RunStatement.
    body("text", [](Args &a, DocumentBuilder &b) { b.Text(JoinedStrings(a, "the text")); });
    body("typed", [](Args &a, DocumentBuilder &b) { b.TypedText(JoinedStrings(a, "the text")); });
    body("raw", [](Args &a, DocumentBuilder &b) {
        if (!a.More()) a.Next("the bytes");   // reports the missing bytes
        // Strings and bare bytes may be mixed: raw EE "ab" 0 writes EE 61 62 00. The bare ones are
        // hexadecimal even without 0x.
        while (a.More()) {
            const Token &t = a.Next("a byte");
            if (t.isString) b.Text(t.text);
            else b.Byte(HexByte(t));
        }
    });
    body("space", [](Args &a, DocumentBuilder &b) { a.Done(); b.Space(); });
    body("line-end", [](Args &a, DocumentBuilder &b) { a.Done(); b.LineEnd(); });
    body("code", [](Args &a, DocumentBuilder &b) {
        const Token &t = a.Next("the code (a name or a byte from E0 to FF)");
        a.Done();
        if (t.isString) Fail(t, "the code is a name or a byte, not a string");
        // Names are tried first, and only a word that names no code is read as a hexadecimal byte.
        if (std::optional<uint8_t> named = code::ByName(t.text)) {
            b.Code(*named);
            return;
        }
        const uint8_t value = HexByte(t);
        if (value < SW_FIRST_CODE) Fail(t, "'" + t.text + "' is no code; codes are E0 to FF (use raw)");
        b.Code(value);
    });
    body("pad-to", [](Args &a, DocumentBuilder &b) {
        const Token &totalToken = a.Next("the total size");
        // The upper limit keeps the builder from being asked for a file larger than
        // kMaxDocumentBytes.
        const auto total = static_cast<std::size_t>(
            NumberIn(totalToken, "the total size", 0, static_cast<long long>(kMaxDocumentBytes)));
        const uint8_t fill = ByteValue(a.Next("the fill byte"), "the fill byte");
        a.Done();
        // A total below the current size is refused by the builder, and this size is the value to
        // point at.
        a.Blame(totalToken);
        b.PadTo(total, fill);
    });
    // Writes nothing: it only compares the offset of the next body byte, counted from the start of
    // the file, with the expected one. It does not start the body, so statements for the parts
    // before the body may still follow it.
    body("expect-offset", [](Args &a, DocumentBuilder &b) {
        const Token &offsetToken = a.Next("the offset");
        const long long expected = NumberIn(offsetToken, "the offset", 0,
                                            static_cast<long long>(kMaxDocumentBytes));
        a.Done();
        if (b.Offset() != static_cast<std::size_t>(expected))
            Fail(offsetToken, "the next byte is at offset " + std::to_string(b.Offset()) +
                                  ", not " + std::to_string(expected));
    });
}

// Built on first use and not changed afterwards. Parsed statements keep pointers to its entries,
// so entries must not be removed while such a statement exists.
const DirectiveTable &Directives() {
    static const DirectiveTable table = [] {
        DirectiveTable t;
        AddPreludeStatements(t);
        AddBodyStatements(t);
        AddOperandCodes(t);
        // Every code without operands is a statement of its own name too.
        for (int c = SW_FIRST_CODE; c < SW_FIRST_CODE + SW_CODE_COUNT; ++c) {
            std::string name(code::NameOf(static_cast<uint8_t>(c)));
            // Names entered above keep their handlers. The tables must therefore be filled before
            // this loop, or a code with operands would be written as its bare byte.
            if (t.count(name)) continue;
            t[name] = {[c](Args &a, DocumentBuilder &b) {
                           a.Done();
                           b.Code(static_cast<uint8_t>(c));
                       },
                       false};
        }
        return t;
    }();
    return table;
}

constexpr std::string_view kRepeat = "repeat";
constexpr std::string_view kEndRepeat = "end-repeat";
constexpr long long kMaxRepeatCount = 1'000'000;

// Counts the single-character insertions, deletions and replacements that turn a into b, with one
// row of the usual table: after round i, row[j] is the distance between the first i characters of
// a and the first j of b. From txt to text it is 1.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saves the value of the previous round before it is overwritten, as the next column
            // needs it as its diagonal.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string UnknownStatement(const std::string &name) {
    std::string best;
    // Only distances of 1 or 2 can beat this start value, so unrelated words bring no suggestion.
    // For spcae, space is 2 away and qualifies. On a tie the candidate seen first stays.
    std::size_t bestDistance = 3;
    auto consider = [&](std::string_view candidate) {
        const std::size_t distance = EditDistance(name, candidate);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = std::string(candidate);
        }
    };
    for (const auto &entry : Directives()) consider(entry.first);
    consider(kRepeat);
    consider(kEndRepeat);
    return "unknown statement '" + name + "'" + (best.empty() ? "" : " (did you mean '" + best + "'?)");
}

// One statement of the source, or a repeat block with its statements.
struct Statement {
    int line = 0;
    Token name;
    std::vector<Token> args;
    int endColumn = 0;
    // Points into the table of Directives, so copying or moving a statement keeps it valid.
    const Directive *directive = nullptr;   // null for a repeat
    long long count = 0;                    // times a repeat runs its body
    std::vector<Statement> body;            // the statements of a repeat
    // For a repeat this is count times the runs of its body: a repeat of 1000 inside another of
    // 1000 around one statement makes 1000000. It is 0 when the body holds no statement.
    long long runs = 1;                     // statements run, repeats multiplied out
};

// Adds a statement's runs to those of the list it ends up in.
void AddRuns(long long &total, const Statement &statement) {
    // Checked at every addition, so the total that Parse later multiplies by a repeat count is at
    // most kMaxStatementRuns. The limit thus stops nested repeats while parsing, before any of
    // them runs.
    total += statement.runs;
    if (total > kMaxStatementRuns)
        throw SourceError(statement.line, statement.name.column,
                          "the source runs more than " + std::to_string(kMaxStatementRuns) +
                              " statements once its repeats are multiplied out");
}

// Reads line by line and keeps the repeats still open on a stack, so nesting needs no recursion
// here. Blank lines and comments are counted but add no statement.
std::vector<Statement> Parse(std::string_view source) {
    struct Open {
        Statement repeat;
        // Runs of the statements collected so far for one pass through the body; multiplied by the
        // count when the repeat closes.
        long long bodyRuns = 0;
    };
    std::vector<Statement> top;
    long long topRuns = 0;
    std::vector<Open> open;
    // Puts a finished statement into the innermost open repeat, or into the top list when none is
    // open, and counts its runs there.
    auto add = [&](Statement statement) {
        if (open.empty()) {
            AddRuns(topRuns, statement);
            top.push_back(std::move(statement));
        } else {
            AddRuns(open.back().bodyRuns, statement);
            open.back().repeat.body.push_back(std::move(statement));
        }
    };

    int lineNumber = 0;
    std::size_t start = 0;
    // The <= lets an empty source, or the empty rest after a final newline, pass as one blank
    // line; the break at the end of the loop stops it after that.
    while (start <= source.size()) {
        std::size_t end = source.find('\n', start);
        if (end == std::string_view::npos) end = source.size();
        const std::string_view line = source.substr(start, end - start);
        ++lineNumber;
        try {
            Statement statement;
            statement.line = lineNumber;
            statement.args = Tokenize(line, statement.endColumn);
            if (!statement.args.empty()) {
                // The first token becomes the name and leaves the list, so Args sees the arguments
                // alone.
                statement.name = statement.args.front();
                statement.args.erase(statement.args.begin());
                const Token &name = statement.name;
                if (name.isString || !name.key.empty())
                    FailAt(name.column, "a statement starts with its name");
                if (name.text == kRepeat) {
                    Args args(name.text, statement.args, name.column, statement.endColumn);
                    // Checked while parsing, unlike the arguments of other statements, because the
                    // count is needed for the total of runs. A count of 0 is refused.
                    statement.count = NumberIn(args.Next("the number of repetitions"),
                                               "the number of repetitions", 1, kMaxRepeatCount);
                    args.Done();
                    // The repeat goes onto the stack and not yet into a list; it is added only
                    // when its end-repeat is read and its runs are known.
                    open.push_back({std::move(statement), 0});
                } else if (name.text == kEndRepeat) {
                    Args(name.text, statement.args, name.column, statement.endColumn).Done();
                    if (open.empty()) FailAt(name.column, "end-repeat without a repeat");
                    // The order matters: the runs are worked out while the entry still exists, and
                    // the entry is popped before add, so that the repeat lands in the list around
                    // it and not in its own body.
                    Statement repeat = std::move(open.back().repeat);
                    repeat.runs = repeat.count * open.back().bodyRuns;
                    open.pop_back();
                    add(std::move(repeat));
                } else {
                    auto found = Directives().find(name.text);
                    if (found == Directives().end()) FailAt(name.column, UnknownStatement(name.text));
                    statement.directive = &found->second;
                    add(std::move(statement));
                }
            }
        } catch (const StatementError &error) {
            throw SourceError(lineNumber, error.column, error.what());
        }
        if (end == source.size()) break;
        start = end + 1;
    }
    // With several repeats open, the innermost one is reported.
    if (!open.empty())
        throw SourceError(open.back().repeat.line, open.back().repeat.name.column,
                          "repeat without end-repeat");
    return top;
}

// Runs the parsed statements in order against one builder, recursing through Run and RunRepeat for
// nested blocks. An object serves one document, since the builder and bodyLine_ carry over from
// one statement to the next.
class Composer {
public:
    void Run(const std::vector<Statement> &statements) {
        for (const Statement &statement : statements) {
            if (statement.directive) RunStatement(statement);
            else RunRepeat(statement);
        }
    }

    DocumentBuilder builder;

private:
    // Compares sizes, so a statement that writes no bytes, such as an empty text, does not start
    // the body.
    bool BodyStarted() const { return builder.Offset() != builder.BodyOffset(); }

    void RunStatement(const Statement &statement) {
        const std::string &name = statement.name.text;
        // Tested ahead of the handler so that the message can name the line where the body began;
        // bodyLine_ is set by then, because it is updated after each statement.
        if (statement.directive->beforeBody && BodyStarted())
            throw SourceError(statement.line, statement.name.column,
                              "'" + name + "' belongs before the body, which starts at line " +
                                  std::to_string(bodyLine_));
        // Lives outside the try so that the handlers below can ask it for the token to blame. It
        // is still empty if building it fails, as it does for an option given twice.
        std::optional<Args> args;
        try {
            // Made afresh for each run, because handlers use it up while a repeat runs the same
            // statement many times.
            args.emplace(name, statement.args, statement.name.column, statement.endColumn);
            statement.directive->run(*args, builder);
            // Catches leftovers for handlers that do not call Done themselves, such as text and
            // raw.
            args->Done();
        } catch (const StatementError &error) {
            throw SourceError(statement.line, error.column, error.what());
        } catch (const std::invalid_argument &error) {
            // The builder refuses a value: point at the token that gave it.
            throw SourceError(statement.line, args ? args->BlameColumn() : statement.name.column,
                              error.what());
        } catch (const std::exception &error) {
            // The builder refuses the order of calls: point at the statement.
            throw SourceError(statement.line, statement.name.column, error.what());
        }
        // Recorded once, for the first statement that writes a body byte.
        if (bodyLine_ == 0 && BodyStarted()) bodyLine_ = statement.line;
        // Checked after each statement, so the size can pass the limit by no more than one
        // statement's output before composing stops.
        if (builder.Offset() > kMaxDocumentBytes)
            throw SourceError(statement.line, statement.name.column,
                              "the document grows beyond " +
                                  std::to_string(kMaxDocumentBytes >> 20) + " MiB");
    }

    void RunRepeat(const Statement &repeat) {
        // Repeats holding no statement, however deep they nest, run nothing;
        // looping through them would count to the product of their counts.
        if (repeat.runs == 0) return;
        for (long long i = 1; i <= repeat.count; ++i) {
            try {
                Run(repeat.body);
            } catch (const SourceError &error) {
                // A fault in the first pass is passed on as it is. Later passes can fail where the
                // first did not: in a repeat holding header "x" and text "a", the second pass
                // finds the body started. The number of the pass is then added, and each enclosing
                // repeat past its own first pass adds its note after it.
                if (i == 1) throw;
                throw SourceError(error.line(), error.column(),
                                  std::string(error.what()) + " (in repetition " + std::to_string(i) +
                                      " of the repeat at line " + std::to_string(repeat.line) + ")");
            }
        }
    }

    // 0 means that the body has not started; line numbers begin at 1.
    int bodyLine_ = 0;
};

}  // namespace

DocumentBuilder ComposeDocument(std::string_view source) {
    // Must stay alive until Run returns, as each Args points into these statements.
    const std::vector<Statement> statements = Parse(source);
    Composer composer;
    composer.Run(statements);
    // The move is written out because a member of a local object is not moved implicitly on
    // return; without it the whole document would be copied.
    return std::move(composer.builder);
}

}  // namespace swdoc
