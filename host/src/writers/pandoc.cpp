// The pandoc output: the document in pandoc's JSON document model, for
// `pandoc -f json` to write in any of its formats (docs/format-pandoc.md).
// Each paragraph is written as it ends.
#include "output_buffer.h"
#include "text_forms.h"
#include "writer_factories.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace swhost {

namespace {

// The API versions of the pandoc JSON this output writes: 1.22 is that of
// pandoc 2.11 to 2.19 (Debian 12's 2.17 has pandoc-types 1.22.2.1), 1.23 that
// of pandoc 3. pandoc refuses JSON whose version differs from its own in the
// first two numbers; the elements written here mean the same in both.
const char *ApiVersion(PandocApi api) { return api == PandocApi::k1_23 ? "[1,23,1]" : "[1,22,2,1]"; }

// The attributes pandoc has an element for, in the order they nest,
// outermost first; any other code is left out.
struct Wrapper {
    int32_t code;
    const char *tag;
};
constexpr Wrapper kWrappers[] = {
    {SW_ATTR_UNDERLINE, "Underline"},     {SW_ATTR_BOLD, "Strong"},
    {SW_ATTR_ITALIC, "Emph"},             {SW_ATTR_SUPERSCRIPT, "Superscript"},
    {SW_ATTR_SUBSCRIPT, "Subscript"},
};

RunningTextKind RunningKindOf(BlockKind kind) {
    return kind == BlockKind::kHeader   ? RunningTextKind::kHeader
           : kind == BlockKind::kFooter ? RunningTextKind::kFooter
                                        : RunningTextKind::kTextBlock;
}

// One inline element of a run.
struct Inline {
    enum Kind { kStr, kSpace, kTab, kField, kLineBreak } kind;
    std::string_view text; // kStr
    int32_t code;          // kField
    bool blank() const { return kind == kSpace || kind == kTab; }
};

class PandocWriter final : public ParagraphWriter {
public:
    PandocWriter(std::ostream &out, const OutputOptions &options)
        : out_(out), api_(options.pandocApi), title_(options.title) {}

    void Head(const DocumentHead &head) override;
    void BeginParagraph(const Line &first) override;
    void ParagraphLine(const Line &line, LineJoin join) override;
    void EndParagraph() override;
    void BeginBlock(BlockKind kind, const Line &first) override;
    void EndBlock(BlockKind kind) override;
    void End() override;

private:
    void WriteItems(const Line &line, const LineItem *begin, const LineItem *end);
    void WriteCodeLine(const Line &line, LineJoin join);
    void WriteRow(const Line &line);
    // Writes the separator before an element of the current list.
    void Separate() {
        if (listHasElements_)
            out_.Put(',');
        listHasElements_ = true;
    }
    void WriteInline(const Inline &element);
    void WriteWords(std::string_view text);
    void WriteRun(AttributeSet attributes);

