// The odt output: an OpenDocument text package (docs/format-odt.md).
// content.xml is written into the zip package as the paragraphs come; its
// paragraphs and spans name common styles, each defined when first met into
// a part kept for styles.xml, which follows content.xml with the faces used
// and the page. So content.xml needs nothing that is known only at the end.
#include "writer_factories.h"

#ifdef SWHOST_HAVE_ODT
#include "swhost/paragraphs.h"
#include "swhost/version.h"

#include "kept_part.h"
#include "word_processor.h"
#include "xml_writer.h"
#include "zip_writer.h"

#include <optional>
#include <string>

namespace swhost {

namespace {

constexpr const char *kMimeType = "application/vnd.oasis.opendocument.text";
constexpr const char *kVersion = "1.2";

const struct {
    const char *prefix, *uri;
} kNamespaces[] = {
    {"office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
    {"style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
    {"text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
    {"fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
    {"svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"},
    {"meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"},
    {"dc", "http://purl.org/dc/elements/1.1/"},
};

// The root element of a part, with the namespaces ODF's parts use.
void StartRoot(XmlWriter &xml, const char *name) {
    xml.Start(name);
    for (const auto &space : kNamespaces)
        xml.Attribute(("xmlns:" + std::string(space.prefix)).c_str(), space.uri);
    xml.Attribute("office:version", kVersion);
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

class OdtWriter final : public ParagraphWriter {
public:
    OdtWriter(std::ostream &out, const OutputOptions &options)
        : zip_(out, options.compression), definitions_(styles_), title_(options.title),
          page_(PageLayoutFor(options)), faces_(options) {}

    void Head(const DocumentHead &head) override;
    void BeginParagraph(const Line &first) override;
    void ParagraphLine(const Line &line, LineJoin join) override;
    void EndParagraph() override;
    void BlankLine(const Line &line) override;
    void BeginBlock(BlockKind kind, const Line &first) override;
    void EndBlock(BlockKind kind) override;
    void End() override;

private:
    // The running header and footer of a definition: a page style of its
    // own, whose name the first paragraph after it takes.
    struct PageStyle {
        std::string name;
        std::string header, footer; // their paragraphs, as XML
    };
    const std::string &ParagraphStyleName(const ParagraphStyle &style) {
        return paragraphStyles_.Of(style, [this](const ParagraphStyle &key) { return DefineParagraphStyle(key); });
    }
    const std::string &TextStyleName(const CharStyle &style) {
        return textStyles_.Of(style, [this](const CharStyle &key) { return DefineTextStyle(key); });
    }
    std::string DefineParagraphStyle(const ParagraphStyle &style, const std::string &pageStyle = {});
    std::string DefineTextStyle(const CharStyle &style);
    void OpenSpan(const CharStyle &style);
    void CloseSpan();
    void WriteText(std::string_view text);
    void WriteSpaces(size_t count);
    void WriteStyles(XmlWriter &xml);
    void WriteMeta(XmlWriter &xml);
    void WriteManifest(XmlWriter &xml);
    template <class Body>
    void Part(const char *name, Body &&body) {
        zip_.Begin(name);
        WriteXml(zip_, false, body);
        zip_.End();
    }

    ZipWriter zip_;
    std::optional<XmlWriter> content_; // content.xml, written as the paragraphs come
    XmlWriter *xml_ = nullptr;         // content.xml, or the running text being made
    // The page styles of the definitions, the running text being made and
    // the page style the next paragraph of the body starts.
    std::vector<PageStyle> pageStyles_;
    struct StringSink final : ByteSink {
        std::string bytes;
        void Write(const char *data, size_t size) override { bytes.append(data, size); }
    } runningBytes_;
    std::optional<XmlWriter> running_;
    bool anyBody_ = false;       // a paragraph of the body has been written
    bool lastWasHeader_ = false; // the block before was a definition's header
    std::string pendingPageStyle_;
    TabPen pen_;
    KeptPart styles_;                  // the definitions of the common styles, for styles.xml
    XmlWriter definitions_;            // writing into styles_
    std::string title_;
    PageLayout page_;
    FontFaces faces_;
    // The names of the styles met, P1, P2 ... and T1, T2 ...
    ParagraphStyleMemory<std::string> paragraphStyles_;
    CharStyleMemory<std::string> textStyles_;
    uint64_t paragraphStyleCount_ = 0, textStyleCount_ = 0;
    ParagraphStyleMemory<std::string> blankParagraphs_; // as XML
    bool spanOpen_ = false;
    CharStyle spanStyle_;
    // The paragraph's text so far ends where XML would drop a space that
    // follows: at its start, after a space, a tab or a line break.
    bool spaceWouldFold_ = true;
};

void OdtWriter::Head(const DocumentHead &head) {
    faces_.Head(head.fonts);
    zip_.AddStored("mimetype", kMimeType);
    zip_.Begin("content.xml", true);
    content_.emplace(zip_);
    xml_ = &*content_;
    XmlWriter &xml = *xml_;
    xml.Declaration();
    StartRoot(xml, "office:document-content");
    xml.Start("office:body");
    xml.Start("office:text");
}

// A paragraph style: the document's paragraph settings, no space around it;
// with `pageStyle`, the first paragraph on pages of that style.
std::string OdtWriter::DefineParagraphStyle(const ParagraphStyle &style, const std::string &pageStyle) {
    const std::string name = "P" + std::to_string(++paragraphStyleCount_);
    XmlWriter &xml = definitions_;
    xml.Start("style:style");
    xml.Attribute("style:name", name);
    xml.Attribute("style:family", "paragraph");
    xml.Attribute("style:parent-style-name", "Standard");
    if (!pageStyle.empty())
        xml.Attribute("style:master-page-name", pageStyle);
    xml.Start("style:paragraph-properties");
    xml.Attribute("fo:text-align", TextAlign(style.alignment));
    xml.Attribute("style:justify-single-word", "false");
    xml.Attribute("fo:margin-top", Inches(0));
    xml.Attribute("fo:margin-bottom", Inches(0));
    // A negative first-line indent hangs the other lines from a left
    // indent as deep, so that the first line starts at the margin; the
    // stops count from that indent.
    if (style.indentTw < 0)
        xml.Attribute("fo:margin-left", Inches(-static_cast<int64_t>(style.indentTw)));
    xml.Attribute("fo:text-indent", Inches(style.indentTw));
    xml.Attribute("fo:line-height", Percent(LineSpacingOf(style), kSingleSpacingTw));
    if (!style.tabStops.empty()) {
        xml.Start("style:tab-stops");
        for (const TabStop &stop : style.tabStops) {
            xml.Start("style:tab-stop");
            xml.Attribute("style:position", Inches(stop.positionTw));
            if (stop.IsDecimal()) {
                xml.Attribute("style:type", "char");
                xml.Attribute("style:char", std::string(1, stop.DecimalChar()));
            } else {
                xml.Attribute("style:type", "left");
            }
            xml.End();
        }
        xml.End();
    }
    xml.End(); // style:paragraph-properties
    xml.End();
    return name;
}

// A text style: face, size and attributes, the same for every script.
std::string OdtWriter::DefineTextStyle(const CharStyle &style) {
    const std::string name = "T" + std::to_string(++textStyleCount_);
    const Face &face = faces_.Use(style.font);
    const std::string size = Points(HalfPointsOf(style));
    XmlWriter &xml = definitions_;
    const std::string printerStyle = faces_.StyleOf(style.font);
    xml.Start("style:style");
    xml.Attribute("style:name", name);
    xml.Attribute("style:family", "text");
    if (!printerStyle.empty())
        xml.Attribute("style:parent-style-name", printerStyle); // the printer font's own
    xml.Start("style:text-properties");
    for (const char *attribute : {"style:font-name", "style:font-name-asian", "style:font-name-complex"})
        xml.Attribute(attribute, face.name);
    for (const char *attribute : {"fo:font-size", "style:font-size-asian", "style:font-size-complex"})
        xml.Attribute(attribute, size);
    if (style.Has(SW_ATTR_BOLD))
        for (const char *attribute : {"fo:font-weight", "style:font-weight-asian", "style:font-weight-complex"})
            xml.Attribute(attribute, "bold");
    if (style.Has(SW_ATTR_ITALIC))
        for (const char *attribute : {"fo:font-style", "style:font-style-asian", "style:font-style-complex"})
            xml.Attribute(attribute, "italic");
    if (style.Has(SW_ATTR_UNDERLINE)) {
        xml.Attribute("style:text-underline-type", "single");
        xml.Attribute("style:text-underline-style", "solid");
    }
    if (style.Has(SW_ATTR_SUPERSCRIPT))
        xml.Attribute("style:text-position", "super 58%");
    else if (style.Has(SW_ATTR_SUBSCRIPT))
        xml.Attribute("style:text-position", "sub 58%");
    xml.End(); // style:text-properties
    xml.End();
    return name;
}

void OdtWriter::BeginParagraph(const Line &first) {
    XmlWriter &xml = *xml_;
    xml.Start("text:p");
    if (xml_ == &*content_) {
        anyBody_ = true;
        lastWasHeader_ = false;
    }
    if (xml_ == &*content_ && !pendingPageStyle_.empty()) {
        // Not kept among the styles met: it starts the pages of a definition.
        xml.Attribute("text:style-name", DefineParagraphStyle(*first.style, pendingPageStyle_));
        pendingPageStyle_.clear();
    } else {
        xml.Attribute("text:style-name", ParagraphStyleName(*first.style));
    }
    spaceWouldFold_ = true;
}

void OdtWriter::OpenSpan(const CharStyle &style) {
    if (spanOpen_ && spanStyle_ == style)
        return;
    CloseSpan();
    xml_->Start("text:span");
    xml_->Attribute("text:style-name", TextStyleName(style));
    spanOpen_ = true;
    spanStyle_ = style;
}

void OdtWriter::CloseSpan() {
    if (spanOpen_)
        xml_->End();
    spanOpen_ = false;
}

// Spaces that XML would fold away (one after another, or where the text
// starts) are written as spaces of their own (text:s), which are kept.
void OdtWriter::WriteSpaces(size_t count) {
    XmlWriter &xml = *xml_;
    if (!spaceWouldFold_) {
        xml.Text(" ");
        --count;
    }
    if (count > 0) {
        xml.Start("text:s");
        if (count > 1)
            xml.Attribute("text:c", static_cast<int64_t>(count));
        xml.End();
    }
    spaceWouldFold_ = true;
}

void OdtWriter::WriteText(std::string_view text) {
    XmlWriter &xml = *xml_;
    while (!text.empty()) {
        const size_t spaces = text.find_first_not_of(' ');
        if (spaces != 0) {
            WriteSpaces(spaces == std::string_view::npos ? text.size() : spaces);
            if (spaces == std::string_view::npos)
                return;
            text.remove_prefix(spaces);
        }
        // The text up to a run of spaces, or to its end, with its single spaces.
        const size_t run = text.find("  ");
        const size_t end = run == std::string_view::npos ? text.size() : run;
        xml.Text(text.substr(0, end));
        spaceWouldFold_ = text[end - 1] == ' ';
        text.remove_prefix(end);
    }
}

void OdtWriter::ParagraphLine(const Line &line, LineJoin join) {
    if (StartsHangingItem(line, join)) {
        EndParagraph();
        BeginParagraph(line);
        join = LineJoin::kFirst;
    }
    pen_.StartLine(line, join);
    XmlWriter &xml = *xml_;
    if (join == LineJoin::kLineBreak) {
        xml.Empty("text:line-break");
        spaceWouldFold_ = true;
    } else if (join == LineJoin::kSpace) {
        // In the span open at the line's end, so that the space has its neighbours' style.
        if (!spanOpen_)
            OpenSpan(line.empty() ? CharStyle{} : line.items[0].style);
        WriteText(" ");
    }
    for (size_t index = 0; index < line.itemCount; ++index) {
        const LineItem &item = line.items[index];
        switch (item.kind) {
        case ItemKind::kText: {
            const std::string_view text = line.TextOf(item);
            if (text.empty())
                break;
            OpenSpan(item.style);
            WriteText(text);
            pen_.Text(text);
            break;
        }
        case ItemKind::kTab:
            OpenSpan(item.style);
            if (pen_.Tab(line, index))
                WriteText(" ");
            xml.Empty("text:tab");
            spaceWouldFold_ = true;
            break;
        case ItemKind::kField:
            OpenSpan(item.style);
            if (item.code == SW_SPECIAL_PAGE_NUMBER) {
                xml.Start("text:page-number");
                xml.Attribute("style:num-format", "1");
                xml.Attribute("text:select-page", "current");
                xml.End();
            } else {
                xml.Empty(item.code == SW_SPECIAL_DATE ? "text:date" : "text:time");
            }
            pen_.Field(item.code);
            spaceWouldFold_ = false;
            break;
        case ItemKind::kMark:
            break;
        }
    }
}

void OdtWriter::EndParagraph() {
    CloseSpan();
    xml_->End(); // text:p
}

// An empty paragraph, made once for each style: documents have many.
void OdtWriter::BlankLine(const Line &line) {
    xml_->Raw(blankParagraphs_.Of(*line.style, [this](const ParagraphStyle &style) {
        const std::string &name = ParagraphStyleName(style);
        return XmlFragment([&name](XmlWriter &xml) {
            xml.Start("text:p");
            xml.Attribute("text:style-name", name);
            xml.End();
        });
    }));
}

void OdtWriter::BeginBlock(BlockKind kind, const Line &first) {
    if (kind != BlockKind::kHeader && kind != BlockKind::kFooter) {
        BeginParagraph(first);
        return;
    }
    // A definition's header, or a footer that follows no header of its
    // own, makes a page style; met after text, the paragraph after it
    // starts its pages. The one at the start is the default page's.
    const bool footer = kind == BlockKind::kFooter;
    if (!(footer && lastWasHeader_)) {
        pageStyles_.push_back({anyBody_ || !pageStyles_.empty() ? "Running" + std::to_string(pageStyles_.size() + 1)
                                                                 : "Standard",
                               {},
                               {}});
        if (pageStyles_.back().name != "Standard")
            pendingPageStyle_ = pageStyles_.back().name;
    }
    runningBytes_.bytes.clear();
    running_.emplace(runningBytes_);
    xml_ = &*running_;
    BeginParagraph(first);
}

void OdtWriter::EndBlock(BlockKind kind) {
    EndParagraph();
    if (kind != BlockKind::kHeader && kind != BlockKind::kFooter)
        return;
    running_->Flush();
    running_.reset();
    (kind == BlockKind::kFooter ? pageStyles_.back().footer : pageStyles_.back().header) =
        std::move(runningBytes_.bytes);
    xml_ = &*content_;
    lastWasHeader_ = kind == BlockKind::kHeader;
}

void OdtWriter::WriteStyles(XmlWriter &xml) {
    StartRoot(xml, "office:document-styles");
    // The faces used, each with the pitch and family a word processor that
    // lacks it chooses another by.
    xml.Start("office:font-face-decls");
    const Face &body = faces_.UseDefault();
    const std::vector<FontFaces::PrinterFont> printerFonts = faces_.UsedPrinterFonts();
    for (const FontFaces::PrinterFont &font : printerFonts)
        faces_.Use(font.number);
    for (const Face &face : faces_.Used()) {
        xml.Start("style:font-face");
        xml.Attribute("style:name", face.name);
        xml.Attribute("svg:font-family", "'" + std::string(face.name) + "'");
        xml.Attribute("style:font-family-generic", face.GenericName());
        xml.Attribute("style:font-pitch", face.fixedPitch() ? "fixed" : "variable");
        xml.End();
    }
    xml.End();
    xml.Start("office:styles");
    xml.Start("style:default-style");
    xml.Attribute("style:family", "paragraph");
    xml.Start("style:paragraph-properties");
    xml.Attribute("style:tab-stop-distance", Inches(720));
    xml.Attribute("style:writing-mode", "page");
    xml.End();
    // Text in no style of its own is in the document's first font.
    xml.Start("style:text-properties");
    for (const char *attribute : {"style:font-name", "style:font-name-asian", "style:font-name-complex"})
        xml.Attribute(attribute, body.name);
    for (const char *attribute : {"fo:font-size", "style:font-size-asian", "style:font-size-complex"})
        xml.Attribute(attribute, Points(kDefaultHalfPoints));
    xml.End();
    xml.End();
    xml.Start("style:style");
    xml.Attribute("style:name", "Standard");
    xml.Attribute("style:family", "paragraph");
    xml.Attribute("style:class", "text");
    xml.End();
    // A character style for each printer font, named after it, with its
    // face and the weight and slant its name gives.
    for (const FontFaces::PrinterFont &font : printerFonts) {
        const ResolvedFont &resolved = faces_.Resolved(font.number);
        xml.Start("style:style");
        xml.Attribute("style:name", faces_.StyleOf(font.number));
        xml.Attribute("style:display-name", font.name);
        xml.Attribute("style:family", "text");
        xml.Start("style:text-properties");
        for (const char *attribute : {"style:font-name", "style:font-name-asian", "style:font-name-complex"})
            xml.Attribute(attribute, faces_.Use(font.number).name);
        if (resolved.bold)
            for (const char *attribute : {"fo:font-weight", "style:font-weight-asian", "style:font-weight-complex"})
                xml.Attribute(attribute, "bold");
        if (resolved.italic)
            for (const char *attribute : {"fo:font-style", "style:font-style-asian", "style:font-style-complex"})
                xml.Attribute(attribute, "italic");
        xml.End();
        xml.End();
    }
    definitions_.Flush();
    struct ToXml final : ByteSink {
        XmlWriter &xml;
        explicit ToXml(XmlWriter &to) : xml(to) {}
        void Write(const char *data, size_t size) override { xml.Raw(std::string_view(data, size)); }
    } raw(xml);
    styles_.CopyTo(raw);
    xml.End(); // office:styles
    xml.Start("office:automatic-styles");
    xml.Start("style:page-layout");
    xml.Attribute("style:name", "Page");
    xml.Start("style:page-layout-properties");
    xml.Attribute("fo:page-width", Inches(page_.widthTw));
    xml.Attribute("fo:page-height", Inches(page_.heightTw));
    xml.Attribute("fo:margin-top", Inches(page_.marginTopTw));
    xml.Attribute("fo:margin-bottom", Inches(page_.marginBottomTw));
    xml.Attribute("fo:margin-left", Inches(page_.marginLeftTw));
    xml.Attribute("fo:margin-right", Inches(page_.marginRightTw));
    xml.Attribute("style:print-orientation", "portrait");
    xml.Attribute("style:writing-mode", "lr-tb");
    xml.End();
    // Running texts stand in the page's margins, a line apart from the text.
    for (const char *part : {"style:header-style", "style:footer-style"}) {
        xml.Start(part);
        xml.Start("style:header-footer-properties");
        xml.Attribute("fo:min-height", Inches(0));
        xml.Attribute(std::string(part) == "style:header-style" ? "fo:margin-bottom" : "fo:margin-top", Inches(144));
        xml.End();
        xml.End();
    }
    xml.End();
    xml.End(); // office:automatic-styles
    // The default page, and one for each running header and footer met
    // after it, each holding its running texts.
    xml.Start("office:master-styles");
    if (pageStyles_.empty() || pageStyles_.front().name != "Standard")
        pageStyles_.insert(pageStyles_.begin(), {"Standard", {}, {}});
    for (const PageStyle &pageStyle : pageStyles_) {
        xml.Start("style:master-page");
        xml.Attribute("style:name", pageStyle.name);
        xml.Attribute("style:page-layout-name", "Page");
        for (const bool footer : {false, true}) {
            const std::string &text = footer ? pageStyle.footer : pageStyle.header;
            if (text.empty())
                continue;
            xml.Start(footer ? "style:footer" : "style:header");
            xml.Raw(text);
            xml.End();
        }
        xml.End();
    }
    xml.End();
    xml.End();
}

// The generator, and a title only when one is asked for.
void OdtWriter::WriteMeta(XmlWriter &xml) {
    StartRoot(xml, "office:document-meta");
    xml.Start("office:meta");
    xml.Start("meta:generator");
    xml.Text(std::string("swfilter/") + Version());
    xml.End();
    if (!title_.empty()) {
        xml.Start("dc:title");
        xml.Text(NameAsText(title_));
        xml.End();
    }
    xml.End();
    xml.End();
}

void OdtWriter::WriteManifest(XmlWriter &xml) {
    xml.Start("manifest:manifest");
    xml.Attribute("xmlns:manifest", "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");
    xml.Attribute("manifest:version", kVersion);
    const auto entry = [&xml](const char *path, const char *type) {
        xml.Start("manifest:file-entry");
        xml.Attribute("manifest:full-path", path);
        if (std::string(path) == "/")
            xml.Attribute("manifest:version", kVersion);
        xml.Attribute("manifest:media-type", type);
        xml.End();
    };
    entry("/", kMimeType);
    for (const char *part : {"content.xml", "styles.xml", "meta.xml"})
        entry(part, "text/xml");
    xml.End();
}

void OdtWriter::End() {
    content_->Finish();
    content_.reset();
    zip_.End();
    Part("styles.xml", [this](XmlWriter &xml) { WriteStyles(xml); });
    Part("meta.xml", [this](XmlWriter &xml) { WriteMeta(xml); });
    Part("META-INF/manifest.xml", [this](XmlWriter &xml) { WriteManifest(xml); });
    zip_.Finish();
}

} // namespace

const SinkFactory kOdtSink = &AlignedParagraphsSink<OdtWriter>;

} // namespace swhost

#else
namespace swhost {
const SinkFactory kOdtSink = nullptr; // no libxml2 or minizip in this build
} // namespace swhost
#endif
