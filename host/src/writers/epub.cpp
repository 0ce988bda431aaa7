// The epub output: an EPUB 3 book (docs/format-epub.md). The paragraphs go
// into chapters of bounded size, each written into the zip package as it
// comes; their paragraphs and spans name classes defined, each when first
// met, into the style sheet. The style sheet, the package document and the
// tables of contents, which hold what is known only at the end, follow the
// chapters.
#include "writer_factories.h"

#ifdef SWHOST_HAVE_EPUB
#include "swhost/paragraphs.h"
#include "swhost/version.h"

#include "../common/hex_digits.h"
#include "kept_part.h"
#include "word_processor.h"
#include "xml_writer.h"
#include "zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

namespace swhost {

namespace {

constexpr const char *kXhtmlNamespace = "http://www.w3.org/1999/xhtml";
constexpr const char *kOpsNamespace = "http://www.idpf.org/2007/ops";
// The time of every zip member, as the book's modification time.
constexpr const char *kModified = "1980-01-01T12:00:00Z";

// A chapter ends at the first paragraph end past this many bytes; a
// paragraph that takes it past twice as many is cut at a line there. Readers
// open chapters of this size at once.
constexpr uint64_t kChapterBytes = 128 * 1024;

// No-break spaces keep what a book would fold away: a tab (sixteen columns,
// the last a space the line may wrap at), spaces in a row, an empty
// paragraph's height.
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

// The first stop beyond `penTw`, or null: a tab then takes one column.
const TabStop *NextStopOf(const std::vector<TabStop> &stops, int64_t penTw) {
    const TabStop *next = nullptr;
    for (const TabStop &stop : stops)
        if (stop.positionTw > penTw && (next == nullptr || stop.positionTw < next->positionTw))
            next = &stop;
    return next;
}

const char *TextAlign(int32_t alignment) {
    switch (alignment) {
    case SW_ALIGN_RIGHT:
        return "end";
    case SW_ALIGN_CENTRE:
        return "center";
    case SW_ALIGN_JUSTIFY:
        return "justify";
    default:
        return "start";
    }
}

std::string ChapterPath(uint64_t number) {
    char name[40];
    std::snprintf(name, sizeof name, "sections/section%04llu.xhtml", static_cast<unsigned long long>(number));
    return name;
}

// The chapters' bytes on their way to the package, with the checksums the
// book's identifier is made of.
class ChapterSink final : public ByteSink {
public:
    explicit ChapterSink(ByteSink &to) : to_(to) {}
    void Write(const char *data, size_t size) override {
        for (size_t done = 0; done < size;) {
            const uInt piece = static_cast<uInt>(std::min<size_t>(size - done, 1u << 30));
            crc_ = crc32(crc_, reinterpret_cast<const Bytef *>(data + done), piece);
            adler_ = adler32(adler_, reinterpret_cast<const Bytef *>(data + done), piece);
            done += piece;
        }
        bytes_ += size;
        to_.Write(data, size);
    }
    using ByteSink::Write;
    // The same text gives the same identifier, in the form of a UUID.
    std::string Identifier() const {
        std::string hex;
        for (const uint64_t half : {static_cast<uint64_t>(crc_) << 32 | adler_, bytes_})
            for (int shift = 60; shift >= 0; shift -= 4)
                hex += kHexDigits[(half >> shift) & 0xF];
        return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
               hex.substr(20, 12);
    }

private:
    ByteSink &to_;
    uLong crc_ = crc32(0, nullptr, 0);
    uLong adler_ = adler32(0, nullptr, 0);
    uint64_t bytes_ = 0;
};

class EpubWriter final : public ParagraphWriter {
public:
    EpubWriter(std::ostream &out, const OutputOptions &options)
        : zip_(out, options.compression), chapterBytes_(zip_), givenTitle_(options.title),
          inputName_(options.input.name), faces_(options) {}

