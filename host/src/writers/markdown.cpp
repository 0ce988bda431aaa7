// The markdown output: the document's paragraphs as CommonMark paragraphs
// with emphasis, written as they end (docs/format-markdown.md).
#include "swhost/paragraphs.h"

#include "output_buffer.h"
#include "text_forms.h"
#include "writer_factories.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace swhost {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Characters that make inline markup wherever they stand: code spans,
// emphasis, links and images, inline HTML and autolinks, escapes.
bool NeedsEscape(char c) {
    switch (c) {
    case '\\': case '`': case '*': case '_': case '[': case ']': case '<':
        return true;
    default:
        return false;
    }
}

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The text with a backslash before every character of inline markup, and
// before an '&' that could start an entity ("&amp;", "&#42;"). An '&' at the
// end of the text is escaped too: the text after it is not known here.
void AppendEscaped(std::string &out, std::string_view text) {
    // The bytes to look at twice: those of inline markup, and '&'.
    static const std::array<bool, 256> kNoted = [] {
        std::array<bool, 256> table{};
        for (unsigned byte = 0; byte < 256; ++byte)
            table[byte] = byte == '&' || NeedsEscape(static_cast<char>(byte));
        return table;
    }();
    size_t run = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (!kNoted[static_cast<unsigned char>(c)])
            continue;
        const bool entityStart = c == '&' && (at + 1 == text.size() || text[at + 1] == '#' || IsAsciiAlnum(text[at + 1]));
        if (!entityStart && !NeedsEscape(c))
            continue;
        out.append(text.data() + run, at - run);
        out += '\\';
        run = at;
    }
    out.append(text.data() + run, text.size() - run);
}

// Where a source line starts with plain text, what would open a block there
// gets a backslash: a list item ("-", "+", "1." or "1)"), a heading ("#"), a
// quote (">"), a setext underline ("=", "-") or a code fence ("~~~"; "```"
// is escaped already). Returns the offset at which to insert it, or npos.
size_t BlockStartEscapeAt(std::string_view core) {
    if (core.empty())
        return std::string_view::npos;
    switch (core[0]) {
    case '-': case '+': case '#': case '>': case '=': case '~':
        return 0;
    default:
        break;
    }
    // An ordered list marker is at most nine digits.
    size_t digits = 0;
    while (digits < core.size() && digits < 10 && core[digits] >= '0' && core[digits] <= '9')
        ++digits;
    const size_t after = digits + 1; // a marker stands before a blank or at the end
    if (digits > 0 && digits <= 9 && digits < core.size() && (core[digits] == '.' || core[digits] == ')') &&
        (after == core.size() || IsBlank(core[after])))
        return digits;
    return std::string_view::npos;
}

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

bool HasTags(AttributeSet attributes) {
    return (attributes & (AttributeBit(SW_ATTR_UNDERLINE) | AttributeBit(SW_ATTR_SUPERSCRIPT) |
                          AttributeBit(SW_ATTR_SUBSCRIPT))) != 0;
}

bool HasEmphasis(AttributeSet attributes) {
    return (attributes & (AttributeBit(SW_ATTR_BOLD) | AttributeBit(SW_ATTR_ITALIC))) != 0;
}

class MarkdownWriter final : public ParagraphWriter {
public:
    // `pipeTables`: GitHub's flavour, whose tables hold the rows set with tabs.
    MarkdownWriter(std::ostream &out, bool pipeTables) : out_(out), pipeTables_(pipeTables) {}

    void Head(const DocumentHead &) override {}
    void BeginParagraph(const Line &) override {
        if (anyParagraph_)
            out_.Put('\n');
        anyParagraph_ = true;
    }
    void BeginBlock(BlockKind kind, const Line &first) override {
        BeginParagraph(first);
        block_ = kind == BlockKind::kBoxDrawn || (kind == BlockKind::kTabTable && pipeTables_) ? kind
                                                                                               : BlockKind::kParagraph;
        if (block_ == BlockKind::kTabTable) {
            size_t tabs = 0;
            for (const LineItem &item : first)
                tabs += item.kind == ItemKind::kTab;
            columns_ = tabs + 1;
            rows_ = 0;
        }
    }
    void EndBlock(BlockKind) override {
        if (block_ != BlockKind::kTabTable) // a table's rows end their lines
            EndParagraph();
        block_ = BlockKind::kParagraph;
    }
    void ParagraphLine(const Line &line, LineJoin join) override {
        if (block_ == BlockKind::kBoxDrawn) {
            CodeLine(line, join);
            return;
        }
        if (block_ == BlockKind::kTabTable) {
            TableRow(line);
            return;
        }
        switch (join) {
        case LineJoin::kLineBreak: // a backslash at the end of a line is a hard line break
            out_ << "\\\n";
            break;
        case LineJoin::kSpace: // a line ending inside a paragraph reads as a space
        case LineJoin::kDirect:
            out_.Put('\n');
            break;
        case LineJoin::kFirst:
        case LineJoin::kPart:
            break;
        }
        RenderLine(line);
        out_.Write(line_);
    }
    void EndParagraph() override { out_.Put('\n'); }
    void End() override { out_.Flush(); }

private:
    void SplitIntoSegments(const Line &line);
    void RenderLine(const Line &line);
    void CodeLine(const Line &line, LineJoin join);
    void TableRow(const Line &line);
    void TableCell(const Line &line, const LineItem *begin, const LineItem *end);

