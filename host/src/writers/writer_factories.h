// How the format table (formats.cpp) reaches the writers: each writer file
// defines the sink factory of its row of SWHOST_OUTPUT_FORMATS.
#ifndef SWHOST_WRITER_FACTORIES_H
#define SWHOST_WRITER_FACTORIES_H

#include "swhost/document.h"
#include "swhost/paragraphs.h"
#include "swhost/writers.h"

#include <memory>
#include <ostream>
#include <utility>

namespace swhost {

// Gives the sink a format writes through. `options.encoding` is already
// the one its text is decoded in (TextEncodingFor).
using SinkFactory = std::unique_ptr<Sink> (*)(std::ostream &out, const OutputOptions &options);

// kTextSink, kHtmlSink, ...: null where the build lacks the format's libraries.
#define SWHOST_FORMAT_FACTORY(identifier, ...) extern const SinkFactory k##identifier##Sink;
SWHOST_OUTPUT_FORMATS(SWHOST_FORMAT_FACTORY)
#undef SWHOST_FORMAT_FACTORY

// A document writer behind the line assembler that gives it its pieces.
inline std::unique_ptr<Sink> Assembled(const OutputOptions &options, std::unique_ptr<DocumentWriter> writer) {
    return std::make_unique<LineAssembler>(options.encoding, std::move(writer));
}

// How a format groups its lines: the rule, and the running texts from the
// identification of the input, where there is one.
struct Grouping {
    Grouping(ParagraphRule rule) : rule(rule) {} // NOLINT: a rule alone groups every line as body
    ParagraphRule rule;
    std::vector<RunningText> runningTexts;
};

inline Grouping GroupingOf(const OutputOptions &options, bool byAlignment) {
    Grouping grouping(ParagraphRule{options.keepLines, byAlignment});
    if (options.identification)
        grouping.runningTexts = options.identification->runningTexts;
    return grouping;
}

// A writer of paragraphs behind the grouper that makes them: held in
// place, or owned through a pointer (one a module made).
template <class Writer>
class GroupedWriter final : public DocumentWriter {
public:
    template <class... Args>
    explicit GroupedWriter(Grouping grouping, Args &&...args)
        : writer_(std::forward<Args>(args)...),
          grouper_(Target(writer_), grouping.rule, std::move(grouping.runningTexts)) {}

    // Calls go to the grouper alone, which holds writer_ and passes the paragraphs on to it.
    void Head(const DocumentHead &head) override { grouper_.Head(head); }
    void WriteLine(const Line &line) override { grouper_.WriteLine(line); }
    void End() override { grouper_.End(); }

private:
    static ParagraphWriter &Target(ParagraphWriter &writer) { return writer; }
    static ParagraphWriter &Target(std::unique_ptr<ParagraphWriter> &writer) { return *writer; }

    // Must stay declared before grouper_: members are constructed in this order and destroyed in
    // reverse, so the writer exists for as long as the grouper that was given it.
    Writer writer_;
    ParagraphGrouper grouper_;
};

// The sink factory of a writer made as Writer(out, options) that keeps the
// document's alignments apart (odt, docx, epub, pdf): with kept lines a
// change of alignment starts a paragraph.
template <class Writer>
std::unique_ptr<Sink> AlignedParagraphsSink(std::ostream &out, const OutputOptions &options) {
    return Assembled(options, std::make_unique<GroupedWriter<Writer>>(GroupingOf(options, true), out, options));
}

} // namespace swhost

#endif