    void Head(const DocumentHead &head) override;
    void BeginParagraph(const Line &first) override;
    void ParagraphLine(const Line &line, LineJoin join) override;
    void EndParagraph() override;
    void BlankLine(const Line &line) override;
    void BeginBlock(BlockKind kind, const Line &first) override;
    void EndBlock(BlockKind kind) override;
    void End() override;

private:
    void OpenCell(const Line &line, size_t item, size_t offset);
    void CloseWhole(const Line &line, size_t item, size_t offset);
    void OpenChapter();
    void CloseChapter();
    uint64_t ChapterBytes() const { return zip_.MemberBytes() + chapter_->PendingBytes(); }
    void OpenParagraph();
    const std::string &ParagraphClass(const ParagraphStyle &style) {
        return paragraphClasses_.Of(style, [this](const ParagraphStyle &key) { return DefineParagraphClass(key); });
    }
    const std::string &SpanClass(const CharStyle &style) {
        return spanClasses_.Of(style, [this](const CharStyle &key) { return DefineSpanClass(key); });
    }
    std::string DefineParagraphClass(const ParagraphStyle &style);
    std::string DefineSpanClass(const CharStyle &style);
    void OpenSpan(const CharStyle &style);
    void CloseSpan();
    void WriteText(std::string_view text);
    void WriteSpaces(size_t count);
    void WriteContainer(XmlWriter &xml);
    void WritePackage(XmlWriter &xml);
    void WriteNavigation(XmlWriter &xml);
    void WriteNcx(XmlWriter &xml);
    template <class Body>
    void Part(const char *name, Body &&body) {
        zip_.Begin(name);
        WriteXml(zip_, false, body);
        zip_.End();
    }