    OutputBuffer out_;
    PandocApi api_;
    std::string title_;
    bool anyBlock_ = false;
    bool aligned_ = false;        // the open paragraph sits in an alignment Div
    bool listHasElements_ = false; // the innermost open list holds an element
    std::vector<Inline> run_;     // the run being gathered, reused
    BlockKind block_ = BlockKind::kParagraph;
    size_t columns_ = 0;          // of the open table
    bool headRow_ = false;        // the open table's next row is its head
    size_t rowsInBody_ = 0;
};

// Words as Str, every space as a Space of its own, so that the writers for
// word processors keep runs of spaces; each element goes to `take`.
template <typename Take>
void SplitWords(std::string_view text, Take take) {
    size_t start = 0;
    for (size_t at = 0; at <= text.size(); ++at) {
        if (at == text.size() || text[at] == ' ') {
            if (at > start)
                take(Inline{Inline::kStr, text.substr(start, at - start), 0});
            if (at < text.size())
                take(Inline{Inline::kSpace, {}, 0});
            start = at + 1;
        }
    }
}

void AppendWords(std::vector<Inline> &inlines, std::string_view text) {
    SplitWords(text, [&](const Inline &element) { inlines.push_back(element); });
}

// The same, written as they come: for a run with no attributes, whose
// elements need no gathering.
void PandocWriter::WriteWords(std::string_view text) {
    SplitWords(text, [this](const Inline &element) { WriteInline(element); });
}

void PandocWriter::WriteInline(const Inline &element) {
    Separate();
    switch (element.kind) {
    case Inline::kStr:
        out_ << "{\"t\":\"Str\",\"c\":";
        WriteJsonString(out_, element.text);
        out_ << '}';
        break;
    case Inline::kSpace:
        out_ << "{\"t\":\"Space\"}";
        break;
    case Inline::kTab:
        out_ << "{\"t\":\"Str\",\"c\":\"\\t\"}";
        break;
    case Inline::kLineBreak:
        out_ << "{\"t\":\"LineBreak\"}";
        break;
    case Inline::kField: {
        const std::string name = FieldName(element.code);
        out_ << "{\"t\":\"Span\",\"c\":[[\"\",[\"field\"],[[\"field\",";
        WriteJsonString(out_, name);
        out_ << "]]],[{\"t\":\"Str\",\"c\":";
        WriteJsonString(out_, FieldPlaceholder(element.code));
        out_ << "}]]}";
        break;
    }
    }
}

// One run of items with the same attributes: its blanks at either end stay
// outside the wrappers, as pandoc's own readers place them.
void PandocWriter::WriteRun(AttributeSet attributes) {
    size_t first = 0;
    while (first < run_.size() && run_[first].blank())
        ++first;
    size_t end = run_.size();
    while (end > first && run_[end - 1].blank())
        --end;
    for (size_t i = 0; i < first; ++i)
        WriteInline(run_[i]);
    if (end > first) {
        int wrapped = 0;
        for (const Wrapper &wrapper : kWrappers) {
            if ((attributes & AttributeBit(wrapper.code)) == 0)
                continue;
            Separate();
            out_ << "{\"t\":\"" << wrapper.tag << "\",\"c\":[";
            listHasElements_ = false;
            ++wrapped;
        }
        for (size_t i = first; i < end; ++i)
            WriteInline(run_[i]);
        for (int i = 0; i < wrapped; ++i)
            out_ << "]}";
        listHasElements_ = true;
    }
    for (size_t i = end; i < run_.size(); ++i)
        WriteInline(run_[i]);
    run_.clear();
}

void PandocWriter::Head(const DocumentHead &head) {
    out_ << "{\"pandoc-api-version\":" << ApiVersion(api_) << ",\"meta\":{";
    // The document holds no title; only one asked for is written.
    if (!title_.empty()) {
        const std::string title = NameAsText(title_); // as html shows it, and what pandoc writes as XML
        out_ << "\"title\":{\"t\":\"MetaInlines\",\"c\":[";
        listHasElements_ = false;
        AppendWords(run_, title);
        for (const Inline &element : run_)
            WriteInline(element);
        run_.clear();
        out_ << "]},";
    }
    out_ << "\"source-format\":{\"t\":\"MetaString\",\"c\":";
    WriteJsonString(out_, head.formatName);
    out_ << "},\"fonts\":{\"t\":\"MetaList\",\"c\":[";
    for (size_t i = 0; i < head.fonts.size(); ++i) {
        out_ << (i == 0 ? "" : ",") << "{\"t\":\"MetaMap\",\"c\":{\"number\":{\"t\":\"MetaString\",\"c\":";
        WriteJsonString(out_, std::to_string(head.fonts[i].number));
        out_ << "},\"name\":{\"t\":\"MetaString\",\"c\":";
        WriteJsonString(out_, head.fonts[i].name);
        out_ << "}}}";
    }
    out_ << "]}},\"blocks\":[";
}

void PandocWriter::BeginParagraph(const Line &first) {
    if (anyBlock_)
        out_.Put(',');
    anyBlock_ = true;
    // Every line of a paragraph has the alignment of its first.
    const int32_t alignment = first.style->alignment;
    aligned_ = alignment != SW_ALIGN_LEFT;
    if (aligned_) {
        out_ << "{\"t\":\"Div\",\"c\":[[\"\",[],[[\"align\",";
        WriteJsonString(out_, AlignmentName(alignment));
        out_ << "]]],[";
    }
    out_ << "{\"t\":\"Para\",\"c\":[";
    listHasElements_ = false;
}

void PandocWriter::ParagraphLine(const Line &line, LineJoin join) {
    if (block_ == BlockKind::kBoxDrawn) {
        WriteCodeLine(line, join);
        return;
    }
    if (block_ == BlockKind::kTabTable) {
        WriteRow(line);
        return;
    }
    if (listHasElements_) {
        if (join == LineJoin::kLineBreak)
            WriteInline({Inline::kLineBreak, {}, 0});
        else if (join == LineJoin::kSpace)
            WriteInline({Inline::kSpace, {}, 0});
    }
    WriteItems(line, line.begin(), line.end());
}

void PandocWriter::WriteItems(const Line &line, const LineItem *begin, const LineItem *end) {
    AttributeSet runAttributes = 0;
    for (const LineItem *at = begin; at != end; ++at) {
        const LineItem &item = *at;
        if (item.kind == ItemKind::kMark)
            continue;
        const AttributeSet attributes = item.style.attributes & kShown;
        if (attributes != runAttributes && !run_.empty())
            WriteRun(runAttributes);
        runAttributes = attributes;
        if (attributes == 0) {
            // Nothing wraps the run: its elements go out in their order.
            if (item.kind == ItemKind::kText)
                WriteWords(line.TextOf(item));
            else
                WriteInline({item.kind == ItemKind::kTab ? Inline::kTab : Inline::kField, {}, item.code});
            continue;
        }
        switch (item.kind) {
        case ItemKind::kText:
            AppendWords(run_, line.TextOf(item));
            break;
        case ItemKind::kTab:
            run_.push_back({Inline::kTab, {}, 0});
            break;
        case ItemKind::kField:
            run_.push_back({Inline::kField, {}, item.code});
            break;
        case ItemKind::kMark:
            break;
        }
    }
    if (!run_.empty())
        WriteRun(runAttributes);
}

// A line of a drawing, into the code block's one string.
void PandocWriter::WriteCodeLine(const Line &line, LineJoin join) {
    if (join != LineJoin::kFirst && join != LineJoin::kPart)
        out_ << "\\n";
    for (const LineItem &item : line) {
        if (item.kind == ItemKind::kText)
            WriteJsonInside(out_, line.TextOf(item));
        else if (item.kind == ItemKind::kTab)
            out_ << "\\t";
        else if (item.kind == ItemKind::kField)
            WriteJsonInside(out_, FieldPlaceholder(item.code));
    }
}

// A row of the open table: its cells split at the tabs; cells past the
// table's columns go on in its last.
void PandocWriter::WriteRow(const Line &line) {
    if (line.continued) {
        WriteItems(line, line.begin(), line.end());
        return;
    }
    if (!headRow_)
        out_ << (rowsInBody_++ == 0 ? "" : ",");
    out_ << "[[\"\",[],[]],[";
    const LineItem *cellStart = line.begin();
    size_t cell = 0;
    auto writeCell = [&](const LineItem *end) {
        out_ << (cell == 0 ? "" : ",") << "[[\"\",[],[]],{\"t\":\"AlignDefault\"},1,1,[{\"t\":\"Plain\",\"c\":[";
        listHasElements_ = false;
        WriteItems(line, cellStart, end);
        out_ << "]}]]";
        ++cell;
    };
    for (const LineItem *at = line.begin(); at != line.end(); ++at) {
        if (at->kind != ItemKind::kTab)
            continue;
        if (cell + 1 < columns_) {
            writeCell(at);
            cellStart = at + 1;
        }
    }
    writeCell(line.end());
    for (; cell < columns_; ++cell)
        out_ << ",[[\"\",[],[]],{\"t\":\"AlignDefault\"},1,1,[]]";
    out_ << "]]";
    if (headRow_) {
        out_ << "]],[[[\"\",[],[]],0,[],[";
        headRow_ = false;
    }
}

void PandocWriter::BeginBlock(BlockKind kind, const Line &first) {
    block_ = kind;
    switch (kind) {
    case BlockKind::kParagraph:
        BeginParagraph(first);
        return;
    case BlockKind::kHeader:
    case BlockKind::kFooter:
    case BlockKind::kTextBlock:
        if (anyBlock_)
            out_.Put(',');
        out_ << "{\"t\":\"Div\",\"c\":[[\"\",[\"" << RunningTextName(RunningKindOf(kind)) << "\"],[]],[";
        anyBlock_ = false;
        BeginParagraph(first);
        return;
    case BlockKind::kBoxDrawn:
        if (anyBlock_)
            out_.Put(',');
        anyBlock_ = true;
        out_ << "{\"t\":\"CodeBlock\",\"c\":[[\"\",[\"box-drawing\"],[]],\"";
        return;
    case BlockKind::kTabTable: {
        if (anyBlock_)
            out_.Put(',');
        anyBlock_ = true;
        // The columns of the first row, the table's head; a row of more
        // cells puts the rest into its last.
        size_t tabs = 0;
        for (const LineItem &item : first)
            tabs += item.kind == ItemKind::kTab;
        columns_ = tabs + 1;
        out_ << "{\"t\":\"Table\",\"c\":[[\"\",[\"tab-stops\"],[]],[null,[]],[";
        for (size_t i = 0; i < columns_; ++i)
            out_ << (i == 0 ? "" : ",") << "[{\"t\":\"AlignDefault\"},{\"t\":\"ColWidthDefault\"}]";
        out_ << "],[[\"\",[],[]],[";
        headRow_ = true;
        rowsInBody_ = 0;
        return;
    }
    }
}

void PandocWriter::EndBlock(BlockKind kind) {
    block_ = BlockKind::kParagraph;
    switch (kind) {
    case BlockKind::kParagraph:
        EndParagraph();
        return;
    case BlockKind::kHeader:
    case BlockKind::kFooter:
    case BlockKind::kTextBlock:
        EndParagraph();
        out_ << "]]}";
        anyBlock_ = true;
        return;
    case BlockKind::kBoxDrawn:
        out_ << "\"]}";
        return;
    case BlockKind::kTabTable:
        if (headRow_) // a table of its head alone
            out_ << "]],[[[\"\",[],[]],0,[],[";
        out_ << "]]],[[\"\",[],[]],[]]]}";
        return;
    }
}

void PandocWriter::EndParagraph() {
    out_ << "]}";
    if (aligned_)
        out_ << "]]}";
}

void PandocWriter::End() {
    out_ << "]}\n";
    out_.Flush();
}

} // namespace

namespace {

std::unique_ptr<Sink> MakePandocSink(std::ostream &out, const OutputOptions &options) {
    // A paragraph here has one alignment, so with kept lines a change of it starts one.
    return Assembled(options, std::make_unique<GroupedWriter<PandocWriter>>(GroupingOf(options, true), out, options));
}

} // namespace

const SinkFactory kPandocSink = &MakePandocSink;

} // namespace swhost
