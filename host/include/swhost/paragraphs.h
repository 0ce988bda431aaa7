// Lines into paragraphs, for the outputs that have paragraphs and no lines
// of their own (markdown, pandoc). Consecutive lines that are not blank make
// one paragraph; a blank line separates paragraphs and is not kept; a hard
// break ends the paragraph after its line. With `byAlignment`, a line whose
// alignment differs from that of the paragraph's first line starts a new
// one, for outputs that align paragraphs. Only the open paragraph's state is
// kept: its lines go on to the writer as they come.
#ifndef SWHOST_PARAGRAPHS_H
#define SWHOST_PARAGRAPHS_H

#include "swhost/document.h"

namespace swhost {

class ParagraphWriter {
public:
    virtual ~ParagraphWriter() = default;
    virtual void Head(const DocumentHead &head) = 0;
    // `first` is the paragraph's first line (or its first part).
    virtual void BeginParagraph(const Line &first) = 0;
    // Each line of the paragraph, the first included; the parts of an
    // overlong line each come here, marked `continued` after the first.
    virtual void ParagraphLine(const Line &line, bool firstOfParagraph) = 0;
    virtual void EndParagraph() = 0;
    virtual void End() = 0;
};

class ParagraphGrouper final : public DocumentWriter {
public:
    ParagraphGrouper(ParagraphWriter &writer, bool byAlignment) : writer_(writer), byAlignment_(byAlignment) {}

    void Head(const DocumentHead &head) override { writer_.Head(head); }
    void WriteLine(const Line &line) override;
    void End() override;

private:
    ParagraphWriter &writer_;
    bool byAlignment_;
    bool open_ = false;      // the paragraph takes more lines
    bool inParagraph_ = false;
    int32_t alignment_ = 0;  // of the open paragraph's first line
};

} // namespace swhost

#endif
