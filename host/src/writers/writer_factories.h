// The writers, one source file each; the format table in formats.cpp is the
// only caller.
#ifndef SWHOST_WRITER_FACTORIES_H
#define SWHOST_WRITER_FACTORIES_H

#include "swhost/document.h"
#include "swhost/paragraphs.h"
#include "swhost/writers.h"

#include <memory>
#include <ostream>
#include <utility>

namespace swhost {

// The caller owns the writer it gets. The text writer builds its buffer on `out` and flushes it in
// End, so the stream has to outlive the writer.
std::unique_ptr<DocumentWriter> MakeTextWriter(std::ostream &out, const OutputOptions &options);
std::unique_ptr<DocumentWriter> MakeHtmlWriter(std::ostream &out, const OutputOptions &options);
std::unique_ptr<DocumentWriter> MakeMarkdownWriter(std::ostream &out, const OutputOptions &options);
std::unique_ptr<DocumentWriter> MakeJsonWriter(std::ostream &out, const OutputOptions &options);
std::unique_ptr<DocumentWriter> MakePandocWriter(std::ostream &out, const OutputOptions &options);
#ifdef SWHOST_HAVE_ODT
std::unique_ptr<DocumentWriter> MakeOdtWriter(std::ostream &out, const OutputOptions &options);
#endif
#ifdef SWHOST_HAVE_DOCX
std::unique_ptr<DocumentWriter> MakeDocxWriter(std::ostream &out, const OutputOptions &options);
#endif
#ifdef SWHOST_HAVE_EPUB
std::unique_ptr<DocumentWriter> MakeEpubWriter(std::ostream &out, const OutputOptions &options);
#endif

// A writer of paragraphs behind the grouper that makes them.
template <class Writer>
class GroupedWriter final : public DocumentWriter {
public:
    // The rule comes first so that the arguments after it can be forwarded as they are to Writer's
    // constructor.
    template <class... Args>
    explicit GroupedWriter(ParagraphRule rule, Args &&...args)
        : writer_(std::forward<Args>(args)...), grouper_(writer_, rule) {}

    // Calls go to the grouper alone, which holds writer_ and passes the paragraphs on to it.
    void Head(const DocumentHead &head) override { grouper_.Head(head); }
    void WriteLine(const Line &line) override { grouper_.WriteLine(line); }
    void End() override { grouper_.End(); }

private:
    // Must stay declared before grouper_: members are constructed in this order and destroyed in
    // reverse, so the writer exists for as long as the grouper that was given it.
    Writer writer_;
    ParagraphGrouper grouper_;
};

} // namespace swhost

#endif
