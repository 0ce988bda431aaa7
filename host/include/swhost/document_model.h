// The whole document in memory, for tests and for embedders who want it at
// once: a DocumentWriter that keeps every line. swconv does not use it; its
// outputs are written as the lines arrive.
#ifndef SWHOST_DOCUMENT_MODEL_H
#define SWHOST_DOCUMENT_MODEL_H

#include "swhost/code_page.h"
#include "swhost/document.h"

#include <string>
#include <vector>

namespace swhost {

struct Span {
    ItemKind kind = ItemKind::kText;
    std::string text; // kText: the characters, decoded (UTF-8 unless raw)
    int32_t code = 0; // kField: a field code; kMark: the OutSpecial code
    CharStyle style;
};

// One line of the document (the parts of an overlong line joined).
struct Paragraph {
    ParagraphStyle style;
    std::vector<Span> spans; // adjacent text of one style is one span
    bool hardBreak = false;  // SW_SPECIAL_PARAGRAPH_END came before the break
    bool empty() const { return spans.empty(); }
};

struct DocumentModel {
    std::string formatName; // what the filter wrote into the FileInfo
    std::vector<FontEntry> fonts;
    std::vector<Paragraph> paragraphs;
};

class ModelBuilder final : public DocumentWriter {
public:
    void Head(const DocumentHead &head) override;
    void WriteLine(const Line &line) override;
    void End() override { ended_ = true; }

    const DocumentModel &model() const { return model_; }
    // The document went through to its end.
    bool ended() const { return ended_; }

private:
    DocumentModel model_;
    bool ended_ = false;
};

namespace detail {
struct ModelBuilderMember {
    ModelBuilder builder;
};
} // namespace detail

// A Sink that gathers the model: the line assembler and a model builder.
class DocumentCollector : private detail::ModelBuilderMember, public LineAssembler {
public:
    explicit DocumentCollector(Encoding encoding) : LineAssembler(encoding, builder) {}
    const DocumentModel &model() const { return builder.model(); }
};

} // namespace swhost

#endif