    ZipWriter zip_;
    ChapterSink chapterBytes_;
    std::optional<XmlWriter> chapter_; // the chapter being written, if one is open
    uint64_t chapters_ = 0;
    KeptPart styleSheet_; // the classes, as they are first met
    std::string givenTitle_, inputName_;
    std::string title_; // --title, else the input's name
    FontFaces faces_;
    // Where the line being written stands in the document's columns, where
    // its open cell began, and the cell: text between tabs goes in cells
    // that reach from one stop to the next (as on the html page).
    int64_t penTw_ = 0, cellStartTw_ = 0;
    bool cellOpen_ = false, decimalCell_ = false, wholeOpen_ = false;
    const TabStop *cellStop_ = nullptr; // the stop the open cell reaches
    bool figureOpen_ = false;           // the cells of a figure, kept on one line
    DecimalSplit split_;
    // The classes of the styles met, para1, para2 ... and span1, span2 ...
    ParagraphStyleMemory<std::string> paragraphClasses_;
    CharStyleMemory<std::string> spanClasses_;
    uint64_t paragraphClassCount_ = 0, spanClassCount_ = 0;
    ParagraphStyleMemory<std::string> blankParagraphs_; // as XML
    std::string paragraphClass_; // of the open paragraph
    bool spanOpen_ = false;
    CharStyle spanStyle_;
    // The paragraph's text so far ends where a book would fold a space that
    // follows: at its start, after a space, a tab or a line break.
    bool spaceWouldFold_ = true;
};

void EpubWriter::Head(const DocumentHead &head) {
    faces_.Head(head.fonts);
    title_ = TitleOf(givenTitle_, inputName_, head.formatName);
    // The book in the document's first font; cells that reach to the stop
    // their tab goes to, a decimal one setting the figure's whole part
    // against it; running texts set apart from the text.
    styleSheet_.Write("body { font-family: " + CssFontStack(faces_.Resolved(-1)) + "; }\n"
                      ".cell { display: inline-block; text-indent: 0; text-align: left; }\n"
                      ".cell.decimal { display: inline-flex; align-items: baseline; }\n"
                      ".cell.decimal > .whole { margin-left: auto; padding-left: 0.5em; }\n"
                      ".tab { display: inline-block; width: 0; height: 0; overflow: hidden; }\n"
                      ".figure { white-space: nowrap; }\n"
                      ".running { color: #555; }\n"
                      ".running.header { border-bottom: 1px solid #bbb; margin-bottom: 1em; }\n"
                      ".running.footer { border-top: 1px solid #bbb; margin-top: 1em; }\n"
                      ".text-block { border-left: 2px solid #bbb; padding-left: 0.5em; }\n");
    // The mimetype first and stored, as readers look for it.
    zip_.AddStored("mimetype", "application/epub+zip");
    Part("META-INF/container.xml", [this](XmlWriter &xml) { WriteContainer(xml); });
}

void EpubWriter::OpenChapter() {
    ++chapters_;
    zip_.Begin(("OEBPS/" + ChapterPath(chapters_)).c_str());
    chapter_.emplace(chapterBytes_);
    XmlWriter &xml = *chapter_;
    xml.Declaration();
    xml.Start("html");
    xml.Attribute("xmlns", kXhtmlNamespace);
    xml.Attribute("xmlns:epub", kOpsNamespace);
    xml.Start("head");
    xml.Start("meta");
    xml.Attribute("http-equiv", "content-type");
    xml.Attribute("content", "text/html; charset=UTF-8");
    xml.End();
    xml.Start("title");
    xml.Text(title_);
    xml.End();
    xml.Start("link");
    xml.Attribute("href", "../styles/stylesheet.css");
    xml.Attribute("rel", "stylesheet");
    xml.Attribute("type", "text/css");
    xml.End();
    xml.End(); // head
    xml.Start("body");
}

void EpubWriter::CloseChapter() {
    chapter_->Finish();
    chapter_.reset();
    zip_.End();
}

// A paragraph's class: its alignment, first-line indent and spacing, with
// no space around it. A negative first-line indent hangs the other lines
// from a left indent as deep, so that the first line starts at the margin.
std::string EpubWriter::DefineParagraphClass(const ParagraphStyle &style) {
    const std::string name = "para" + std::to_string(++paragraphClassCount_);
    std::string rule = "." + name + " { margin: 0; text-align: " + TextAlign(style.alignment) +
                       "; text-indent: " + Inches(style.indentTw) + ";";
    if (style.indentTw < 0)
        rule += " margin-left: " + Inches(-static_cast<int64_t>(style.indentTw)) + ";";
    // Single spacing is the reader's own line height; others are a factor
    // of each line's own type, so that large type keeps its lines apart.
    if (LineSpacingOf(style) != kSingleSpacingTw) {
        char factor[32];
        std::snprintf(factor, sizeof factor, "%.2f", 1.2 * LineSpacingOf(style) / kSingleSpacingTw);
        rule += std::string(" line-height: ") + factor + ";";
    }
    styleSheet_.Write(rule + " }\n");
    return name;
}

// A span's class: face, size and attributes; super- and subscripts are
// smaller and raised or lowered.
std::string EpubWriter::DefineSpanClass(const CharStyle &style) {
    const std::string name = "span" + std::to_string(++spanClassCount_);
    faces_.Use(style.font);
    const ResolvedFont &font = faces_.Resolved(style.font);
    std::string rule = "." + name + " { font-family: " + CssFontStack(font) + ";";
    if (style.Has(SW_ATTR_SUPERSCRIPT) || style.Has(SW_ATTR_SUBSCRIPT))
        rule += std::string(" font-size: 0.58em; position: relative; top: ") +
                (style.Has(SW_ATTR_SUPERSCRIPT) ? "-0.33em" : "0.33em") + "; vertical-align: baseline;";
    else
        rule += " font-size: " + Points(HalfPointsOf(style)) + ";";
    if (style.Has(SW_ATTR_BOLD))
        rule += " font-weight: bold;";
    if (style.Has(SW_ATTR_ITALIC))
        rule += " font-style: italic;";
    if (style.Has(SW_ATTR_UNDERLINE))
        rule += " text-decoration: underline;";
    styleSheet_.Write(rule + " }\n");
    return name;
}

void EpubWriter::OpenParagraph() {
    if (!chapter_)
        OpenChapter();
    chapter_->Start("p");
    chapter_->Attribute("class", paragraphClass_);
    spaceWouldFold_ = true;
}

void EpubWriter::BeginParagraph(const Line &first) {
    paragraphClass_ = ParagraphClass(*first.style);
    OpenParagraph();
}

void EpubWriter::OpenSpan(const CharStyle &style) {
    if (spanOpen_ && spanStyle_ == style)
        return;
    CloseSpan();
    chapter_->Start("span");
    chapter_->Attribute("class", SpanClass(style));
    spanOpen_ = true;
    spanStyle_ = style;
}

void EpubWriter::CloseSpan() {
    if (spanOpen_)
        chapter_->End();
    spanOpen_ = false;
}

void EpubWriter::WriteSpaces(size_t count) {
    XmlWriter &xml = *chapter_;
    if (!spaceWouldFold_) {
        xml.Text(" ");
        --count;
    }
    for (; count > 0; --count)
        xml.Text(kNoBreakSpace);
    spaceWouldFold_ = true;
}

// Spaces a book would fold away (one after another, or where the text
// starts) are no-break spaces, which it keeps.
void EpubWriter::WriteText(std::string_view text) {
    while (!text.empty()) {
        const size_t spaces = text.find_first_not_of(' ');
        if (spaces != 0) {
            WriteSpaces(spaces == std::string_view::npos ? text.size() : spaces);
            if (spaces == std::string_view::npos)
                return;
            text.remove_prefix(spaces);
        }
        const size_t run = text.find("  ");
        const size_t end = run == std::string_view::npos ? text.size() : run;
        chapter_->Text(text.substr(0, end));
        spaceWouldFold_ = text[end - 1] == ' ';
        text.remove_prefix(end);
    }
}

void EpubWriter::ParagraphLine(const Line &line, LineJoin join) {
    if (join != LineJoin::kFirst && ChapterBytes() >= 2 * kChapterBytes) {
        // A paragraph too long for one chapter goes on in the next, as a
        // paragraph of its own: the break it starts after stands for the line's.
        const CharStyle style = spanStyle_;
        const bool inSpan = spanOpen_;
        CloseSpan();
        chapter_->End(); // p
        CloseChapter();
        OpenParagraph();
        if (inSpan)
            OpenSpan(style);
        join = LineJoin::kFirst;
    }
    if (StartsHangingItem(line, join)) {
        CloseSpan();
        chapter_->End(); // p
        paragraphClass_ = ParagraphClass(*line.style);
        OpenParagraph();
        join = LineJoin::kFirst;
    }
    XmlWriter &xml = *chapter_;
    if (join == LineJoin::kLineBreak) {
        xml.Empty("br");
        spaceWouldFold_ = true;
    } else if (join == LineJoin::kSpace) {
        if (!spanOpen_)
            OpenSpan(line.empty() ? CharStyle{} : line.items[0].style);
        WriteText(" ");
    }
    if (join == LineJoin::kFirst || join == LineJoin::kLineBreak) {
        penTw_ = cellStartTw_ = join == LineJoin::kFirst ? line.style->indentTw : 0;
        OpenCell(line, 0, 0);
    }
    for (size_t index = 0; index < line.itemCount; ++index) {
        const LineItem &item = line.items[index];
        switch (item.kind) {
        case ItemKind::kText: {
            std::string_view text = line.TextOf(item);
            if (wholeOpen_ && split_.found && split_.item == index) {
                // The figure's whole part ends its cell at the stop; the point starts the next.
                if (split_.offset > 0) {
                    OpenSpan(item.style);
                    WriteText(text.substr(0, split_.offset));
                    penTw_ += static_cast<int64_t>(CodePoints(text.substr(0, split_.offset))) * kColumnTw;
                }
                CloseWhole(line, index, split_.offset);
                text.remove_prefix(split_.offset);
            }
            if (text.empty())
                break;
            OpenSpan(item.style);
            WriteText(text);
            penTw_ += static_cast<int64_t>(CodePoints(text)) * kColumnTw;
            break;
        }
        case ItemKind::kTab: {
            if (wholeOpen_)
                CloseWhole(line, index, 0);
            CloseSpan();
            const TabStop *stop = cellOpen_ ? cellStop_ : NextStopOf(line.style->tabStops, penTw_);
            const int64_t stopTw = stop != nullptr ? stop->positionTw : penTw_ + kColumnTw;
            if (cellOpen_ && decimalCell_) {
                xml.End(); // the text before the tab
            } else if (cellOpen_) {
                xml.End(); // the cell
                if (figureOpen_ && (stop == nullptr || !stop->IsDecimal())) {
                    xml.End(); // the figure is whole
                    figureOpen_ = false;
                }
            }
            xml.Start("span");
            xml.Attribute("class", "tab");
            xml.Text("\t");
            xml.End();
            spaceWouldFold_ = true;
            if (cellOpen_ && decimalCell_) {
                xml.Start("span");
                xml.Attribute("class", "whole");
                split_ = FindDecimal(line, index + 1, stop->DecimalChar());
                // In the document's columns too the figure never reaches back over the text before it.
                const int64_t minimum = penTw_ + (penTw_ > cellStartTw_ ? kColumnTw : 0);
                penTw_ = std::max(stopTw - split_.columns * kColumnTw, minimum);
                cellOpen_ = false;
                wholeOpen_ = true;
                break;
            }
            cellOpen_ = false;
            penTw_ = cellStartTw_ = stopTw;
            OpenCell(line, index + 1, 0);
            break;
        }
        case ItemKind::kField:
            // A book has no pages to number: the fields as the text outputs show them.
            OpenSpan(item.style);
            WriteText(FieldPlaceholder(item.code));
            penTw_ += static_cast<int64_t>(CodePoints(FieldPlaceholder(item.code))) * kColumnTw;
            break;
        case ItemKind::kMark:
            break;
        }
    }
    if (wholeOpen_)
        CloseWhole(line, line.itemCount, 0);
    if (figureOpen_) {
        CloseSpan();
        xml.End();
        figureOpen_ = false;
    }
}

// A cell for the text from `item` (its byte `offset`) on, when a tab
// follows it in the line: it reaches from where it starts to the stop that
// tab goes to, which is a decimal one's whole cell.
void EpubWriter::OpenCell(const Line &line, size_t item, size_t offset) {
    int64_t columns = 0;
    size_t at = item;
    for (; at < line.itemCount && line.items[at].kind != ItemKind::kTab; ++at) {
        const LineItem &piece = line.items[at];
        if (piece.kind == ItemKind::kText)
            columns += static_cast<int64_t>(CodePoints(line.TextOf(piece).substr(at == item ? offset : 0)));
        else if (piece.kind == ItemKind::kField)
            columns += static_cast<int64_t>(CodePoints(FieldPlaceholder(piece.code)));
    }
    if (at == line.itemCount)
        return;
    const int64_t afterTw = penTw_ + columns * kColumnTw;
    const TabStop *stop = NextStopOf(line.style->tabStops, afterTw);
    const int64_t stopTw = stop != nullptr ? stop->positionTw : afterTw + kColumnTw;
    decimalCell_ = stop != nullptr && stop->IsDecimal();
    cellStop_ = stop;
    CloseSpan();
    XmlWriter &xml = *chapter_;
    if (decimalCell_ && !figureOpen_) {
        // A figure is never broken at its point where the line wraps.
        xml.Start("span");
        xml.Attribute("class", "figure");
        figureOpen_ = true;
    }
    xml.Start("span");
    xml.Attribute("class", decimalCell_ ? "cell decimal" : "cell");
    xml.Attribute("style", "min-width: " + Inches(stopTw - cellStartTw_));
    if (decimalCell_)
        xml.Start("span");
    cellOpen_ = true;
    spaceWouldFold_ = true;
}

// The end of a figure's whole part, and of its decimal cell.
void EpubWriter::CloseWhole(const Line &line, size_t item, size_t offset) {
    CloseSpan();
    chapter_->End(); // the whole part
    chapter_->End(); // the cell
    wholeOpen_ = false;
    cellStartTw_ = penTw_;
    OpenCell(line, item, offset);
}

void EpubWriter::BeginBlock(BlockKind kind, const Line &first) {
    if (kind == BlockKind::kHeader || kind == BlockKind::kFooter || kind == BlockKind::kTextBlock) {
        // Set apart from the text: a book has no pages to repeat them on.
        if (!chapter_)
            OpenChapter();
        chapter_->Start("div");
        chapter_->Attribute("class", kind == BlockKind::kTextBlock ? "text-block"
                                     : kind == BlockKind::kHeader  ? "running header"
                                                                   : "running footer");
    }
    BeginParagraph(first);
}

void EpubWriter::EndBlock(BlockKind kind) {
    if (kind != BlockKind::kHeader && kind != BlockKind::kFooter && kind != BlockKind::kTextBlock) {
        EndParagraph();
        return;
    }
    CloseSpan();
    chapter_->End(); // p
    chapter_->End(); // div
    if (ChapterBytes() >= kChapterBytes)
        CloseChapter();
}

void EpubWriter::EndParagraph() {
    CloseSpan();
    chapter_->End(); // p
    if (ChapterBytes() >= kChapterBytes)
        CloseChapter();
}

// An empty paragraph, which a book keeps at its height by a no-break space;
// made once for each style, since documents have many.
void EpubWriter::BlankLine(const Line &line) {
    if (!chapter_)
        OpenChapter();
    chapter_->Raw(blankParagraphs_.Of(*line.style, [this](const ParagraphStyle &style) {
        const std::string &name = ParagraphClass(style);
        return XmlFragment([&name](XmlWriter &xml) {
            xml.Start("p");
            xml.Attribute("class", name);
            xml.Text(kNoBreakSpace);
            xml.End();
        });
    }));
    if (ChapterBytes() >= kChapterBytes)
        CloseChapter();
}

void EpubWriter::WriteContainer(XmlWriter &xml) {
    xml.Start("container");
    xml.Attribute("version", "1.0");
    xml.Attribute("xmlns", "urn:oasis:names:tc:opendocument:xmlns:container");
    xml.Start("rootfiles");
    xml.Start("rootfile");
    xml.Attribute("full-path", "OEBPS/content.opf");
    xml.Attribute("media-type", "application/oebps-package+xml");
    xml.End();
    xml.End();
    xml.End();
}

void EpubWriter::WritePackage(XmlWriter &xml) {
    const auto element = [&xml](const char *name, std::string_view text) {
        xml.Start(name);
        xml.Text(text);
        xml.End();
    };
    const auto item = [&xml](const std::string &id, const std::string &href, const char *type,
                             const char *properties) {
        xml.Start("item");
        xml.Attribute("id", id);
        xml.Attribute("href", href);
        xml.Attribute("media-type", type);
        if (properties != nullptr)
            xml.Attribute("properties", properties);
        xml.End();
    };
    xml.Start("package");
    xml.Attribute("xmlns", "http://www.idpf.org/2007/opf");
    xml.Attribute("version", "3.0");
    xml.Attribute("unique-identifier", "unique-identifier");
    xml.Start("metadata");
    xml.Attribute("xmlns:dc", "http://purl.org/dc/elements/1.1/");
    xml.Start("dc:identifier");
    xml.Attribute("id", "unique-identifier");
    xml.Text(chapterBytes_.Identifier());
    xml.End();
    element("dc:title", title_);
    element("dc:language", "en");
    xml.Start("meta");
    xml.Attribute("property", "dcterms:modified");
    xml.Text(kModified);
    xml.End();
    xml.Start("meta");
    xml.Attribute("name", "generator");
    xml.Attribute("content", std::string("swfilter/") + Version());
    xml.End();
    xml.End(); // metadata
    xml.Start("manifest");
    item("stylesheet.css", "styles/stylesheet.css", "text/css", nullptr);
    item("toc.ncx", "toc.ncx", "application/x-dtbncx+xml", nullptr);
    item("toc.xhtml", "toc.xhtml", "application/xhtml+xml", "nav");
    for (uint64_t number = 1; number <= chapters_; ++number)
        item("section" + std::to_string(number), ChapterPath(number), "application/xhtml+xml", nullptr);
    xml.End();
    xml.Start("spine");
    xml.Attribute("toc", "toc.ncx");
    for (uint64_t number = 1; number <= chapters_; ++number) {
        xml.Start("itemref");
        xml.Attribute("idref", "section" + std::to_string(number));
        xml.End();
    }
    xml.End();
    xml.End(); // package
}

void EpubWriter::WriteNavigation(XmlWriter &xml) {
    xml.Start("html");
    xml.Attribute("xmlns", kXhtmlNamespace);
    xml.Attribute("xmlns:epub", kOpsNamespace);
    xml.Start("head");
    xml.Start("title");
    xml.Text(title_);
    xml.End();
    xml.End();
    xml.Start("body");
    xml.Start("nav");
    xml.Attribute("epub:type", "toc");
    xml.Start("ol");
    for (uint64_t number = 1; number <= chapters_; ++number) {
        xml.Start("li");
        xml.Start("a");
        xml.Attribute("href", ChapterPath(number));
        xml.Text("Section " + std::to_string(number));
        xml.End();
        xml.End();
    }
    xml.End();
    xml.End();
    xml.End();
    xml.End();
}

// The table of contents of EPUB 2, for readers that know no other.
void EpubWriter::WriteNcx(XmlWriter &xml) {
    xml.Start("ncx");
    xml.Attribute("xmlns", "http://www.daisy.org/z3986/2005/ncx/");
    xml.Attribute("version", "2005-1");
    xml.Start("head");
    xml.Start("meta");
    xml.Attribute("name", "dtb:uid");
    xml.Attribute("content", chapterBytes_.Identifier());
    xml.End();
    xml.End();
    xml.Start("docTitle");
    xml.Start("text");
    xml.Text(title_);
    xml.End();
    xml.End();
    xml.Start("navMap");
    for (uint64_t number = 1; number <= chapters_; ++number) {
        xml.Start("navPoint");
        xml.Attribute("id", "section" + std::to_string(number));
        xml.Attribute("playOrder", static_cast<int64_t>(number));
        xml.Start("navLabel");
        xml.Start("text");
        xml.Text("Section " + std::to_string(number));
        xml.End();
        xml.End();
        xml.Start("content");
        xml.Attribute("src", ChapterPath(number));
        xml.End();
        xml.End();
    }
    xml.End();
    xml.End();
}

void EpubWriter::End() {
    if (chapters_ == 0)
        OpenChapter(); // a book of no paragraphs still has its one chapter
    if (chapter_)
        CloseChapter();
    zip_.Begin("OEBPS/styles/stylesheet.css");
    styleSheet_.CopyTo(zip_);
    zip_.End();
    Part("OEBPS/toc.xhtml", [this](XmlWriter &xml) { WriteNavigation(xml); });
    Part("OEBPS/toc.ncx", [this](XmlWriter &xml) { WriteNcx(xml); });
    Part("OEBPS/content.opf", [this](XmlWriter &xml) { WritePackage(xml); });
    zip_.Finish();
}

} // namespace

const SinkFactory kEpubSink = &AlignedParagraphsSink<EpubWriter>;

} // namespace swhost

#else
namespace swhost {
const SinkFactory kEpubSink = nullptr; // no libxml2 or minizip in this build
} // namespace swhost
#endif
