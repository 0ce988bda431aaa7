// The docx output: an Office Open XML (WordprocessingML) document written
// by this writer into a zip package from libzip (docs/format-docx.md). The
// document part is spooled to an unnamed temporary file as it is written,
// so that memory does not grow with it; the package is made at the end.
#include "writer_factories.h"

#ifdef SWHOST_HAVE_DOCX
#include "swhost/paragraphs.h"

#include "text_forms.h"
#include "word_processor.h"
#include "zip_package.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace swhost {

namespace {

constexpr const char *kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char *kMainNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// The document part goes to its spool file in pieces of about this size.
constexpr size_t kSpoolBytes = 256 * 1024;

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

class DocxWriter final : public ParagraphWriter {
public:
    DocxWriter(std::ostream &out, const OutputOptions &options)
        : out_(out), title_(options.title), spool_(std::tmpfile()) {}
    ~DocxWriter() override {
        if (spool_ != nullptr)
            std::fclose(spool_);
    }
    DocxWriter(const DocxWriter &) = delete;
    DocxWriter &operator=(const DocxWriter &) = delete;

    void Head(const DocumentHead &head) override;
    void BeginParagraph(const Line &first) override;
    void ParagraphLine(const Line &line, LineJoin join) override;
    void EndParagraph() override;
    void BlankLine(const Line &line) override;
    void End() override;

private:
    void AppendRunProperties(const CharStyle &style);
    void OpenRun(const CharStyle &style);
    void CloseRun();
    void AppendText(std::string_view text);
    void Spool();
    std::string Styles() const;
    std::string FontTable() const;

