// The docx output: an Office Open XML (WordprocessingML) document
// (docs/format-docx.md). The document part is written into the zip package
// as its paragraphs come; the parts that hold what is known only at the end
// (the faces used, the relationships and content types of every part)
// follow it.
#include "writer_factories.h"

#ifdef SWHOST_HAVE_DOCX
#include "swhost/paragraphs.h"

#include "word_processor.h"
#include "xml_writer.h"
#include "zip_writer.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace swhost {

namespace {

constexpr const char *kMainNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char *kRelationshipsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char *kRelationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const char *kPartTypes = "application/vnd.openxmlformats-officedocument.wordprocessingml.";

const char *Justification(int32_t alignment) {
    switch (alignment) {
    case SW_ALIGN_RIGHT:
        return "right";
    case SW_ALIGN_CENTRE:
        return "center";
    case SW_ALIGN_JUSTIFY:
        return "both";
    default:
        return "left";
    }
}

// The field instructions of the three fields.
const char *FieldInstruction(int32_t code) {
    switch (code) {
    case SW_SPECIAL_PAGE_NUMBER:
        return " PAGE ";
    case SW_SPECIAL_DATE:
        return " DATE ";
    default:
        return " TIME ";
    }
}

// The three faces of a run's text (ASCII, the rest of Latin, complex scripts), all one face.
void RunFonts(XmlWriter &xml, const Face &face) {
    xml.Start("w:rFonts");
    xml.Attribute("w:ascii", face.name);
    xml.Attribute("w:hAnsi", face.name);
    xml.Attribute("w:cs", face.name);
    xml.End();
}

// No space around paragraphs, the document's own line spacing.
void Spacing(XmlWriter &xml, int32_t lineSpacingTw) {
    xml.Start("w:spacing");
    xml.Attribute("w:before", "0");
    xml.Attribute("w:after", "0");
    xml.Attribute("w:line", lineSpacingTw);
    xml.Attribute("w:lineRule", "auto");
    xml.End();
}

// A paragraph's tab stops, spacing, first-line indent and alignment, those
// of the defaults (single spacing, no indent, left-aligned: styles.xml)
// left out; a paragraph of the defaults has none. A negative first-line
// indent hangs the other lines from a left indent as deep, so that the
// first line starts at the margin; the stops, which Word counts from the
// margin, move with the lines.
void ParagraphProperties(XmlWriter &xml, const ParagraphStyle &style) {
    const int32_t hangTw = style.indentTw < 0 ? -style.indentTw : 0;
    const int32_t spacingTw = LineSpacingOf(style);
    if (style.tabStops.empty() && spacingTw == kSingleSpacingTw && style.indentTw == 0 &&
        style.alignment == SW_ALIGN_LEFT)
        return;
    xml.Start("w:pPr");
    if (!style.tabStops.empty()) {
        xml.Start("w:tabs");
        for (const TabStop &stop : style.tabStops) {
            xml.Start("w:tab");
            xml.Attribute("w:val", stop.IsDecimal() ? "decimal" : "left");
            xml.Attribute("w:pos", int64_t{stop.positionTw} + hangTw);
            xml.End();
        }
        xml.End();
    }
    // Line spacing in 240ths of a line, the unit the document counts in.
    if (spacingTw != kSingleSpacingTw)
        Spacing(xml, spacingTw);
    if (style.indentTw != 0) {
        xml.Start("w:ind");
        if (style.indentTw > 0) {
            xml.Attribute("w:firstLine", style.indentTw);
        } else {
            xml.Attribute("w:left", hangTw);
            xml.Attribute("w:hanging", hangTw);
        }
        xml.End();
    }
    if (style.alignment != SW_ALIGN_LEFT) {
        xml.Start("w:jc");
        xml.Attribute("w:val", Justification(style.alignment));
        xml.End();
    }
    xml.End();
}

// A run's printer font (the character style named after it), face, size
// and attributes.
void RunPropertiesOf(XmlWriter &xml, const CharStyle &style, const Face &face, const std::string &printerStyle) {
    xml.Start("w:rPr");
    if (!printerStyle.empty()) {
        xml.Start("w:rStyle");
        xml.Attribute("w:val", printerStyle);
        xml.End();
    }
    RunFonts(xml, face);
    if (style.Has(SW_ATTR_BOLD))
        xml.Empty("w:b");
    if (style.Has(SW_ATTR_ITALIC))
        xml.Empty("w:i");
    xml.Start("w:sz");
    xml.Attribute("w:val", HalfPointsOf(style));
    xml.End();
    if (style.Has(SW_ATTR_UNDERLINE)) {
        xml.Start("w:u");
        xml.Attribute("w:val", "single");
        xml.End();
    }
    if (style.Has(SW_ATTR_SUPERSCRIPT) || style.Has(SW_ATTR_SUBSCRIPT)) {
        xml.Start("w:vertAlign");
        xml.Attribute("w:val", style.Has(SW_ATTR_SUPERSCRIPT) ? "superscript" : "subscript");
        xml.End();
    }
    xml.End();
}

// A part of the package: where it is, what it holds, and the type of the
// relationship that names it.
struct PackagePart {
    std::string path; // in the package: "word/styles.xml"
    std::string contentType;
    std::string relationship;
};

class DocxWriter final : public ParagraphWriter {
public:
    DocxWriter(std::ostream &out, const OutputOptions &options)
        : zip_(out, options.compression), title_(options.title), page_(PageLayoutFor(options)), faces_(options) {}