    OutputBuffer out_;
    bool pipeTables_;
    BlockKind block_ = BlockKind::kParagraph;
    size_t columns_ = 0; // of the open table
    size_t rows_ = 0;
    size_t cell_ = 0;    // of the row being written
    bool anyParagraph_ = false;
    std::vector<Segment> segments_; // reused from line to line
    size_t segmentCount_ = 0;
    std::string line_;
};

// The line's segments. The blanks at the ends of a line are left out:
// Markdown drops them, or reads four of them at its start as code. The
// parts of an overlong line keep them where the line goes on.
void MarkdownWriter::SplitIntoSegments(const Line &line) {
    segmentCount_ = 0;
    for (const LineItem &item : line) {
        if (item.kind == ItemKind::kMark)
            continue;
        const AttributeSet attributes = item.style.attributes & kShown;
        if (segmentCount_ == 0 || segments_[segmentCount_ - 1].attributes != attributes) {
            if (segmentCount_ == segments_.size())
                segments_.emplace_back();
            Segment &next = segments_[segmentCount_++];
            next.attributes = attributes;
            next.lead.clear();
            next.core.clear();
            next.trail.clear();
        }
        std::string &text = segments_[segmentCount_ - 1].core;
        if (item.kind == ItemKind::kText)
            AppendEscaped(text, line.TextOf(item));
        else if (item.kind == ItemKind::kTab)
            text += '\t';
        else
            text += FieldPlaceholder(item.code);
    }
    if (!line.continued) {
        for (size_t i = 0; i < segmentCount_; ++i) {
            std::string &core = segments_[i].core;
            size_t start = 0;
            while (start < core.size() && IsBlank(core[start]))
                ++start;
            core.erase(0, start);
            if (!core.empty())
                break;
        }
    }
    if (!line.continues) {
        for (size_t i = segmentCount_; i-- > 0;) {
            std::string &core = segments_[i].core;
            while (!core.empty() && IsBlank(core.back()))
                core.pop_back();
            if (!core.empty())
                break;
        }
    }
    for (size_t i = 0; i < segmentCount_; ++i) {
        Segment &segment = segments_[i];
        size_t start = 0;
        while (start < segment.core.size() && IsBlank(segment.core[start]))
            ++start;
        segment.lead.assign(segment.core, 0, start);
        segment.core.erase(0, start);
        size_t end = segment.core.size();
        while (end > 0 && IsBlank(segment.core[end - 1]))
            --end;
        segment.trail.assign(segment.core, end, std::string::npos);
        segment.core.erase(end);
    }
}