    std::ostream &out_;
    std::string title_;
    std::vector<FontEntry> fonts_;
    // The <w:rFonts> of each font number (the first entry of a number listed
    // twice), and of text in a font the table lacks.
    std::map<int32_t, std::string> runFonts_;
    std::string defaultRunFonts_;
    std::string document_; // the document part not yet spooled
    std::FILE *spool_;
    bool spoolFailed_ = false;
    bool runOpen_ = false;
    CharStyle runStyle_;
};

std::string RunFonts(const FontEntry *font) {
    const std::string face = XmlAttribute(FaceName(font));
    return "<w:rFonts w:ascii=\"" + face + "\" w:hAnsi=\"" + face + "\" w:cs=\"" + face + "\"/>";
}

void DocxWriter::Head(const DocumentHead &head) {
    fonts_ = head.fonts;
    for (const FontEntry &font : fonts_)
        runFonts_.emplace(font.number, RunFonts(&font)); // the first of a number stays
    defaultRunFonts_ = RunFonts(nullptr);
    document_ = kXmlDeclaration;
    document_ += "<w:document xmlns:w=\"";
    document_ += kMainNamespace;
    document_ += "\"><w:body>";
}

void DocxWriter::BeginParagraph(const Line &first) {
    const ParagraphStyle &style = *first.style;
    document_ += "<w:p><w:pPr>";
    if (!style.tabStops.empty()) {
        document_ += "<w:tabs>";
        for (const TabStop &stop : style.tabStops) {
            document_ += IsDecimalStop(stop) ? "<w:tab w:val=\"decimal\" w:pos=\"" : "<w:tab w:val=\"left\" w:pos=\"";
            document_ += std::to_string(stop.positionTw);
            document_ += "\"/>";
        }
        document_ += "</w:tabs>";
    }
    // Line spacing in 240ths of a line, the unit the document counts in.
    const int32_t spacingTw = style.lineSpacingTw > 0 ? style.lineSpacingTw : kSingleSpacingTw;
    document_ += "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"" + std::to_string(spacingTw) +
                 "\" w:lineRule=\"auto\"/>";
    if (style.indentTw > 0)
        document_ += "<w:ind w:firstLine=\"" + std::to_string(style.indentTw) + "\"/>";
    else if (style.indentTw < 0)
        document_ += "<w:ind w:hanging=\"" + std::to_string(-static_cast<int64_t>(style.indentTw)) + "\"/>";
    document_ += "<w:jc w:val=\"";
    document_ += Justification(style.alignment);
    document_ += "\"/></w:pPr>";
}

void DocxWriter::AppendRunProperties(const CharStyle &style) {
    const auto font = runFonts_.find(style.font);
    document_ += "<w:rPr>";
    document_ += font != runFonts_.end() ? font->second : defaultRunFonts_;
    if (style.Has(SW_ATTR_BOLD))
        document_ += "<w:b/>";
    if (style.Has(SW_ATTR_ITALIC))
        document_ += "<w:i/>";
    const int32_t halfPoints = style.halfPoints > 0 ? style.halfPoints : kDefaultHalfPoints;
    document_ += "<w:sz w:val=\"" + std::to_string(halfPoints) + "\"/>";
    if (style.Has(SW_ATTR_UNDERLINE))
        document_ += "<w:u w:val=\"single\"/>";
    if (style.Has(SW_ATTR_SUPERSCRIPT))
        document_ += "<w:vertAlign w:val=\"superscript\"/>";
    else if (style.Has(SW_ATTR_SUBSCRIPT))
        document_ += "<w:vertAlign w:val=\"subscript\"/>";
    document_ += "</w:rPr>";
}

void DocxWriter::OpenRun(const CharStyle &style) {
    if (runOpen_ && runStyle_ == style)
        return;
    CloseRun();
    document_ += "<w:r>";
    AppendRunProperties(style);
    runOpen_ = true;
    runStyle_ = style;
}

void DocxWriter::CloseRun() {
    if (runOpen_)
        document_ += "</w:r>";
    runOpen_ = false;
}

void DocxWriter::AppendText(std::string_view text) {
    document_ += "<w:t xml:space=\"preserve\">";
    AppendXml(document_, text);
    document_ += "</w:t>";
}

void DocxWriter::ParagraphLine(const Line &line, LineJoin join) {
    if (join == LineJoin::kLineBreak || join == LineJoin::kSpace) {
        OpenRun(runOpen_ ? runStyle_ : line.empty() ? CharStyle{} : line.items[0].style);
        if (join == LineJoin::kLineBreak)
            document_ += "<w:br/>";
        else
            AppendText(" ");
    }
    for (const LineItem &item : line) {
        switch (item.kind) {
        case ItemKind::kText:
            if (item.textEnd > item.textBegin) {
                OpenRun(item.style);
                AppendText(line.TextOf(item));
            }
            break;
        case ItemKind::kTab:
            OpenRun(item.style);
            document_ += "<w:tab/>";
            break;
        case ItemKind::kField:
            // The shown value until the word processor updates the field.
            CloseRun();
            document_ += "<w:fldSimple w:instr=\"";
            document_ += FieldInstruction(item.code);
            document_ += "\"><w:r>";
            AppendRunProperties(item.style);
            AppendText(item.code == SW_SPECIAL_PAGE_NUMBER ? "1" : FieldPlaceholder(item.code));
            document_ += "</w:r></w:fldSimple>";
            break;
        case ItemKind::kMark:
            break;
        }
    }
}

void DocxWriter::EndParagraph() {
    CloseRun();
    document_ += "</w:p>";
    if (document_.size() >= kSpoolBytes)
        Spool();
}

void DocxWriter::Spool() {
    if (spool_ == nullptr || std::fwrite(document_.data(), 1, document_.size(), spool_) != document_.size())
        spoolFailed_ = true;
    document_.clear();
}

void DocxWriter::BlankLine(const Line &line) {
    BeginParagraph(line);
    EndParagraph();
}

std::string DocxWriter::Styles() const {
    std::string styles = kXmlDeclaration;
    styles += "<w:styles xmlns:w=\"";
    styles += kMainNamespace;
    styles += "\"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"";
    styles += kFixedPitchFace;
    styles += "\" w:hAnsi=\"";
    styles += kFixedPitchFace;
    styles += "\" w:cs=\"";
    styles += kFixedPitchFace;
    styles += "\"/><w:sz w:val=\"" + std::to_string(kDefaultHalfPoints) +
              "\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"" +
              std::to_string(kSingleSpacingTw) +
              "\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
              "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
              "</w:style></w:styles>";
    return styles;
}

// Each face with its family and pitch, which a word processor that lacks
// it goes by to choose another.
std::string DocxWriter::FontTable() const {
    std::set<std::string> fixed = {kFixedPitchFace};
    std::set<std::string> proportional;
    for (const FontEntry &font : fonts_) {
        // The face alone decides its set (it is the font's name, or the fixed
        // face), so no face is in both.
        const std::string face = FaceName(&font);
        (IsFixedPitchName(font.name) || face == kFixedPitchFace ? fixed : proportional).insert(face);
    }
    std::string table = kXmlDeclaration;
    table += "<w:fonts xmlns:w=\"";
    table += kMainNamespace;
    table += "\">";
    for (const std::string &face : fixed)
        table += "<w:font w:name=\"" + XmlAttribute(face) + "\"><w:family w:val=\"modern\"/><w:pitch w:val=\"fixed\"/></w:font>";
    for (const std::string &face : proportional)
        table += "<w:font w:name=\"" + XmlAttribute(face) +
                 "\"><w:family w:val=\"roman\"/><w:pitch w:val=\"variable\"/></w:font>";
    table += "</w:fonts>";
    return table;
}

void DocxWriter::End() {
    document_ += "<w:sectPr><w:pgSz w:w=\"" + std::to_string(kPageWidthTw) + "\" w:h=\"" +
                 std::to_string(kPageHeightTw) + "\"/><w:pgMar";
    for (const char *side : {"top", "right", "bottom", "left"})
        document_ += std::string(" w:") + side + "=\"" + std::to_string(kPageMarginTw) + "\"";
    document_ += " w:header=\"360\" w:footer=\"360\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";

    const bool titled = !title_.empty();
    std::string contentTypes = kXmlDeclaration;
    contentTypes +=
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
        "<Override PartName=\"/word/fontTable.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml\"/>";
    if (titled)
        contentTypes += "<Override PartName=\"/docProps/core.xml\" "
                        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>";
    contentTypes += "</Types>";

    std::string packageRelations = kXmlDeclaration;
    packageRelations += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" "
                        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                        "Target=\"word/document.xml\"/>";
    if (titled)
        packageRelations += "<Relationship Id=\"rId2\" "
                            "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
                            "core-properties\" Target=\"docProps/core.xml\"/>";
    packageRelations += "</Relationships>";

    std::string documentRelations = kXmlDeclaration;
    documentRelations += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "<Relationship Id=\"rId1\" "
                         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                         "Target=\"styles.xml\"/>"
                         "<Relationship Id=\"rId2\" "
                         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/fontTable\" "
                         "Target=\"fontTable.xml\"/></Relationships>";

    ZipPackage package;
    package.Add("[Content_Types].xml", std::move(contentTypes));
    package.Add("_rels/.rels", std::move(packageRelations));
    package.Add("word/_rels/document.xml.rels", std::move(documentRelations));
    Spool();
    if (spoolFailed_ || std::fflush(spool_) != 0 || std::fseek(spool_, 0, SEEK_SET) != 0) {
        out_.setstate(std::ios::badbit);
        return;
    }
    package.AddFile("word/document.xml", spool_);
    spool_ = nullptr;
    package.Add("word/styles.xml", Styles());
    package.Add("word/fontTable.xml", FontTable());
    if (titled) {
        std::string core = kXmlDeclaration;
        core += "<cp:coreProperties "
                "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>";
        AppendXml(core, NameAsText(title_)); // XML cannot carry C0 controls, even escaped
        core += "</dc:title></cp:coreProperties>";
        package.Add("docProps/core.xml", std::move(core));
    }
    package.WriteTo(out_);
    out_.flush();
}

std::unique_ptr<Sink> MakeDocxSink(std::ostream &out, const OutputOptions &options) {
    return Assembled(options,
                     std::make_unique<GroupedWriter<DocxWriter>>(ParagraphRule{options.keepLines, true}, out, options));
}

} // namespace

const SinkFactory kDocxSink = &MakeDocxSink;

} // namespace swhost

#else
namespace swhost {
const SinkFactory kDocxSink = nullptr; // no libzip in this build
} // namespace swhost
#endif