    void Head(const DocumentHead &head) override;
    void BeginParagraph(const Line &first) override;
    void ParagraphLine(const Line &line, LineJoin join) override;
    void EndParagraph() override;
    void BlankLine(const Line &line) override;
    void BeginBlock(BlockKind kind, const Line &first) override;
    void EndBlock(BlockKind kind) override;
    void End() override;

private:
    // A running header's or footer's part, kept until the end: documents
    // hold few, and each is small.
    struct RunningPart {
        bool footer;
        std::string xml;
    };
    // The parts of the section open now (an index of runningParts_, or none).
    struct Section {
        std::optional<size_t> header, footer;
    };
    void SectionProperties(XmlWriter &xml, Section &section);
    void RunProperties(const CharStyle &style);
    void OpenRun(const CharStyle &style);
    void CloseRun();
    void OpenText();
    void CloseText();
    void Field(const LineItem &item);
    void Styles(XmlWriter &xml);
    void FontTable(XmlWriter &xml);
    void ContentTypes(XmlWriter &xml);
    // A part that word/document.xml names, written now by `body`; its relationship's id.
    template <class Body>
    std::string DocumentPart(PackagePart part, Body &&body) {
        Part(part.path.c_str(), body);
        documentParts_.push_back(std::move(part));
        return "rId" + std::to_string(documentParts_.size());
    }
    template <class Body>
    void Part(const char *name, Body &&body) {
        zip_.Begin(name);
        WriteXml(zip_, true, body);
        zip_.End();
    }

