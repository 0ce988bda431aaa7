// The pandoc output: the document in pandoc's JSON document model, for
// `pandoc -f json` to write in any of its formats (docs/format-pandoc.md).
#include "render_common.h"
#include "renderers.h"

namespace swhost {

namespace {

// The API version of the pandoc JSON this output writes: that of Debian's
// pandoc 2.17 (pandoc-types 1.22.2.1). pandoc refuses JSON whose version
// differs from its own in the first two numbers.
constexpr const char *kApiVersion = "[1,22,2,1]";

class PandocSink : public DocumentCollector {
public:
    PandocSink(std::ostream &out, const SinkOptions &options)
        : DocumentCollector(UnicodeEncodingFor(options.encoding)), out_(out), inputName_(options.input.name) {}

protected:
    void Finish(const DocumentModel &model) override;

private:
    std::ostream &out_;
    std::string inputName_;
};

std::string Quoted(std::string_view text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
}

std::string Element(const char *tag) { return std::string("{\"t\":\"") + tag + "\"}"; }

std::string Element(const char *tag, const std::string &content) {
    return std::string("{\"t\":\"") + tag + "\",\"c\":" + content + "}";
}

std::string List(const std::vector<std::string> &items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        out += items[i];
    }
    return out + "]";
}

const std::string kSpace = Element("Space");
const std::string kTab = Element("Str", "\"\\t\"");

// Words as Str, every space as a Space of its own, so that the writers for
// word processors keep runs of spaces.
void AppendWords(std::vector<std::string> &inlines, std::string_view text) {
    size_t start = 0;
    for (size_t at = 0; at <= text.size(); ++at) {
        if (at == text.size() || text[at] == ' ') {
            if (at > start)
                inlines.push_back(Element("Str", Quoted(text.substr(start, at - start))));
            if (at < text.size())
                inlines.push_back(kSpace);
            start = at + 1;
        }
    }
}

// The attributes pandoc has an element for, in the order they nest from
// the outside in; any other code is left out.
struct Wrapper {
    int32_t code;
    const char *tag;
};
constexpr Wrapper kWrappers[] = {
    {kAttributeUnderline, "Underline"},     {kAttributeBold, "Strong"},
    {kAttributeItalic, "Emph"},             {kAttributeSuperscript, "Superscript"},
    {kAttributeSubscript, "Subscript"},
};

// One run of items with the same attributes: its blanks at either end stay
// outside the wrappers, as pandoc's own readers place them.
void AppendRun(std::vector<std::string> &out, AttributeSet attributes, std::vector<std::string> run) {
    auto blank = [](const std::string &element) { return element == kSpace || element == kTab; };
    size_t first = 0;
    while (first < run.size() && blank(run[first]))
        ++first;
    size_t end = run.size();
    while (end > first && blank(run[end - 1]))
        --end;
    out.insert(out.end(), run.begin(), run.begin() + static_cast<std::ptrdiff_t>(first));
    if (end > first) {
        std::vector<std::string> core(run.begin() + static_cast<std::ptrdiff_t>(first),
                                      run.begin() + static_cast<std::ptrdiff_t>(end));
        std::string wrapped;
        for (auto wrapper = std::rbegin(kWrappers); wrapper != std::rend(kWrappers); ++wrapper) {
            if ((attributes & AttributeBit(wrapper->code)) == 0)
                continue;
            wrapped = Element(wrapper->tag, List(core));
            core = {wrapped};
        }
        out.insert(out.end(), core.begin(), core.end());
    }
    out.insert(out.end(), run.begin() + static_cast<std::ptrdiff_t>(end), run.end());
}

void AppendLine(std::vector<std::string> &inlines, const Paragraph &line) {
    AttributeSet shown = 0;
    for (const Wrapper &wrapper : kWrappers)
        shown |= AttributeBit(wrapper.code);
    std::vector<std::string> run;
    AttributeSet runAttributes = 0;
    for (const Span &span : line.spans) {
        if (span.kind == Span::Kind::kMark)
            continue;
        const AttributeSet attributes = span.style.attributes & shown;
        if (attributes != runAttributes && !run.empty()) {
            AppendRun(inlines, runAttributes, std::move(run));
            run.clear();
        }
        runAttributes = attributes;
        switch (span.kind) {
        case Span::Kind::kText:
            AppendWords(run, span.text);
            break;
        case Span::Kind::kTab:
            run.push_back(kTab);
            break;
        case Span::Kind::kField: {
            const std::string name = FieldName(span.code);
            run.push_back(Element("Span", "[[\"\",[\"field\"],[[\"field\"," + Quoted(name) + "]]],[" +
                                              Element("Str", Quoted("{" + name + "}")) + "]]"));
            break;
        }
        case Span::Kind::kMark:
            break;
        }
    }
    if (!run.empty())
        AppendRun(inlines, runAttributes, std::move(run));
}

std::string MetaString(std::string_view text) { return Element("MetaString", Quoted(text)); }

std::string Meta(const DocumentModel &model, const std::string &inputName) {
    std::string meta = "{";
    // The title is the input's file name, without its folders.
    const std::string title = inputName.substr(inputName.find_last_of('/') + 1);
    if (!title.empty() && inputName != "-") {
        std::vector<std::string> words;
        AppendWords(words, title);
        meta += "\"title\":" + Element("MetaInlines", List(words)) + ",";
    }
    meta += "\"source-format\":" + MetaString(model.formatName) + ",";
    std::vector<std::string> fonts;
    for (const FontEntry &font : model.fonts)
        fonts.push_back(Element("MetaMap", "{\"number\":" + MetaString(std::to_string(font.number)) +
                                               ",\"name\":" + MetaString(font.name) + "}"));
    meta += "\"fonts\":" + Element("MetaList", List(fonts));
    return meta + "}";
}

void PandocSink::Finish(const DocumentModel &model) {
    std::vector<std::string> blocks;
    for (const std::vector<const Paragraph *> &group : GroupLines(model, true)) {
        std::vector<std::string> inlines;
        for (const Paragraph *line : group) {
            if (!inlines.empty())
                inlines.push_back(Element("LineBreak"));
            AppendLine(inlines, *line);
        }
        std::string para = Element("Para", List(inlines));
        // Every line of a group has the alignment of its first.
        const int32_t alignment = group.front()->style.alignment;
        if (alignment != kAlignLeft)
            para = Element("Div", "[[\"\",[],[[\"align\"," + Quoted(AlignmentName(alignment)) + "]]],[" + para + "]]");
        blocks.push_back(std::move(para));
    }
    out_ << "{\"pandoc-api-version\":" << kApiVersion << ",\"meta\":" << Meta(model, inputName_)
         << ",\"blocks\":" << List(blocks) << "}\n";
}

} // namespace

std::unique_ptr<Sink> MakePandocSink(std::ostream &out, const SinkOptions &options) {
    return std::make_unique<PandocSink>(out, options);
}

} // namespace swhost