void MarkdownWriter::RenderLine(const Line &line) {
    SplitIntoSegments(line);
    std::string &out = line_;
    out.clear();
    // Where a part of an overlong line meets the next, the neighbour of a
    // delimiter is not known: taken as unsure, the markup is tags there.
    const Side lineStart = line.continued ? Side::kUnsure : Side::kNone;
    const Side lineEnd = line.continues ? Side::kUnsure : Side::kNone;
    bool endsWithDelimiter = false; // the last character written is a run of '*'
    for (size_t i = 0; i < segmentCount_; ++i) {
        const Segment &segment = segments_[i];
        out += segment.lead;
        if (!segment.lead.empty())
            endsWithDelimiter = false;
        if (segment.core.empty()) {
            out += segment.trail;
            endsWithDelimiter = endsWithDelimiter && segment.trail.empty();
            continue;
        }
        const std::string &core = segment.core;
        const bool startsSourceLine = out.empty() && !line.continued;

        const bool underline = segment.attributes & AttributeBit(SW_ATTR_UNDERLINE);
        const bool superscript = segment.attributes & AttributeBit(SW_ATTR_SUPERSCRIPT);
        const bool subscript = segment.attributes & AttributeBit(SW_ATTR_SUBSCRIPT);
        const bool bold = segment.attributes & AttributeBit(SW_ATTR_BOLD);
        const bool italic = segment.attributes & AttributeBit(SW_ATTR_ITALIC);

        // Delimiters inside tags see the tags' '<' and '>', punctuation.
        bool delimiters = false;
        if (bold || italic) {
            Side before = Side::kPunctuation;
            Side after = Side::kPunctuation;
            if (!HasTags(segment.attributes)) {
                before = out.empty() ? lineStart : LastOf(out);
                if (!segment.trail.empty()) {
                    after = Side::kWhitespace;
                } else if (i + 1 < segmentCount_) {
                    const Segment &next = segments_[i + 1];
                    if (!next.lead.empty() || next.core.empty())
                        after = next.lead.empty() && next.trail.empty() ? Side::kNone : Side::kWhitespace;
                    else if (HasTags(next.attributes) || HasEmphasis(next.attributes))
                        after = Side::kPunctuation; // '<': the next one takes tags after delimiters
                    else
                        after = FirstOf(next.core);
                } else {
                    after = lineEnd;
                }
            }
            delimiters = !endsWithDelimiter && DelimitersParse(before, core, after);
        }
        const char *run = bold && italic ? "***" : bold ? "**" : "*";
        if (underline)
            out += "<u>";
        if (superscript)
            out += "<sup>";
        if (subscript)
            out += "<sub>";
        if (delimiters) {
            out += run;
        } else {
            if (bold)
                out += "<strong>";
            if (italic)
                out += "<em>";
        }
        // Behind markup a line no longer starts with the text.
        const size_t escapeAt =
            startsSourceLine && segment.attributes == 0 ? BlockStartEscapeAt(core) : std::string::npos;
        if (escapeAt == std::string::npos) {
            out += core;
        } else {
            out.append(core, 0, escapeAt);
            out += '\\';
            out.append(core, escapeAt, std::string::npos);
        }
        if (delimiters) {
            out += run;
        } else {
            if (italic)
                out += "</em>";
            if (bold)
                out += "</strong>";
        }
        if (subscript)
            out += "</sub>";
        if (superscript)
            out += "</sup>";
        if (underline)
            out += "</u>";
        out += segment.trail;
        endsWithDelimiter = delimiters && !HasTags(segment.attributes) && segment.trail.empty();
    }
}

// A line of a drawing in an indented code block, which needs no fence and
// shows its characters as they are, in columns.
void MarkdownWriter::CodeLine(const Line &line, LineJoin join) {
    if (join != LineJoin::kPart) {
        if (join != LineJoin::kFirst)
            out_.Put('\n');
        out_ << "    ";
    }
    for (const LineItem &item : line) {
        if (item.kind == ItemKind::kText)
            out_.Write(line.TextOf(item));
        else if (item.kind == ItemKind::kTab)
            out_.Put('\t');
        else if (item.kind == ItemKind::kField)
            out_ << FieldPlaceholder(item.code);
    }
}

// A row of a pipe table: the cells of the first row, the head, whose line
// of dashes follows it; cells past them go on in the last.
void MarkdownWriter::TableRow(const Line &line) {
    if (!line.continued) {
        out_ << "|";
        cell_ = 0;
    }
    const LineItem *cellStart = line.begin();
    for (const LineItem *at = line.begin(); at != line.end(); ++at) {
        if (at->kind != ItemKind::kTab || cell_ + 1 >= columns_)
            continue;
        TableCell(line, cellStart, at);
        out_ << " |";
        ++cell_;
        cellStart = at + 1;
    }
    TableCell(line, cellStart, line.end());
    if (line.continues)
        return;
    out_ << " |";
    for (++cell_; cell_ < columns_; ++cell_)
        out_ << "  |";
    out_.Put('\n');
    if (rows_++ == 0) {
        out_ << "|";
        for (size_t i = 0; i < columns_; ++i)
            out_ << " --- |";
        out_.Put('\n');
    }
}

void MarkdownWriter::TableCell(const Line &line, const LineItem *begin, const LineItem *end) {
    Line cell = line;
    cell.items = begin;
    cell.itemCount = static_cast<size_t>(end - begin);
    RenderLine(cell);
    out_.Put(' ');
    // A pipe inside a cell would end it.
    size_t run = 0;
    for (size_t at = 0; at < line_.size(); ++at) {
        if (line_[at] == '|') {
            out_.Write(std::string_view(line_).substr(run, at - run));
            out_ << "\\|";
            run = at + 1;
        }
    }
    out_.Write(std::string_view(line_).substr(run));
}

} // namespace

namespace {

std::unique_ptr<Sink> MakeMarkdownSink(std::ostream &out, const OutputOptions &options) {
    // Markdown shows no alignment, so with kept lines a change of it makes no paragraph.
    return Assembled(options, std::make_unique<GroupedWriter<MarkdownWriter>>(GroupingOf(options, false), out, false));
}

// GitHub's flavour is markdown's writer with pipe tables, so its factory
// lives here too.
std::unique_ptr<Sink> MakeGfmSink(std::ostream &out, const OutputOptions &options) {
    return Assembled(options, std::make_unique<GroupedWriter<MarkdownWriter>>(GroupingOf(options, false), out, true));
}

} // namespace

const SinkFactory kMarkdownSink = &MakeMarkdownSink;
const SinkFactory kGfmSink = &MakeGfmSink;

} // namespace swhost