    ZipWriter zip_;
    std::optional<XmlWriter> document_; // word/document.xml, written as the paragraphs come
    XmlWriter *xml_ = nullptr;          // the document, or the running part being made
    // The running headers and footers: the parts, the one being made, and
    // the sections they belong to. A definition met after text ends the
    // section before it.
    std::vector<RunningPart> runningParts_;
    struct StringSink final : ByteSink {
        std::string bytes;
        void Write(const char *data, size_t size) override { bytes.append(data, size); }
    } runningBytes_;
    std::optional<XmlWriter> running_;
    Section section_;
    bool anyHeader_ = false, anyFooter_ = false; // in a section so far
    bool bodyInSection_ = false; // the open section holds text of the body
    bool lastWasHeader_ = false; // the block before was the section's header
    TabPen pen_;
    // The parts the package names (word/document.xml, the properties) and
    // those word/document.xml names, as they are written: the relationships
    // and content types that list them come last.
    std::vector<PackagePart> packageParts_;
    std::vector<PackagePart> documentParts_;
    std::string title_;
    PageLayout page_;
    FontFaces faces_;
    // The properties of the paragraph and run styles met, as XML: made once,
    // written for every paragraph and run.
    ParagraphStyleMemory<std::string> paragraphProperties_;
    CharStyleMemory<std::string> runProperties_;
    ParagraphStyleMemory<std::string> blankParagraphs_;
    bool runOpen_ = false;
    bool textOpen_ = false; // a <w:t> of the open run takes text
    CharStyle runStyle_;
};

void DocxWriter::Head(const DocumentHead &head) {
    faces_.Head(head.fonts);
    packageParts_.push_back({"word/document.xml", std::string(kPartTypes) + "document.main+xml",
                             std::string(kRelationshipTypes) + "officeDocument"});
    zip_.Begin("word/document.xml", true);
    document_.emplace(zip_);
    xml_ = &*document_;
    XmlWriter &xml = *xml_;
    xml.Declaration(true);
    xml.Start("w:document");
    xml.Attribute("xmlns:w", kMainNamespace);
    xml.Attribute("xmlns:r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    xml.Start("w:body");
}

void DocxWriter::BeginParagraph(const Line &first) {
    if (xml_ == &*document_) {
        bodyInSection_ = true;
        lastWasHeader_ = false;
    }
    xml_->Start("w:p");
    xml_->Raw(paragraphProperties_.Of(*first.style, [](const ParagraphStyle &style) {
        return XmlFragment([&style](XmlWriter &xml) { ParagraphProperties(xml, style); });
    }));
}

void DocxWriter::RunProperties(const CharStyle &style) {
    xml_->Raw(runProperties_.Of(style, [this](const CharStyle &key) {
        const Face &face = faces_.Use(key.font);
        const std::string printerStyle = faces_.StyleOf(key.font);
        return XmlFragment([&](XmlWriter &xml) { RunPropertiesOf(xml, key, face, printerStyle); });
    }));
}

void DocxWriter::OpenRun(const CharStyle &style) {
    if (runOpen_ && runStyle_ == style)
        return;
    CloseRun();
    xml_->Start("w:r");
    RunProperties(style);
    runOpen_ = true;
    runStyle_ = style;
}

void DocxWriter::CloseRun() {
    CloseText();
    if (runOpen_)
        xml_->End();
    runOpen_ = false;
}

void DocxWriter::OpenText() {
    if (textOpen_)
        return;
    xml_->Start("w:t");
    xml_->Attribute("xml:space", "preserve");
    textOpen_ = true;
}

void DocxWriter::CloseText() {
    if (textOpen_)
        xml_->End();
    textOpen_ = false;
}

// The shown value until the word processor updates the field.
void DocxWriter::Field(const LineItem &item) {
    CloseRun();
    XmlWriter &xml = *xml_;
    xml.Start("w:fldSimple");
    xml.Attribute("w:instr", FieldInstruction(item.code));
    xml.Start("w:r");
    RunProperties(item.style);
    xml.Start("w:t");
    xml.Attribute("xml:space", "preserve");
    xml.Text(item.code == SW_SPECIAL_PAGE_NUMBER ? "1" : FieldPlaceholder(item.code));
    xml.End();
    xml.End();
    xml.End();
}

void DocxWriter::ParagraphLine(const Line &line, LineJoin join) {
    XmlWriter &xml = *xml_;
    if (StartsHangingItem(line, join)) {
        EndParagraph();
        BeginParagraph(line);
        join = LineJoin::kFirst;
    }
    pen_.StartLine(line, join);
    if (join == LineJoin::kLineBreak || join == LineJoin::kSpace) {
        // In the run open at the line's end, so that it has its neighbours' style.
        OpenRun(runOpen_ ? runStyle_ : line.empty() ? CharStyle{} : line.items[0].style);
        if (join == LineJoin::kLineBreak) {
            CloseText();
            xml.Empty("w:br");
        } else {
            OpenText();
            xml.Text(" ");
        }
    }
    for (size_t index = 0; index < line.itemCount; ++index) {
        const LineItem &item = line.items[index];
        switch (item.kind) {
        case ItemKind::kText:
            if (item.textEnd > item.textBegin) {
                OpenRun(item.style);
                OpenText();
                xml.Text(line.TextOf(item));
                pen_.Text(line.TextOf(item));
            }
            break;
        case ItemKind::kTab:
            OpenRun(item.style);
            if (pen_.Tab(line, index)) {
                OpenText();
                xml.Text(" ");
            }
            CloseText();
            xml.Empty("w:tab");
            break;
        case ItemKind::kField:
            Field(item);
            pen_.Field(item.code);
            break;
        case ItemKind::kMark:
            break;
        }
    }
}

void DocxWriter::EndParagraph() {
    CloseRun();
    xml_->End(); // w:p
}

// An empty paragraph, made once for each style: documents have many.
void DocxWriter::BeginBlock(BlockKind kind, const Line &first) {
    if (kind != BlockKind::kHeader && kind != BlockKind::kFooter) {
        BeginParagraph(first);
        return;
    }
    const bool footer = kind == BlockKind::kFooter;
    // A definition's header, or a footer that follows no header of its own,
    // starts a definition; met after text, it ends the section there.
    const bool sameDefinition = footer && lastWasHeader_;
    if (!sameDefinition && bodyInSection_) {
        XmlWriter &xml = *document_;
        xml.Start("w:p");
        xml.Start("w:pPr");
        xml.Start("w:sectPr");
        SectionProperties(xml, section_);
        xml.End();
        xml.End();
        xml.End();
    }
    if (!sameDefinition) {
        section_ = {};
        bodyInSection_ = false;
    }
    (footer ? section_.footer : section_.header) = runningParts_.size();
    runningParts_.push_back({footer, {}});
    runningBytes_.bytes.clear();
    running_.emplace(runningBytes_);
    running_->Declaration(true);
    running_->Start(footer ? "w:ftr" : "w:hdr");
    running_->Attribute("xmlns:w", kMainNamespace);
    xml_ = &*running_;
    BeginParagraph(first);
}

void DocxWriter::EndBlock(BlockKind kind) {
    EndParagraph();
    if (kind != BlockKind::kHeader && kind != BlockKind::kFooter)
        return;
    running_->Finish();
    running_.reset();
    runningParts_.back().xml = std::move(runningBytes_.bytes);
    xml_ = &*document_;
    lastWasHeader_ = kind == BlockKind::kHeader;
}

// The section's running texts and page. A section whose definition lacks
// a header or footer that an earlier one had gets an empty one, as the
// definition replaces both. A section starts a page, as running texts
// change only from one page to the next (odt's page styles alike).
void DocxWriter::SectionProperties(XmlWriter &xml, Section &section) {
    for (const bool footer : {false, true}) {
        std::optional<size_t> &part = footer ? section.footer : section.header;
        bool &any = footer ? anyFooter_ : anyHeader_;
        if (!part && any) {
            part = runningParts_.size();
            runningParts_.push_back({footer, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<") +
                                                 (footer ? "w:ftr" : "w:hdr") + " xmlns:w=\"" + kMainNamespace +
                                                 "\"><w:p/></" + (footer ? "w:ftr" : "w:hdr") + ">\n"});
        }
        if (!part)
            continue;
        any = true;
        // Written at the end before the other parts word/document.xml
        // names, each running part has its place as its number.
        xml.Start(footer ? "w:footerReference" : "w:headerReference");
        xml.Attribute("w:type", "default");
        xml.Attribute("r:id", "rId" + std::to_string(*part + 1));
        xml.End();
    }
    xml.Start("w:pgSz");
    xml.Attribute("w:w", page_.widthTw);
    xml.Attribute("w:h", page_.heightTw);
    xml.End();
    xml.Start("w:pgMar");
    xml.Attribute("w:top", page_.marginTopTw);
    xml.Attribute("w:right", page_.marginRightTw);
    xml.Attribute("w:bottom", page_.marginBottomTw);
    xml.Attribute("w:left", page_.marginLeftTw);
    xml.Attribute("w:header", page_.headerTw);
    xml.Attribute("w:footer", page_.footerTw);
    xml.Attribute("w:gutter", "0");
    xml.End();
}

void DocxWriter::BlankLine(const Line &line) {
    xml_->Raw(blankParagraphs_.Of(*line.style, [](const ParagraphStyle &style) {
        return XmlFragment([&style](XmlWriter &xml) {
            xml.Start("w:p");
            ParagraphProperties(xml, style);
            xml.End();
        });
    }));
}

void DocxWriter::Styles(XmlWriter &xml) {
    xml.Start("w:styles");
    xml.Attribute("xmlns:w", kMainNamespace);
    xml.Start("w:docDefaults");
    xml.Start("w:rPrDefault");
    xml.Start("w:rPr");
    RunFonts(xml, faces_.UseDefault());
    xml.Start("w:sz");
    xml.Attribute("w:val", kDefaultHalfPoints);
    xml.End();
    xml.End();
    xml.End(); // w:rPrDefault
    xml.Start("w:pPrDefault");
    xml.Start("w:pPr");
    Spacing(xml, kSingleSpacingTw);
    xml.End();
    xml.End(); // w:pPrDefault
    xml.End(); // w:docDefaults
    xml.Start("w:style");
    xml.Attribute("w:type", "paragraph");
    xml.Attribute("w:default", "1");
    xml.Attribute("w:styleId", "Normal");
    xml.Start("w:name");
    xml.Attribute("w:val", "Normal");
    xml.End();
    xml.End();
    // A character style for each printer font, named after it, with its
    // face and the weight and slant its name gives.
    for (const FontFaces::PrinterFont &font : faces_.UsedPrinterFonts()) {
        const ResolvedFont &resolved = faces_.Resolved(font.number);
        xml.Start("w:style");
        xml.Attribute("w:type", "character");
        xml.Attribute("w:customStyle", "1");
        xml.Attribute("w:styleId", faces_.StyleOf(font.number));
        xml.Start("w:name");
        xml.Attribute("w:val", font.name);
        xml.End();
        xml.Start("w:rPr");
        RunFonts(xml, faces_.Use(font.number));
        if (resolved.bold)
            xml.Empty("w:b");
        if (resolved.italic)
            xml.Empty("w:i");
        xml.End();
        xml.End();
    }
    xml.End(); // w:styles
}

// Each face with its family and pitch, which a word processor that lacks
// it goes by to choose another.
void DocxWriter::FontTable(XmlWriter &xml) {
    xml.Start("w:fonts");
    xml.Attribute("xmlns:w", kMainNamespace);
    for (const Face &face : faces_.Used()) {
        xml.Start("w:font");
        xml.Attribute("w:name", face.name);
        xml.Start("w:altName");
        xml.Attribute("w:val", face.alternative);
        xml.End();
        xml.Start("w:family");
        xml.Attribute("w:val", face.GenericName());
        xml.End();
        xml.Start("w:pitch");
        xml.Attribute("w:val", face.fixedPitch() ? "fixed" : "variable");
        xml.End();
        xml.End();
    }
    xml.End();
}

// The relationships of the part in `folder` ("" for the package) to `parts`:
// rId1, rId2 ... in order, each target relative to the folder.
void Relationships(XmlWriter &xml, const std::vector<PackagePart> &parts, std::string_view folder) {
    xml.Start("Relationships");
    xml.Attribute("xmlns", kRelationshipsNamespace);
    for (size_t i = 0; i < parts.size(); ++i) {
        xml.Start("Relationship");
        xml.Attribute("Id", "rId" + std::to_string(i + 1));
        xml.Attribute("Type", parts[i].relationship);
        xml.Attribute("Target", std::string_view(parts[i].path).substr(folder.size()));
        xml.End();
    }
    xml.End();
}

void DocxWriter::ContentTypes(XmlWriter &xml) {
    xml.Start("Types");
    xml.Attribute("xmlns", "http://schemas.openxmlformats.org/package/2006/content-types");
    for (const char *extension : {"rels", "xml"}) {
        xml.Start("Default");
        xml.Attribute("Extension", extension);
        xml.Attribute("ContentType", std::string(extension) == "rels"
                                         ? "application/vnd.openxmlformats-package.relationships+xml"
                                         : "application/xml");
        xml.End();
    }
    for (const std::vector<PackagePart> *parts : {&packageParts_, &documentParts_})
        for (const PackagePart &part : *parts) {
            xml.Start("Override");
            xml.Attribute("PartName", "/" + part.path);
            xml.Attribute("ContentType", part.contentType);
            xml.End();
        }
    xml.End();
}

void DocxWriter::End() {
    XmlWriter &xml = *document_;
    xml.Start("w:sectPr");
    SectionProperties(xml, section_);
    xml.End(); // w:sectPr
    xml.Finish();
    document_.reset();
    zip_.End();

    for (RunningPart &part : runningParts_) {
        const std::string path = "word/" + std::string(part.footer ? "footer" : "header") +
                                 std::to_string(documentParts_.size() + 1) + ".xml";
        const char *kind = part.footer ? "footer" : "header";
        zip_.Begin(path.c_str());
        zip_.Write(part.xml.data(), part.xml.size());
        zip_.End();
        documentParts_.push_back({path, std::string(kPartTypes) + kind + "+xml", std::string(kRelationshipTypes) + kind});
        part.xml.clear();
    }

    DocumentPart({"word/styles.xml", std::string(kPartTypes) + "styles+xml", std::string(kRelationshipTypes) + "styles"},
                 [this](XmlWriter &part) { Styles(part); });
    DocumentPart({"word/fontTable.xml", std::string(kPartTypes) + "fontTable+xml",
                  std::string(kRelationshipTypes) + "fontTable"},
                 [this](XmlWriter &part) { FontTable(part); });
    if (!title_.empty()) {
        packageParts_.push_back({"docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml",
                                 "http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
                                 "core-properties"});
        Part("docProps/core.xml", [this](XmlWriter &part) {
            part.Start("cp:coreProperties");
            part.Attribute("xmlns:cp", "http://schemas.openxmlformats.org/package/2006/metadata/core-properties");
            part.Attribute("xmlns:dc", "http://purl.org/dc/elements/1.1/");
            part.Start("dc:title");
            part.Text(NameAsText(title_));
            part.End();
            part.End();
        });
    }
    Part("word/_rels/document.xml.rels", [this](XmlWriter &part) { Relationships(part, documentParts_, "word/"); });
    Part("_rels/.rels", [this](XmlWriter &part) { Relationships(part, packageParts_, ""); });
    Part("[Content_Types].xml", [this](XmlWriter &part) { ContentTypes(part); });
    zip_.Finish();
}

} // namespace

const SinkFactory kDocxSink = &AlignedParagraphsSink<DocxWriter>;

} // namespace swhost

#else
namespace swhost {
const SinkFactory kDocxSink = nullptr; // no libxml2 or minizip in this build
} // namespace swhost
#endif
