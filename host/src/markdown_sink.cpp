// The markdown output: the document's lines as CommonMark paragraphs with
// emphasis, as docs/format-markdown.md describes.
#include "render_common.h"
#include "renderers.h"

namespace swhost {

namespace {

class MarkdownSink : public DocumentCollector {
public:
    MarkdownSink(std::ostream &out, const SinkOptions &options) : DocumentCollector(options.encoding), out_(out) {}

protected:
    void Finish(const DocumentModel &model) override;

private:
    std::ostream &out_;
};

// The attributes Markdown shows; any other code is left out.
constexpr AttributeSet kShown = AttributeBit(kAttributeUnderline) | AttributeBit(kAttributeBold) |
                                AttributeBit(kAttributeItalic) | AttributeBit(kAttributeSuperscript) |
                                AttributeBit(kAttributeSubscript);

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Characters with a meaning somewhere in CommonMark (and the tables and
// strikethrough of its common extensions) get a backslash wherever they stand.
bool NeedsEscape(char c) {
    switch (c) {
    case '\\': case '`': case '*': case '_': case '{': case '}': case '[': case ']': case '<': case '>':
    case '(': case ')': case '#': case '+': case '-': case '.': case '!': case '|': case '~': case '&':
        return true;
    default:
        return false;
    }
}

void AppendEscaped(std::string &out, std::string_view text) {
    for (char c : text) {
        if (NeedsEscape(c))
            out += '\\';
        out += c;
    }
}

std::string FieldPlaceholder(int32_t code) { return "{" + FieldName(code) + "}"; }

// What a delimiter run of '*' sees on either side: CommonMark lets it open
// or close only by the classes of the characters next to it.
enum class Side {
    kNone,        // the start or end of the line
    kWhitespace,
    kPunctuation,
    kWord,        // neither whitespace nor punctuation
    kUnsure,      // punctuation or a word character, depending on the reader
};

Side ClassOf(uint32_t codePoint) {
    if (codePoint == ' ' || codePoint == '\t')
        return Side::kWhitespace;
    if (codePoint < 0x80) {
        const char c = static_cast<char>(codePoint);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            return Side::kWord;
        return codePoint > 0x20 && codePoint < 0x7F ? Side::kPunctuation : Side::kUnsure;
    }
    // Unicode's space separators.
    if (codePoint == 0xA0 || codePoint == 0x1680 || (codePoint >= 0x2000 && codePoint <= 0x200A) ||
        codePoint == 0x202F || codePoint == 0x205F || codePoint == 0x3000)
        return Side::kWhitespace;
    // The letters of the code pages: Latin and Greek.
    if (codePoint == 0xAA || codePoint == 0xB5 || codePoint == 0xBA ||
        (codePoint >= 0xC0 && codePoint <= 0x24F && codePoint != 0xD7 && codePoint != 0xF7) ||
        (codePoint >= 0x391 && codePoint <= 0x3C9))
        return Side::kWord;
    // Symbols count as punctuation for some readers and not for others.
    return Side::kUnsure;
}

Side FirstOf(std::string_view text) {
    if (text.empty())
        return Side::kNone;
    CodePoint point = DecodeUtf8(text, 0);
    return point.length == 0 ? Side::kUnsure : ClassOf(point.value);
}

Side LastOf(std::string_view text) {
    if (text.empty())
        return Side::kNone;
    size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    CodePoint point = DecodeUtf8(text, start);
    return point.length != text.size() - start ? Side::kUnsure : ClassOf(point.value);
}

// A run of '*' that a neighbour of this class stands beside never needs the
// inner character to be a word character.
bool Frees(Side side) { return side == Side::kNone || side == Side::kWhitespace || side == Side::kPunctuation; }

// Delimiters around `core` open and close (left- and right-flanking) with
// `before` and `after` outside them. The core never starts or ends with
// whitespace; an unsure character is taken as whichever class fails.
bool DelimitersParse(Side before, std::string_view core, Side after) {
    const Side first = FirstOf(core);
    const Side last = LastOf(core);
    if (first == Side::kWhitespace || last == Side::kWhitespace)
        return false;
    return (first == Side::kWord || Frees(before)) && (last == Side::kWord || Frees(after));
}

// Consecutive items of a line with the same shown attributes, rendered:
// `lead` and `trail` are the spaces and tabs at its ends, kept outside the
// markup so that delimiters sit against text.
struct Segment {
    AttributeSet attributes;
    std::string lead, core, trail;
};

std::vector<Segment> SegmentsOf(const Paragraph &line) {
    std::vector<Segment> segments;
    for (const Span &span : line.spans) {
        if (span.kind == Span::Kind::kMark)
            continue;
        AttributeSet attributes = span.style.attributes & kShown;
        if (segments.empty() || segments.back().attributes != attributes)
            segments.push_back({attributes, {}, {}, {}});
        std::string &text = segments.back().core;
        if (span.kind == Span::Kind::kText)
            AppendEscaped(text, span.text);
        else if (span.kind == Span::Kind::kTab)
            text += '\t';
        else
            text += FieldPlaceholder(span.code);
    }
    // Markdown drops the blanks at the ends of a line, or reads four of them
    // at its start as code: they are left out.
    for (Segment &segment : segments) {
        size_t start = 0;
        while (start < segment.core.size() && IsBlank(segment.core[start]))
            ++start;
        segment.core.erase(0, start);
        if (!segment.core.empty())
            break;
    }
    for (auto segment = segments.rbegin(); segment != segments.rend(); ++segment) {
        while (!segment->core.empty() && IsBlank(segment->core.back()))
            segment->core.pop_back();
        if (!segment->core.empty())
            break;
    }
    for (Segment &segment : segments) {
        size_t start = 0;
        while (start < segment.core.size() && IsBlank(segment.core[start]))
            ++start;
        segment.lead = segment.core.substr(0, start);
        segment.core.erase(0, start);
        size_t end = segment.core.size();
        while (end > 0 && IsBlank(segment.core[end - 1]))
            --end;
        segment.trail = segment.core.substr(end);
        segment.core.erase(end);
    }
    return segments;
}

bool HasTags(AttributeSet attributes) {
    return (attributes & (AttributeBit(kAttributeUnderline) | AttributeBit(kAttributeSuperscript) |
                          AttributeBit(kAttributeSubscript))) != 0;
}

bool HasEmphasis(AttributeSet attributes) {
    return (attributes & (AttributeBit(kAttributeBold) | AttributeBit(kAttributeItalic))) != 0;
}

std::string RenderLine(const Paragraph &line) {
    std::vector<Segment> segments = SegmentsOf(line);
    std::string out;
    bool endsWithDelimiter = false; // the last character written is a run of '*'
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment &segment = segments[i];
        out += segment.lead;
        if (!segment.lead.empty())
            endsWithDelimiter = false;
        if (segment.core.empty()) {
            out += segment.trail;
            endsWithDelimiter = endsWithDelimiter && segment.trail.empty();
            continue;
        }
        // "===" at the start of a line would underline the line before it.
        std::string core = segment.core;
        if (out.empty() && core[0] == '=')
            core.insert(0, 1, '\\');

        const bool underline = segment.attributes & AttributeBit(kAttributeUnderline);
        const bool superscript = segment.attributes & AttributeBit(kAttributeSuperscript);
        const bool subscript = segment.attributes & AttributeBit(kAttributeSubscript);
        const bool bold = segment.attributes & AttributeBit(kAttributeBold);
        const bool italic = segment.attributes & AttributeBit(kAttributeItalic);

        // Delimiters inside tags see the tags' '<' and '>', punctuation.
        bool delimiters = false;
        if (bold || italic) {
            Side before = Side::kPunctuation;
            Side after = Side::kPunctuation;
            if (!HasTags(segment.attributes)) {
                before = LastOf(out);
                if (!segment.trail.empty()) {
                    after = Side::kWhitespace;
                } else if (i + 1 < segments.size()) {
                    const Segment &next = segments[i + 1];
                    if (!next.lead.empty() || next.core.empty())
                        after = next.lead.empty() && next.trail.empty() ? Side::kNone : Side::kWhitespace;
                    else if (HasTags(next.attributes) || HasEmphasis(next.attributes))
                        after = Side::kPunctuation; // '<': the next one takes tags after delimiters
                    else
                        after = FirstOf(next.core);
                } else {
                    after = Side::kNone;
                }
            }
            delimiters = !endsWithDelimiter && DelimitersParse(before, core, after);
        }
        std::string open, close;
        if (underline) {
            open += "<u>";
            close.insert(0, "</u>");
        }
        if (superscript) {
            open += "<sup>";
            close.insert(0, "</sup>");
        }
        if (subscript) {
            open += "<sub>";
            close.insert(0, "</sub>");
        }
        if (delimiters) {
            std::string run = bold && italic ? "***" : bold ? "**" : "*";
            open += run;
            close.insert(0, run);
        } else {
            if (bold) {
                open += "<strong>";
                close.insert(0, "</strong>");
            }
            if (italic) {
                open += "<em>";
                close.insert(0, "</em>");
            }
        }
        out += open;
        out += core;
        out += close;
        out += segment.trail;
        endsWithDelimiter = delimiters && !HasTags(segment.attributes) && segment.trail.empty();
    }
    return out;
}

void MarkdownSink::Finish(const DocumentModel &model) {
    std::string markdown;
    // Markdown shows no alignment, so a change of it makes no paragraph.
    for (const std::vector<const Paragraph *> &group : GroupLines(model, false)) {
        if (!markdown.empty())
            markdown += '\n';
        for (size_t i = 0; i < group.size(); ++i) {
            markdown += RenderLine(*group[i]);
            // A backslash at the end of a line is a hard line break.
            markdown += i + 1 < group.size() ? "\\\n" : "\n";
        }
    }
    out_ << markdown;
}

} // namespace

std::unique_ptr<Sink> MakeMarkdownSink(std::ostream &out, const SinkOptions &options) {
    return std::make_unique<MarkdownSink>(out, options);
}

} // namespace swhost
