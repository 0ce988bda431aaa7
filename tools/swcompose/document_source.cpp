#include "document_source.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace swdoc {

namespace {

// Thrown inside a statement; ComposeDocument adds the line number.
struct StatementError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

[[noreturn]] void Fail(const std::string &message) { throw StatementError(message); }

struct Token {
    std::string key;      // "count" for count=5; empty for a positional token
    std::string text;     // the word as written, or the decoded string bytes
    bool isString = false;
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Reads a quoted string starting at line[pos] == '"', with its escapes and an
// optional *N repetition right after the closing quote.
std::string ReadString(std::string_view line, std::size_t &pos) {
    std::string out;
    ++pos;
    for (;;) {
        if (pos >= line.size()) Fail("unterminated string");
        char c = line[pos++];
        if (c == '"') break;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (pos >= line.size()) Fail("unterminated string");
        char e = line[pos++];
        switch (e) {
        case '\\': out.push_back('\\'); break;
        case '"': out.push_back('"'); break;
        case '0': out.push_back('\0'); break;
        case 'x': {
            int high = pos < line.size() ? HexDigit(line[pos]) : -1;
            int low = pos + 1 < line.size() ? HexDigit(line[pos + 1]) : -1;
            if (high < 0 || low < 0) Fail("\\x needs two hexadecimal digits");
            out.push_back(static_cast<char>(high * 16 + low));
            pos += 2;
            break;
        }
        default: Fail(std::string("unknown escape \\") + e + " (use \\xHH, \\0, \\\\ or \\\")");
        }
    }
    if (pos < line.size() && line[pos] == '*') {
        ++pos;
        std::size_t start = pos;
        while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
        if (start == pos) Fail("a repeated string needs a count: \"...\"*N");
        unsigned long times = std::strtoul(std::string(line.substr(start, pos - start)).c_str(),
                                           nullptr, 10);
        if (times > (1u << 24)) Fail("repetition count too large");
        std::string repeated;
        repeated.reserve(out.size() * times);
        for (unsigned long i = 0; i < times; ++i) repeated += out;
        out = std::move(repeated);
    }
    if (pos < line.size() && !IsSpace(line[pos]) && line[pos] != '#')
        Fail("expected a space after the string");
    return out;
}

std::vector<Token> Tokenize(std::string_view line) {
    std::vector<Token> tokens;
    std::size_t pos = 0;
    for (;;) {
        while (pos < line.size() && IsSpace(line[pos])) ++pos;
        if (pos >= line.size() || line[pos] == '#') break;
        Token token;
        if (line[pos] == '"') {
            token.text = ReadString(line, pos);
            token.isString = true;
        } else {
            std::size_t start = pos;
            while (pos < line.size() && !IsSpace(line[pos]) && line[pos] != '"' &&
                   line[pos] != '#')
                ++pos;
            std::string word(line.substr(start, pos - start));
            std::size_t eq = word.find('=');
            if (eq != std::string::npos) {
                token.key = word.substr(0, eq);
                token.text = word.substr(eq + 1);
                if (token.key.empty()) Fail("'=' without an option name");
                if (token.text.empty()) {
                    if (pos < line.size() && line[pos] == '"') {
                        token.text = ReadString(line, pos);
                        token.isString = true;
                    } else {
                        Fail("option " + token.key + "= has no value");
                    }
                }
            } else {
                token.text = word;
                if (pos < line.size() && line[pos] == '"') Fail("expected a space before the string");
            }
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

std::string Shown(const Token &token) {
    return token.isString ? "a string" : "'" + token.text + "'";
}

long long Number(const Token &token, const std::string &what) {
    if (token.isString) Fail(what + " must be a number, not a string");
    const std::string &s = token.text;
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int base = 10;
    if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size()) Fail(what + ": '" + s + "' is not a number");
    long long value = 0;
    for (; i < s.size(); ++i) {
        int digit = HexDigit(s[i]);
        if (digit < 0 || digit >= base)
            Fail(what + ": '" + s + "' is not a number (decimal, or hexadecimal with 0x)");
        value = value * base + digit;
        if (value > (1LL << 40)) Fail(what + ": '" + s + "' is too large");
    }
    return negative ? -value : value;
}

long long NumberIn(const Token &token, const std::string &what, long long low, long long high) {
    long long value = Number(token, what);
    if (value < low || value > high)
        Fail(what + " must be from " + std::to_string(low) + " to " + std::to_string(high) +
             ", not " + token.text);
    return value;
}

// A byte operand: 0..255, or a string of one byte ("A").
uint8_t ByteValue(const Token &token, const std::string &what) {
    if (token.isString) {
        if (token.text.size() != 1) Fail(what + " must be one byte; the string has " +
                                         std::to_string(token.text.size()));
        return static_cast<uint8_t>(token.text[0]);
    }
    return static_cast<uint8_t>(NumberIn(token, what, 0, 255));
}

// A 16-bit word; negative values are stored in two's complement.
uint16_t Word(const Token &token, const std::string &what) {
    return static_cast<uint16_t>(NumberIn(token, what, -32768, 65535));
}

int16_t SignedWord(const Token &token, const std::string &what) {
    return static_cast<int16_t>(Word(token, what));
}

std::string BytesValue(const Token &token, const std::string &what) {
    if (!token.isString) Fail(what + " must be a quoted string, not " + Shown(token));
    return token.text;
}

// A byte written as bare hexadecimal ("EE", "0xEE"), as raw and code take it.
uint8_t HexByte(const Token &token) {
    std::string s = token.text;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = s.substr(2);
    if (s.empty() || s.size() > 2 || HexDigit(s[0]) < 0 || (s.size() == 2 && HexDigit(s[1]) < 0))
        Fail("'" + token.text + "' is not a hexadecimal byte");
    int value = HexDigit(s[0]);
    if (s.size() == 2) value = value * 16 + HexDigit(s[1]);
    return static_cast<uint8_t>(value);
}

// The arguments of one statement: positional tokens taken in order, options
// by name, flags (bare words such as "unterminated") anywhere.
class Args {
public:
    explicit Args(std::vector<Token> tokens) {
        for (Token &token : tokens) {
            if (!token.key.empty()) {
                for (const Token &seen : options_)
                    if (seen.key == token.key) Fail("option " + token.key + "= given twice");
                options_.push_back(std::move(token));
            } else {
                positional_.push_back(std::move(token));
            }
        }
        used_.assign(options_.size(), false);
    }

    bool Flag(std::string_view name) {
        for (std::size_t i = next_; i < positional_.size(); ++i) {
            if (!positional_[i].isString && positional_[i].text == name) {
                positional_.erase(positional_.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
        }
        return false;
    }

    bool More() const { return next_ < positional_.size(); }

    const Token &Next(const std::string &what) {
        if (!More()) Fail("missing " + what);
        return positional_[next_++];
    }

    const Token *Option(std::string_view key) {
        for (std::size_t i = 0; i < options_.size(); ++i) {
            if (options_[i].key == key) {
                used_[i] = true;
                return &options_[i];
            }
        }
        return nullptr;
    }

    void Done() {
        if (More()) Fail("unexpected argument " + Shown(positional_[next_]));
        for (std::size_t i = 0; i < options_.size(); ++i)
            if (!used_[i]) Fail("unknown option " + options_[i].key + "=");
    }

private:
    std::vector<Token> positional_;
    std::size_t next_ = 0;
    std::vector<Token> options_;
    std::vector<bool> used_;
};

template <std::size_t N>
std::array<uint8_t, N> FixedBytes(const Token &token, const std::string &what) {
    std::string bytes = BytesValue(token, what);
    if (bytes.size() > N) Fail(what + " holds at most " + std::to_string(N) + " bytes");
    std::array<uint8_t, N> out{};
    for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<uint8_t>(bytes[i]);
    return out;
}

std::string JoinedStrings(Args &args, const std::string &what) {
    std::string out = BytesValue(args.Next(what), what);
    while (args.More()) out += BytesValue(args.Next(what), what);
    return out;
}

using Handler = std::function<void(Args &, DocumentBuilder &)>;

void AddOperandCodes(std::map<std::string, Handler, std::less<>> &table) {
    table["skip"] = [](Args &a, DocumentBuilder &b) {
        std::string skipped = BytesValue(a.Next("the skipped bytes"), "the skipped bytes");
        const Token *count = a.Option("count");
        a.Done();
        b.Skip(skipped, count ? std::optional<uint8_t>(ByteValue(*count, "count")) : std::nullopt);
    };
    table["skip-f8"] = [](Args &a, DocumentBuilder &b) {
        std::string skipped = BytesValue(a.Next("the skipped bytes"), "the skipped bytes");
        const Token *count = a.Option("count");
        a.Done();
        b.SkipF8(skipped, count ? std::optional<uint8_t>(ByteValue(*count, "count")) : std::nullopt);
    };
    table["tab-record"] = [](Args &a, DocumentBuilder &b) {
        uint8_t kind = ByteValue(a.Next("the kind"), "the kind");
        std::string extra = a.More() ? BytesValue(a.Next("extra bytes"), "extra bytes") : "";
        const Token *length = a.Option("length");
        a.Done();
        b.TabRecord(kind, extra,
                    length ? std::optional<uint16_t>(Word(*length, "length")) : std::nullopt);
    };
    table["ruler-ref"] = [](Args &a, DocumentBuilder &b) {
        int16_t number = SignedWord(a.Next("the ruler number"), "the ruler number");
        a.Done();
        b.RulerRef(number);
    };
    table["line-record"] = [](Args &a, DocumentBuilder &b) {
        LineRecordFields f;
        f.lineKind = ByteValue(a.Next("the line kind"), "the line kind");
        if (const Token *t = a.Option("level")) f.levelWord = Word(*t, "level");
        if (const Token *t = a.Option("pad")) f.padOption = ByteValue(*t, "pad");
        if (const Token *t = a.Option("flags")) f.lineFlags = ByteValue(*t, "flags");
        if (const Token *t = a.Option("unused1")) f.unusedWord1 = Word(*t, "unused1");
        if (const Token *t = a.Option("unused2")) f.unusedWord2 = Word(*t, "unused2");
        if (const Token *t = a.Option("unused-byte")) f.unusedByte = ByteValue(*t, "unused-byte");
        a.Done();
        b.LineRecord(f);
    };
    table["ruler"] = [](Args &a, DocumentBuilder &b) {
        std::vector<RulerStop> stops;
        while (a.More()) {
            const Token &t = a.Next("a stop");
            std::size_t colon = t.text.find(':');
            if (t.isString || colon == std::string::npos)
                Fail("a ruler stop is written KIND:POSITION, not " + Shown(t));
            Token kind{"", t.text.substr(0, colon), false};
            Token position{"", t.text.substr(colon + 1), false};
            stops.push_back({ByteValue(kind, "the stop kind"),
                             SignedWord(position, "the stop position")});
        }
        const Token *count = a.Option("count");
        a.Done();
        b.Ruler(stops,
                count ? std::optional<int16_t>(SignedWord(*count, "count")) : std::nullopt);
    };
    table["font-switch"] = [](Args &a, DocumentBuilder &b) {
        uint8_t operand = ByteValue(a.Next("the operand"), "the operand");
        a.Done();
        b.FontSwitch(operand);
    };
    table["header-footer"] = [](Args &a, DocumentBuilder &b) {
        HeaderFooterRecord r;
        r.terminateTexts = !a.Flag("unterminated");
        r.first = BytesValue(a.Next("the first text"), "the first text");
        r.second = BytesValue(a.Next("the second text"), "the second text");
        if (a.More()) r.trailer = BytesValue(a.Next("the trailer"), "the trailer");
        if (const Token *t = a.Option("byte")) r.unusedByte = ByteValue(*t, "byte");
        if (const Token *t = a.Option("length1")) r.firstLength = Word(*t, "length1");
        if (const Token *t = a.Option("length2")) r.secondLength = Word(*t, "length2");
        if (const Token *t = a.Option("trailer-length")) r.trailerLength = Word(*t, "trailer-length");
        a.Done();
        b.HeaderFooter(r);
    };
    table["page-layout"] = [](Args &a, DocumentBuilder &b) {
        int16_t indent = SignedWord(a.Next("the indent"), "the indent");
        uint16_t word2 = Word(a.Next("the second word"), "the second word");
        uint16_t left = Word(a.Next("the left margin"), "the left margin");
        uint16_t right = Word(a.Next("the right margin"), "the right margin");
        uint8_t alignment = ByteValue(a.Next("the alignment byte"), "the alignment byte");
        uint8_t spacing = ByteValue(a.Next("the spacing byte"), "the spacing byte");
        a.Done();
        b.PageLayout(indent, word2, left, right, alignment, spacing);
    };
    table["text-block"] = [](Args &a, DocumentBuilder &b) {
        TextBlockRecord r;
        r.terminateText = !a.Flag("unterminated");
        r.text = BytesValue(a.Next("the text"), "the text");
        if (const Token *t = a.Option("word")) r.unusedWord = Word(*t, "word");
        if (const Token *t = a.Option("byte")) r.unusedByte = ByteValue(*t, "byte");
        if (const Token *t = a.Option("length")) r.length = Word(*t, "length");
        a.Done();
        b.TextBlock(r);
    };
    table["tab-variant"] = [](Args &a, DocumentBuilder &b) {
        uint16_t word1 = Word(a.Next("the first word"), "the first word");
        uint16_t word2 = Word(a.Next("the second word"), "the second word");
        uint8_t closing = ByteValue(a.Next("the closing byte"), "the closing byte");
        a.Done();
        b.TabVariant(word1, word2, closing);
    };
    table["skip-92"] = [](Args &a, DocumentBuilder &b) {
        std::string content = a.More() ? BytesValue(a.Next("the content"), "the content") : "";
        a.Done();
        b.Skip92(content);
    };
    for (uint8_t codeByte : {code::kSkipByteFD, code::kSkipByteFE}) {
        table[std::string(code::NameOf(codeByte))] = [codeByte](Args &a, DocumentBuilder &b) {
            uint8_t skipped = ByteValue(a.Next("the skipped byte"), "the skipped byte");
            a.Done();
            b.SkipByte(skipped, codeByte);
        };
    }
    table["literal"] = [](Args &a, DocumentBuilder &b) {
        uint8_t character = ByteValue(a.Next("the character"), "the character");
        a.Done();
        b.Literal(character);
    };
}

const std::map<std::string, Handler, std::less<>> &Directives() {
    static const auto table = [] {
        std::map<std::string, Handler, std::less<>> t;
        // Before the body.
        t["header"] = [](Args &a, DocumentBuilder &b) { b.Header(JoinedStrings(a, "the header bytes")); };
        t["before-marker"] = [](Args &a, DocumentBuilder &b) {
            b.BeforeMarker(JoinedStrings(a, "the bytes before the marker"));
        };
        t["prelude"] = [](Args &a, DocumentBuilder &b) {
            uint8_t length = ByteValue(a.Next("the prelude length"), "the prelude length");
            if (a.More()) b.Prelude(length, JoinedStrings(a, "the prelude block"));
            else b.Prelude(length);
        };
        t["no-prelude"] = [](Args &a, DocumentBuilder &b) { a.Done(); b.NoPrelude(); };
        t["font"] = [](Args &a, DocumentBuilder &b) {
            FontEntry e;
            e.terminateName = !a.Flag("unterminated");
            e.fontNumber = ByteValue(a.Next("the font number"), "the font number");
            e.name = BytesValue(a.Next("the font name"), "the font name");
            if (const Token *t = a.Option("size")) e.sizeWord = Word(*t, "size");
            if (const Token *t = a.Option("attrs")) e.attributeWord = Word(*t, "attrs");
            if (const Token *t = a.Option("flags")) e.flagWord = Word(*t, "flags");
            if (const Token *t = a.Option("lead")) e.leadWord = Word(*t, "lead");
            if (const Token *t = a.Option("unused-byte")) e.unusedByte = ByteValue(*t, "unused-byte");
            if (const Token *t = a.Option("unused4")) e.unused4 = FixedBytes<4>(*t, "unused4");
            if (const Token *t = a.Option("unused10")) e.unused10 = FixedBytes<10>(*t, "unused10");
            a.Done();
            b.Font(e);
        };
        t["short-font"] = [](Args &a, DocumentBuilder &b) {
            uint16_t lead = a.More() ? Word(a.Next("the lead word"), "the lead word") : 0;
            uint8_t byte1 = 0, byte2 = 0;
            if (a.More()) {
                byte1 = ByteValue(a.Next("the first byte"), "the first byte");
                byte2 = ByteValue(a.Next("the second byte"), "the second byte");
            }
            a.Done();
            b.ShortFont(lead, byte1, byte2);
        };
        t["raw-font"] = [](Args &a, DocumentBuilder &b) {
            b.RawFontEntry(JoinedStrings(a, "the entry bytes"));
        };
        t["no-font-table"] = [](Args &a, DocumentBuilder &b) { a.Done(); b.NoFontTable(); };

        // The body.
        t["text"] = [](Args &a, DocumentBuilder &b) { b.Text(JoinedStrings(a, "the text")); };
        t["raw"] = [](Args &a, DocumentBuilder &b) {
            if (!a.More()) Fail("missing the bytes");
            while (a.More()) {
                const Token &t = a.Next("a byte");
                if (t.isString) b.Text(t.text);
                else b.Byte(HexByte(t));
            }
        };
        t["space"] = [](Args &a, DocumentBuilder &b) { a.Done(); b.Space(); };
        t["line-end"] = [](Args &a, DocumentBuilder &b) { a.Done(); b.LineEnd(); };
        t["code"] = [](Args &a, DocumentBuilder &b) {
            const Token &t = a.Next("the code (a name or a byte from E0 to FF)");
            a.Done();
            if (t.isString) Fail("the code is a name or a byte, not a string");
            if (std::optional<uint8_t> named = code::ByName(t.text)) {
                b.Code(*named);
                return;
            }
            uint8_t value = HexByte(t);
            if (value < 0xE0) Fail("'" + t.text + "' is no code; codes are E0 to FF (use raw)");
            b.Code(value);
        };
        t["pad-to"] = [](Args &a, DocumentBuilder &b) {
            std::size_t total = static_cast<std::size_t>(
                NumberIn(a.Next("the total size"), "the total size", 0, 1 << 24));
            uint8_t fill = ByteValue(a.Next("the fill byte"), "the fill byte");
            a.Done();
            b.PadTo(total, fill);
        };
        t["expect-offset"] = [](Args &a, DocumentBuilder &b) {
            long long expected = NumberIn(a.Next("the offset"), "the offset", 0, 1 << 24);
            a.Done();
            if (b.Offset() != static_cast<std::size_t>(expected))
                Fail("the next byte is at offset " + std::to_string(b.Offset()) + ", not " +
                     std::to_string(expected));
        };
        AddOperandCodes(t);
        // Every code without operands is a statement of its own name too.
        for (int c = 0xE0; c <= 0xFF; ++c) {
            std::string name(code::NameOf(static_cast<uint8_t>(c)));
            if (t.count(name)) continue;
            t[name] = [c](Args &a, DocumentBuilder &b) {
                a.Done();
                b.Code(static_cast<uint8_t>(c));
            };
        }
        return t;
    }();
    return table;
}

}  // namespace

DocumentBuilder ComposeDocument(std::string_view source) {
    DocumentBuilder builder;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start <= source.size()) {
        std::size_t end = source.find('\n', start);
        if (end == std::string_view::npos) end = source.size();
        std::string_view line = source.substr(start, end - start);
        ++lineNumber;
        try {
            std::vector<Token> tokens = Tokenize(line);
            if (!tokens.empty()) {
                Token head = tokens.front();
                if (head.isString || !head.key.empty()) Fail("a statement starts with its name");
                tokens.erase(tokens.begin());
                auto found = Directives().find(head.text);
                if (found == Directives().end()) Fail("unknown statement '" + head.text + "'");
                Args args(std::move(tokens));
                found->second(args, builder);
                args.Done();
            }
        } catch (const SourceError &) {
            throw;
        } catch (const std::exception &error) {
            throw SourceError(lineNumber, error.what());
        }
        if (end == source.size()) break;
        start = end + 1;
    }
    return builder;
}

}  // namespace swdoc
