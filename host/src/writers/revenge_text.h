// The document's paragraphs as calls on a librevenge text interface, the
// interface that libodfgen (odt) and libepubgen (epub) generate from.
#ifndef SWHOST_REVENGE_TEXT_H
#define SWHOST_REVENGE_TEXT_H

#include "swhost/paragraphs.h"
#include "swhost/writers.h"

#include <librevenge/librevenge.h>

#include <string>
#include <string_view>
#include <vector>

namespace swhost {

// What the generator is told: the document's metadata (a title only when
// one is asked for), one page span of the page of word_processor.h, and a
// paragraph with its alignment, indent, spacing and tab stops for each
// paragraph; spans with face, size and attributes; tabs, line breaks and the
// page-number, date and time fields as the generator's own.
class RevengeTextWriter final : public ParagraphWriter {
public:
    // A book has no pages to number: epub shows the fields as the text
    // outputs do ("{page}"), where the generator would show "#".
    enum Fields { kFieldsAsFields, kFieldsAsText };
    RevengeTextWriter(librevenge::RVNGTextInterface &generator, const OutputOptions &options,
                      Fields fields = kFieldsAsFields)
        : generator_(generator), title_(options.title), fields_(fields) {}

    void Head(const DocumentHead &head) override;
    void BeginParagraph(const Line &first) override;
    void ParagraphLine(const Line &line, LineJoin join) override;
    void EndParagraph() override;
    void BlankLine(const Line &line) override;
    // Ends the document; the generator has it all then.
    void End() override;

private:
    librevenge::RVNGPropertyList SpanProperties(const CharStyle &style) const;
    void OpenSpan(const CharStyle &style);
    void InsertText(std::string_view text);
    void CloseSpan();

    librevenge::RVNGTextInterface &generator_;
    std::string title_;
    Fields fields_;
    std::vector<FontEntry> fonts_;
    bool spanOpen_ = false;
    CharStyle spanStyle_;
};

} // namespace swhost

#endif
