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
// Without --title the book still needs a title, and readers show an author.
constexpr const char *kNoTitle = "Unknown Title";
constexpr const char *kNoAuthor = "Unknown Author";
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
        : zip_(out, options.compression), chapterBytes_(zip_),
          title_(options.title.empty() ? kNoTitle : NameAsText(options.title)) {}

    void Head(const DocumentHead &head) override;
    void BeginParagraph(const Line &first) override;
    void ParagraphLine(const Line &line, LineJoin join) override;
    void EndParagraph() override;
    void BlankLine(const Line &line) override;
    void End() override;

private:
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
    std::string title_;
    FontFaces faces_;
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
// no space around it.
std::string EpubWriter::DefineParagraphClass(const ParagraphStyle &style) {
    const std::string name = "para" + std::to_string(++paragraphClassCount_);
    std::string rule = "." + name + " { margin: 0; text-align: " + TextAlign(style.alignment) +
                       "; text-indent: " + Inches(style.indentTw) + ";";
    // Single spacing is the reader's own line height.
    if (LineSpacingOf(style) != kSingleSpacingTw)
        rule += " line-height: " + Percent(LineSpacingOf(style), kSingleSpacingTw) + ";";
    styleSheet_.Write(rule + " }\n");
    return name;
}

// A span's class: face, size and attributes; super- and subscripts are
// smaller and raised or lowered.
std::string EpubWriter::DefineSpanClass(const CharStyle &style) {
    const std::string name = "span" + std::to_string(++spanClassCount_);
    std::string rule = "." + name + " { font-family: " + CssString(faces_.Use(style.font).name) + ";";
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
    XmlWriter &xml = *chapter_;
    if (join == LineJoin::kLineBreak) {
        xml.Empty("br");
        spaceWouldFold_ = true;
    } else if (join == LineJoin::kSpace) {
        if (!spanOpen_)
            OpenSpan(line.empty() ? CharStyle{} : line.items[0].style);
        WriteText(" ");
    }
    for (const LineItem &item : line) {
        switch (item.kind) {
        case ItemKind::kText: {
            const std::string_view text = line.TextOf(item);
            if (text.empty())
                break;
            OpenSpan(item.style);
            WriteText(text);
            break;
        }
        case ItemKind::kTab:
            OpenSpan(item.style);
            for (int column = 1; column < 16; ++column)
                xml.Text(kNoBreakSpace);
            xml.Text(" ");
            spaceWouldFold_ = true;
            break;
        case ItemKind::kField:
            // A book has no pages to number: the fields as the text outputs show them.
            OpenSpan(item.style);
            WriteText(FieldPlaceholder(item.code));
            break;
        case ItemKind::kMark:
            break;
        }
    }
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
    element("dc:creator", kNoAuthor);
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

std::unique_ptr<Sink> MakeEpubSink(std::ostream &out, const OutputOptions &options) {
    return Assembled(options, std::make_unique<GroupedWriter<EpubWriter>>(ParagraphRule{options.keepLines, true}, out,
                                                                         options));
}

} // namespace

const SinkFactory kEpubSink = &MakeEpubSink;

} // namespace swhost

#else
namespace swhost {
const SinkFactory kEpubSink = nullptr; // no libxml2 or minizip in this build
} // namespace swhost
#endif
