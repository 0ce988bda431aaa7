// The word-processor formats read back by their real consumers: LibreOffice
// opens every example's .odt and .docx and gives back the reflowed text,
// pandoc reads the .docx, Python's zip and XML readers find the layout in
// the packages, and the PDF that LibreOffice prints has the tables in
// columns and the letterhead at its stop.
#include "examples.h"
#include "external_tools.h"
#include "pdf_words.h"
#include "process.h"
#include "sink_calls.h"
#include "temp_dir.h"

#include <swhost/convert.h>
#include <swhost/host_file.h>
#include <swhost/paragraphs.h>
#include <swhost/writers.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

const char *const kExamples[] = {"sample", "letter", "report", "codepage", "long"};

bool Built(const char *format) { return swhost::ParseOutputFormat(format).has_value(); }

// The text as the reflow rule makes it, as plain text: a paragraph a line,
// a kept break a new line, a blank line an empty one. Where the running
// headers and footers are the pages' (odt, docx), they are left out.
class ReflowedText final : public swhost::ParagraphWriter {
public:
    void Head(const swhost::DocumentHead &) override {}
    void BeginParagraph(const swhost::Line &) override {}
    explicit ReflowedText(bool pages) : pages_(pages) {}
    void BeginBlock(swhost::BlockKind kind, const swhost::Line &) override {
        running_ = pages_ && (kind == swhost::BlockKind::kHeader || kind == swhost::BlockKind::kFooter);
    }
    void EndBlock(swhost::BlockKind) override {
        if (!running_)
            text += '\n';
        running_ = false;
    }
    void ParagraphLine(const swhost::Line &line, swhost::LineJoin join) override {
        if (running_)
            return;
        if (join == swhost::LineJoin::kLineBreak)
            text += '\n';
        else if (join == swhost::LineJoin::kSpace)
            text += ' ';
        for (const swhost::LineItem &item : line) {
            if (item.kind == swhost::ItemKind::kText)
                text += line.TextOf(item);
            else if (item.kind == swhost::ItemKind::kTab)
                text += '\t';
            else if (item.kind == swhost::ItemKind::kField)
                text += swhost::FieldPlaceholder(item.code);
        }
    }
    void EndParagraph() override { text += '\n'; }
    void BlankLine(const swhost::Line &) override { text += '\n'; }
    void End() override {}
    std::string text;

private:
    bool pages_;
    bool running_ = false;
};

std::string ReflowedTextOf(const swhost::FilterLibrary &filter, std::vector<uint8_t> bytes, bool pages = true) {
    ReflowedText reflowed(pages);
    swhost::ParagraphGrouper grouper(reflowed, {}, swhost::IdentifyBytes(bytes.data(), bytes.size()).runningTexts);
    swhost::LineAssembler assembler(swhost::Encoding::kCp437, grouper);
    swhost::MemoryHostFile file(std::move(bytes));
    file.KeepLog(false);
    EXPECT_TRUE(swhost::Drive(filter, file.get(), assembler).ok());
    return reflowed.text;
}

// `shown` is `expected` with each field placeholder standing for what a
// word processor fills in: digits for the page, a date, a time.
bool MatchesWithFields(const std::string &shown, const std::string &expected) {
    const std::map<std::string, std::string> fields = {
        {"{page}", "0123456789"}, {"{date}", "0123456789/.-"}, {"{time}", "0123456789:"}};
    size_t at = 0;
    for (size_t i = 0; i < expected.size();) {
        bool field = false;
        for (const auto &[placeholder, characters] : fields) {
            if (expected.compare(i, placeholder.size(), placeholder) != 0)
                continue;
            const size_t end = shown.find_first_not_of(characters, at);
            if (end == at)
                return false;
            at = end == std::string::npos ? shown.size() : end;
            i += placeholder.size();
            field = true;
            break;
        }
        if (field)
            continue;
        if (at >= shown.size() || shown[at] != expected[i])
            return false;
        ++at;
        ++i;
    }
    return at == shown.size();
}

using swtest::ReadFile;

// Every example in odt and docx, converted once for the whole suite, and
// what LibreOffice makes of them (a fresh profile of its own, so that runs
// side by side do not meet).
class WordProcessorFormats : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new swtest::TempDir;
        soffice_ = swtest::FindProgram("soffice");
        for (const char *format : {"odt", "docx", "epub"}) {
            if (!Built(format))
                continue;
            for (const char *example : kExamples) {
                const std::vector<uint8_t> bytes = swtest::ExampleDocument(example);
                const std::string input = dir_->Write(std::string(example) + ".sw", std::string(bytes.begin(), bytes.end()));
                const std::string output = dir_->path() + "/" + format + "/" + example + "." + format;
                dir_->Write(std::string(format) + "/.keep", "");
                swtest::ProcessResult converted = swtest::RunProcess({SWTEST_SWCONV, "-t", format, "-o", output, input});
                EXPECT_EQ(converted.exitStatus, 0) << converted.err;
            }
            if (soffice_.empty() || std::string(format) == "epub")
                continue;
            for (const char *target : {"txt:Text", "pdf"}) {
                std::vector<std::string> command = {soffice_,
                                                    "-env:UserInstallation=file://" + dir_->path() + "/profile",
                                                    "--headless", "--convert-to", target, "--outdir",
                                                    dir_->path() + "/" + format};
                for (const char *example : kExamples)
                    if (std::string(target) == "txt:Text" || std::string(example) == "report" ||
                        std::string(example) == "letter")
                        command.push_back(dir_->path() + "/" + format + "/" + example + "." + format);
                swtest::ProcessResult run = swtest::RunProcess(command);
                EXPECT_EQ(run.exitStatus, 0) << run.Describe() << run.err;
            }
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!Built("odt") || !Built("docx"))
            GTEST_SKIP() << "odt and docx are not built into this host (libxml2, minizip)";
    }
    static std::string PathOf(const std::string &format, const std::string &example, const std::string &extension) {
        return dir_->path() + "/" + format + "/" + example + "." + extension;
    }

    static swtest::TempDir *dir_;
    static std::string soffice_;
};

swtest::TempDir *WordProcessorFormats::dir_ = nullptr;
std::string WordProcessorFormats::soffice_;

TEST_F(WordProcessorFormats, LibreOfficeReadsTheReflowedTextOfEveryExample) {
    if (soffice_.empty())
        GTEST_SKIP() << "LibreOffice is not installed (apt-get install libreoffice-writer-nogui)";
    const swhost::FilterLibrary filter = swhost::FilterLibrary::Load(SWTEST_FILTER_LIBRARY);
    for (const char *example : kExamples) {
        const std::string expected = ReflowedTextOf(filter, swtest::ExampleDocument(example));
        for (const char *format : {"odt", "docx"}) {
            SCOPED_TRACE(std::string(example) + "." + format);
            std::string shown = ReadFile(PathOf(format, example, "txt"));
            ASSERT_FALSE(shown.empty());
            if (shown.rfind("\xEF\xBB\xBF", 0) == 0) // the byte order mark of LibreOffice's text
                shown.erase(0, 3);
            // The space that keeps a figure at a decimal stop off the text before its tab.
            for (size_t at; (at = shown.find(" \t")) != std::string::npos;)
                shown.erase(at, 1);
            EXPECT_TRUE(MatchesWithFields(shown, expected)) << "LibreOffice:\n" << shown << "\nswconv:\n" << expected;
        }
    }
}

TEST_F(WordProcessorFormats, PandocReadsTheDocxToTheSameWords) {
    const std::string pandoc = swtest::FindProgram("pandoc");
    if (pandoc.empty())
        GTEST_SKIP() << "pandoc is not installed";
    const swhost::FilterLibrary filter = swhost::FilterLibrary::Load(SWTEST_FILTER_LIBRARY);
    for (const char *example : kExamples) {
        SCOPED_TRACE(example);
        swtest::ProcessResult html =
            swtest::RunProcess({pandoc, "-f", "docx", "-t", "html", "--wrap=none", PathOf("docx", example, "docx")});
        ASSERT_EQ(html.exitStatus, 0) << html.err;
        // Its text, without the tags (its plain text would turn superscript
        // figures into other characters).
        const std::string words = swtest::TextOfHtml(html.out);
        // pandoc's reader leaves out the fields, which LibreOffice shows.
        std::string expected = ReflowedTextOf(filter, swtest::ExampleDocument(example));
        for (const char *field : {"{page}", "{date}", "{time}"})
            for (size_t at; (at = expected.find(field)) != std::string::npos;)
                expected.replace(at, 6, " ");
        EXPECT_EQ(swtest::WordsOf(words), swtest::WordsOf(expected));
    }
}

// What ODF and EPUB readers look for first: the package's first member is
// `mimetype`, stored, with no extra field and no data descriptor, in its
// local header as in the central directory.
const std::string kMimetypeFirst = R"py(
import struct, zipfile
def check_mimetype(path, media_type):
    package = zipfile.ZipFile(path)
    first = package.infolist()[0]
    assert first.filename == 'mimetype' and first.compress_type == zipfile.ZIP_STORED and first.extra == b'', first
    with open(path, 'rb') as raw:
        header = raw.read(38)
    signature, flags, name_length, extra_length = struct.unpack('<I2xH18xHH', header[:30])
    assert signature == 0x04034b50 and flags & 8 == 0 and extra_length == 0, (flags, extra_length)
    assert header[30:30 + name_length] == b'mimetype'
    assert package.read('mimetype') == media_type
)py";

// The layout as Python's zip and XML readers find it in a package, in one
// vocabulary for both formats: twips, half points, field kinds.
const std::string kLayout = kMimetypeFirst + R"py(
import sys, zipfile, xml.etree.ElementTree as ET
path = open(sys.argv[1]).read().strip() # RunPython hands its input over as a file
package = zipfile.ZipFile(path)
facts = set()
def twips(length):
    assert length.endswith('in'), length
    return round(float(length[:-2]) * 1440)
if path.endswith('.odt'):
    check_mimetype(path, b'application/vnd.oasis.opendocument.text')
    ET.fromstring(package.read('META-INF/manifest.xml'))
    ns = {'style': 'urn:oasis:names:tc:opendocument:xmlns:style:1.0',
          'fo': 'urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0',
          'text': 'urn:oasis:names:tc:opendocument:xmlns:text:1.0'}
    q = lambda name: '{%s}%s' % (ns[name.split(':')[0]], name.split(':')[1])
    # The paragraphs and spans of content.xml name the common styles of styles.xml.
    content = ET.fromstring(package.read('content.xml'))
    styles = ET.fromstring(package.read('styles.xml'))
    # The running texts stand in the page styles, among the master pages of styles.xml.
    masters = list(styles.iter(q('style:master-page')))
    holders = [content] + masters
    used = {p.get(q('text:style-name')) for h in holders for p in h.iter(q('text:p'))}
    spans = {s.get(q('text:style-name')) for h in holders for s in h.iter(q('text:span'))}
    pitch = {f.get(q('style:name')): f.get(q('style:font-pitch')) for f in styles.iter(q('style:font-face'))}
    align = {'start': 'left', 'end': 'right', 'center': 'centre', 'justify': 'justify'}
    for style in styles.iter(q('style:style')):
        if style.get(q('style:family')) == 'paragraph' and style.get(q('style:name')) in used:
            props = style.find(q('style:paragraph-properties'))
            facts.add('align ' + align[props.get(q('fo:text-align'))])
            facts.add('indent %d' % twips(props.get(q('fo:text-indent'))))
            facts.add('spacing %d' % round(float(props.get(q('fo:line-height')).rstrip('%')) * 240 / 100))
            for stop in props.iter(q('style:tab-stop')):
                kind = 'decimal' if stop.get(q('style:type')) == 'char' and stop.get(q('style:char')) == '.' else stop.get(q('style:type'))
                facts.add('tab %d %s' % (twips(stop.get(q('style:position'))), kind))
        if style.get(q('style:family')) == 'text' and style.get(q('style:name')) in spans:
            props = style.find(q('style:text-properties'))
            name = props.get(q('style:font-name'))
            facts.add('font %s%s' % (name, ' fixed' if pitch.get(name) == 'fixed' else ''))
            facts.add('size %d' % round(float(props.get(q('fo:font-size')).rstrip('pt')) * 2))
    for kind, element in (('page', 'page-number'), ('date', 'date'), ('time', 'time')):
        if any(list(h.iter(q('text:' + element))) for h in holders):
            facts.add('field ' + kind)
    for master in masters:
        for part in ('header', 'footer'):
            if master.find(q('style:' + part)) is not None:
                facts.add('running ' + part)
else:
    for part in ('[Content_Types].xml', '_rels/.rels', 'word/_rels/document.xml.rels', 'word/styles.xml', 'word/fontTable.xml'):
        ET.fromstring(package.read(part))
    w = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
    document = ET.fromstring(package.read('word/document.xml'))
    # The running texts are parts of their own, which the sections name.
    running = [(name, ET.fromstring(package.read(name))) for name in package.namelist()
               if name.startswith(('word/header', 'word/footer'))]
    holders = [document] + [part for name, part in running]
    for name, part in running:
        facts.add('running ' + ('header' if 'header' in name else 'footer'))
    fonts = ET.fromstring(package.read('word/fontTable.xml'))
    pitch = {f.get(w + 'name'): f.find(w + 'pitch').get(w + 'val') for f in fonts.iter(w + 'font')}
    # What a paragraph leaves out, it has of the defaults: styles.xml's spacing, no indent, left.
    defaults = ET.fromstring(package.read('word/styles.xml')).find(w + 'docDefaults/' + w + 'pPrDefault/' + w + 'pPr')
    align = {'left': 'left', 'right': 'right', 'center': 'centre', 'both': 'justify'}
    for p in (p for h in holders for p in h.iter(w + 'p')):
        props = p.find(w + 'pPr')
        props = ET.Element(w + 'pPr') if props is None else props
        jc = props.find(w + 'jc')
        facts.add('align ' + align['left' if jc is None else jc.get(w + 'val')])
        ind = props.find(w + 'ind')
        indent = 0 if ind is None else int(ind.get(w + 'firstLine') or '0') - int(ind.get(w + 'hanging') or '0')
        facts.add('indent %d' % indent)
        spacing = props.find(w + 'spacing')
        facts.add('spacing %s' % (defaults if spacing is None else props).find(w + 'spacing').get(w + 'line'))
        for stop in props.iter(w + 'tab'):
            facts.add('tab %s %s' % (stop.get(w + 'pos'), stop.get(w + 'val')))
    for r in (r for h in holders for r in h.iter(w + 'r')):
        props = r.find(w + 'rPr')
        name = props.find(w + 'rFonts').get(w + 'ascii')
        facts.add('font %s%s' % (name, ' fixed' if pitch.get(name) == 'fixed' else ''))
        facts.add('size %s' % props.find(w + 'sz').get(w + 'val'))
    for field in (f for h in holders for f in h.iter(w + 'fldSimple')):
        facts.add('field ' + {'PAGE': 'page', 'DATE': 'date', 'TIME': 'time'}[field.get(w + 'instr').strip()])
for fact in sorted(facts):
    print(fact)
)py";

TEST_F(WordProcessorFormats, ThePackagesCarryTheRulersAlignmentsIndentsFontsSizesAndFields) {
    const struct {
        const char *example;
        std::vector<std::string> facts;
    } cases[] = {
        // The ruler of table 1: a left stop at 2880 twips from the margin and
        // two stops of the second kind (decimal) at 5760 and 7920; table 2's
        // at 3600 and 6480; justified prose at one and a half lines with a
        // half-inch first-line indent; the right-aligned title; the faces of
        // the font table's "Roman" faces as the serif face and the draft face
        // as the fixed-pitch one, at their sizes; the running header and
        // footer, and the three fields in them.
        {"report",
         {"tab 2880 left", "tab 5760 decimal", "tab 7920 decimal", "tab 3600 left", "tab 6480 decimal",
          "align justify", "align right", "align left", "indent 720", "indent 0", "spacing 360", "spacing 240",
          "font Times New Roman", "font Courier New fixed", "size 28", "size 20", "size 14", "size 17",
          "field page", "field date", "field time", "running header", "running footer"}},
        // The letterhead's stop at 4.5 inches; the body face, "Courier 10",
        // its bold face and the printer's quality face all the fixed-pitch face.
        {"letter", {"tab 6480 left", "align left", "indent 0", "spacing 240", "font Courier New fixed", "size 20"}},
    };
    for (const auto &c : cases) {
        for (const char *format : {"odt", "docx"}) {
            SCOPED_TRACE(std::string(c.example) + "." + format);
            std::optional<swtest::ProcessResult> layout = swtest::RunPython(kLayout, PathOf(format, c.example, format));
            if (!layout)
                GTEST_SKIP() << "python3 is not installed";
            ASSERT_EQ(layout->exitStatus, 0) << layout->err;
            std::set<std::string> found;
            std::istringstream lines(layout->out);
            for (std::string line; std::getline(lines, line);)
                found.insert(line);
            for (const std::string &fact : c.facts)
                EXPECT_EQ(found.count(fact), 1u) << fact << " not in\n" << layout->out;
        }
    }
}

TEST_F(WordProcessorFormats, LibreOfficePrintsTheTablesInColumnsAndTheLetterheadAtItsStop) {
    if (soffice_.empty() || swtest::FindProgram("pdftotext").empty())
        GTEST_SKIP() << "LibreOffice or poppler-utils is not installed";
    constexpr double kMarginPt = 36; // half an inch
    for (const char *format : {"odt", "docx"}) {
        SCOPED_TRACE(format);
        auto report = swtest::WordBoxes(PathOf(format, "report", "pdf"));
        auto left = [&](const char *word) { return report.find(word)->second.xMin; };
        auto right = [&](const char *word) { return report.find(word)->second.xMax; };
        for (const char *word : {"Lines", "412", "388", "301", "1,101", "9,870", "41,204.50", "94,283.25"})
            ASSERT_EQ(report.count(word), 1u) << word;
        // The left stop at 2880 twips (144pt), and the columns of figures on
        // their decimal stops: no point, so their right edges line up.
        for (const char *word : {"Lines", "412", "388", "301", "1,101"})
            EXPECT_NEAR(left(word), kMarginPt + 144, 1.5) << word;
        EXPECT_NEAR(right("9,870"), right("22,725"), 1.5);
        EXPECT_NEAR(right("9,870"), kMarginPt + 288, 1.5); // 5760 twips
        EXPECT_NEAR(right("41,204.50"), right("94,283.25"), 1.5);

        auto letter = swtest::WordBoxes(PathOf(format, "letter", "pdf"));
        for (const char *word : {"Harbour", "14", "Portsea", "12"}) {
            ASSERT_GE(letter.count(word), 1u) << word;
            EXPECT_NEAR(letter.find(word)->second.xMin, kMarginPt + 324, 1.5) << word; // 6480 twips
        }
        EXPECT_NEAR(letter.find("Northgate")->second.xMin, kMarginPt, 1.5);
    }
}

// The structure of an EPUB book as readers need it: the mimetype first;
// the container naming the package document; a package with its
// identifier, title, language and modification time, whose manifest names
// members that are there, one of them the navigation document, and whose
// spine names items of the manifest; navigation that leads to the spine's
// chapters; every XHTML file well-formed. It prints the chapters' sizes,
// then the text of their paragraphs in reading order.
const std::string kBook = kMimetypeFirst + R"py(
import posixpath, sys, zipfile, xml.etree.ElementTree as ET
path = open(sys.argv[1]).read().strip()
check_mimetype(path, b'application/epub+zip')
book = zipfile.ZipFile(path)
names = set(book.namelist())
OPF, DC, XHTML = '{http://www.idpf.org/2007/opf}', '{http://purl.org/dc/elements/1.1/}', '{http://www.w3.org/1999/xhtml}'
documents = {name: ET.fromstring(book.read(name)) for name in names if name.endswith('.xhtml')}
container = ET.fromstring(book.read('META-INF/container.xml'))
opf = container.find('.//{urn:oasis:names:tc:opendocument:xmlns:container}rootfile').get('full-path')
package = ET.fromstring(book.read(opf))
base = posixpath.dirname(opf)
metadata = package.find(OPF + 'metadata')
assert [e for e in metadata.iter(DC + 'identifier') if e.get('id') == package.get('unique-identifier') and e.text]
assert metadata.find(DC + 'title').text and metadata.find(DC + 'language').text
assert [m for m in metadata.iter(OPF + 'meta') if m.get('property') == 'dcterms:modified' and m.text]
items = {item.get('id'): posixpath.join(base, item.get('href')) for item in package.find(OPF + 'manifest')}
assert set(items.values()) <= names, set(items.values()) - names
navigation = [posixpath.join(base, item.get('href')) for item in package.find(OPF + 'manifest')
              if 'nav' in (item.get('properties') or '').split()]
assert len(navigation) == 1
spine = [items[itemref.get('idref')] for itemref in package.find(OPF + 'spine')]
assert spine and set(spine) <= set(documents)
nav = documents[navigation[0]]
assert [n for n in nav.iter(XHTML + 'nav') if n.get('{http://www.idpf.org/2007/ops}type') == 'toc']
led_to = {posixpath.normpath(posixpath.join(posixpath.dirname(navigation[0]), a.get('href')))
          for a in nav.iter(XHTML + 'a')}
assert led_to == set(spine), (led_to, spine)
print(' '.join(str(book.getinfo(chapter).file_size) for chapter in spine))
text = []
for chapter in spine:
    for br in documents[chapter].iter(XHTML + 'br'):
        br.tail = '\n' + (br.tail or '')
    for p in documents[chapter].iter(XHTML + 'p'):
        text.append(''.join(p.itertext()))
# Runs of spaces and tabs come as no-break spaces, which a book keeps.
print('\n'.join(text).replace('\u00a0', ' '))
)py";

TEST_F(WordProcessorFormats, TheEpubIsABookOfTheReflowedTextInChaptersOfBoundedSize) {
    if (!Built("epub"))
        GTEST_SKIP() << "epub is not built into this host (libxml2, minizip)";
    const swhost::FilterLibrary filter = swhost::FilterLibrary::Load(SWTEST_FILTER_LIBRARY);
    for (const char *example : kExamples) {
        SCOPED_TRACE(example);
        std::optional<swtest::ProcessResult> book = swtest::RunPython(kBook, PathOf("epub", example, "epub"));
        if (!book)
            GTEST_SKIP() << "python3 is not installed";
        ASSERT_EQ(book->exitStatus, 0) << book->err;
        std::istringstream sizes(book->out.substr(0, book->out.find('\n')));
        size_t chapters = 0;
        for (size_t size; sizes >> size; ++chapters)
            EXPECT_LT(size, 320u * 1024) << "chapter " << chapters + 1;
        // The 1 MB example takes several chapters; the others one.
        EXPECT_EQ(chapters > 1, std::string(example) == "long") << chapters;
        EXPECT_EQ(swtest::WordsOf(book->out.substr(book->out.find('\n') + 1)),
                  swtest::WordsOf(ReflowedTextOf(filter, swtest::ExampleDocument(example), false)));
    }
}

// The EPUB rules themselves, where epubcheck is installed, on the book of
// several chapters (a run takes some seconds).
TEST_F(WordProcessorFormats, EpubcheckFindsNothingInTheBookOfSeveralChapters) {
    const std::string jar = "/usr/share/java/epubcheck.jar";
    if (!Built("epub") || !std::ifstream(jar) || swtest::FindProgram("java").empty())
        GTEST_SKIP() << "epubcheck is not installed (apt-get install epubcheck)";
    swtest::ProcessResult check = swtest::RunProcess({swtest::FindProgram("java"), "-jar", jar, PathOf("epub", "long", "epub")});
    EXPECT_EQ(check.exitStatus, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("No errors or warnings detected"), std::string::npos) << check.out << check.err;
}

// A document of more paragraph and run styles than a writer remembers (it
// forgets the oldest, so that memory stays flat): every style that a
// paragraph or a run names is defined once, the first ones met again at the
// end included, and as they were met.
TEST_F(WordProcessorFormats, EveryStyleNamedIsDefinedThoughThereAreMoreThanAWriterRemembers) {
    if (!Built("epub"))
        GTEST_SKIP() << "epub is not built into this host (libxml2, minizip)";
    constexpr int kStyles = 5000;
    auto calls = [](swhost::Sink &s) {
        for (int i = 0; i <= kStyles; ++i) {
            const int n = i % kStyles; // the last line has the first line's styles again
            s.OutSetting(SW_SETTING_INDENT, 0, 0, 2 * n);
            s.OutCharSize(10 + n);
            swtest::SendText(s, "w");
            s.OutSpecial(SW_SPECIAL_PARAGRAPH_END);
            s.OutBreak(SW_BREAK_LINE, 0);
        }
    };
    // Prints the paragraphs' count and the last one's indent and run size as defined.
    const char kDefinedOnce[] = R"py(
import collections, re, sys, zipfile, xml.etree.ElementTree as ET
package = zipfile.ZipFile(sys.argv[1])
if 'content.xml' in package.namelist():
    S, T = '{urn:oasis:names:tc:opendocument:xmlns:style:1.0}', '{urn:oasis:names:tc:opendocument:xmlns:text:1.0}'
    FO = '{urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0}'
    content = ET.fromstring(package.read('content.xml'))
    defined = list(ET.fromstring(package.read('styles.xml')).iter(S + 'style'))
    names = [style.get(S + 'name') for style in defined]
    assert len(names) == len(set(names)), [n for n, c in collections.Counter(names).items() if c > 1]
    used = {e.get(T + 'style-name') for e in content.iter() if e.get(T + 'style-name')}
    assert used <= set(names), used - set(names)
    paragraphs = list(content.iter(T + 'p'))
    last = paragraphs[-1]
    style = {s.get(S + 'name'): s for s in defined}
    indent = style[last.get(T + 'style-name')].find(S + 'paragraph-properties').get(FO + 'text-indent')
    size = style[last.find(T + 'span').get(T + 'style-name')].find(S + 'text-properties').get(FO + 'font-size')
else:
    X = '{http://www.w3.org/1999/xhtml}'
    css = package.read('OEBPS/styles/stylesheet.css').decode()
    names = re.findall(r'^\.(\w+) \{', css, re.M)
    assert len(names) == len(set(names)), [n for n, c in collections.Counter(names).items() if c > 1]
    rules = dict(re.findall(r'^\.(\w+) \{(.*)\}$', css, re.M))
    paragraphs = [p for name in sorted(package.namelist()) if name.endswith('.xhtml') and '/sections/' in name
                  for p in ET.fromstring(package.read(name)).iter(X + 'p')]
    used = {e.get('class') for p in paragraphs for e in p.iter() if e.get('class')}
    assert used <= set(names), used - set(names)
    indent = re.search(r'text-indent: ([^;]+);', rules[paragraphs[-1].get('class')]).group(1)
    size = re.search(r'font-size: ([^;]+);', rules[paragraphs[-1].find(X + 'span').get('class')]).group(1)
print(len(paragraphs), indent, size)
)py";
    for (const swhost::OutputFormat format : {swhost::OutputFormat::kOdt, swhost::OutputFormat::kEpub}) {
        SCOPED_TRACE(swhost::FormatInfo(format).name);
        std::optional<swtest::ProcessResult> styles = swtest::RunPython(kDefinedOnce, swtest::OutputOfCalls(format, calls));
        if (!styles)
            GTEST_SKIP() << "python3 is not installed";
        ASSERT_EQ(styles->exitStatus, 0) << styles->err;
        EXPECT_EQ(styles->out, std::to_string(kStyles + 1) + " 0.0000in 5.0000pt\n");
    }
}

// --compression small: the same members, byte for byte, in a smaller package.
TEST_F(WordProcessorFormats, SmallCompressionHoldsTheSameMembersInFewerBytes) {
    const char kSame[] = R"py(
import sys, zipfile
fast, small = (zipfile.ZipFile(path) for path in open(sys.argv[1]).read().split())
assert fast.namelist() == small.namelist()
for name in fast.namelist():
    assert fast.read(name) == small.read(name), name
print(sum(i.compress_size for i in fast.infolist()) > sum(i.compress_size for i in small.infolist()))
)py";
    for (const char *format : {"odt", "docx", "epub"}) {
        SCOPED_TRACE(format);
        const std::string small = dir_->path() + "/long-small." + format;
        swtest::ProcessResult converted = swtest::RunProcess(
            {SWTEST_SWCONV, "-t", format, "--compression", "small", "-o", small, dir_->path() + "/long.sw"});
        ASSERT_EQ(converted.exitStatus, 0) << converted.err;
        std::optional<swtest::ProcessResult> same = swtest::RunPython(kSame, PathOf(format, "long", format) + " " + small);
        if (!same)
            GTEST_SKIP() << "python3 is not installed";
        ASSERT_EQ(same->exitStatus, 0) << same->err;
        EXPECT_EQ(same->out, "True\n");
    }
}

// Two header/footer definitions, printer fonts of the three classes, a
// hanging numbered item and a figure that would run into the text before
// its decimal stop.
const char kPagedSource[] = R"src(header "Paged\x1A"
prelude 3 "\x01\x00\x02"
font 1 "Times Roman 12" size=120
font 2 "Courier 10" size=120
font 3 "Swiss 12" size=120
font 4 "Roman 14 Bold" size=140
header-footer "First running head" "First foot, page %p"
page-layout 0 0 720 10800 1 2
text "Body text of the first part."
paragraph-end
page-layout -360 0 720 10800 1 2
ruler 1:720
text "1."
tab
text "An item whose first line starts at the margin."
paragraph-end
page-layout 0 0 720 10800 1 2
ruler 1:720 2:2160
font-switch 0x01
text "Portsea"
tab
text "stock"
paragraph-end
font-switch 0x02
text "Swiss text."
font-switch 0x03
text "Roman bold."
font-switch 0x00
paragraph-end
header-footer "Second running head" "Second foot, page %p"
text "Body text of the second part."
paragraph-end
end
)src";

// Where each text went, as the packages hold it; the faces with their class.
const char kPagedParts[] = R"py(
import sys, zipfile, re, xml.etree.ElementTree as ET
path = open(sys.argv[1]).read().strip()
package = zipfile.ZipFile(path)
def text(xml):
    return ' '.join(re.sub(r'<[^>]+>', ' ', xml).split())
if path.endswith('.docx'):
    w = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
    body = package.read('word/document.xml').decode()
    for name in sorted(n for n in package.namelist() if n.startswith(('word/header', 'word/footer'))):
        part = package.read(name).decode()
        print(name.split('/')[1].rstrip('0123456789.xml'), text(part), 'PAGE' if ' PAGE ' in part else '')
    print('sections', body.count('<w:sectPr>'), 'references', body.count('<w:headerReference'))
    fonts = ET.fromstring(package.read('word/fontTable.xml'))
    for font in fonts.iter(w + 'font'):
        print('face', font.get(w + 'name'), font.find(w + 'family').get(w + 'val'), font.find(w + 'pitch').get(w + 'val'))
    styles = ET.fromstring(package.read('word/styles.xml'))
    faces = {f.get(w + 'name') for f in fonts.iter(w + 'font')}
    for holder in [ET.fromstring(body)] + [styles]:
        for run_fonts in holder.iter(w + 'rFonts'):
            assert run_fonts.get(w + 'ascii') in faces, run_fonts.get(w + 'ascii')
    for style in styles.iter(w + 'style'):
        if style.get(w + 'type') == 'character':
            print('character style', style.find(w + 'name').get(w + 'val'))
else:
    s = '{urn:oasis:names:tc:opendocument:xmlns:style:1.0}'
    body = package.read('content.xml').decode()
    styles = ET.fromstring(package.read('styles.xml'))
    for master in styles.iter(s + 'master-page'):
        for part in ('header', 'footer'):
            element = master.find(s + part)
            if element is not None:
                print(part, text(ET.tostring(element).decode()), 'PAGE' if list(element.iter('{urn:oasis:names:tc:opendocument:xmlns:text:1.0}page-number')) else '')
    print('page styles', len(list(styles.iter(s + 'master-page'))), 'starts', len([st for st in styles.iter(s + 'style') if st.get(s + 'master-page-name')]))
    for face in styles.iter(s + 'font-face'):
        print('face', face.get(s + 'name'), face.get(s + 'font-family-generic'), face.get(s + 'font-pitch'))
    for style in styles.iter(s + 'style'):
        if style.get(s + 'display-name'):
            print('character style', style.get(s + 'display-name'))
print('in the body:', [t for t in ('running head', 'foot') if t in text(body)])
)py";

TEST_F(WordProcessorFormats, RunningTextsGoToThePagesFacesResolveAndItemsHangInsideThePage) {
    const std::string source = dir_->Write("paged.swsrc", kPagedSource);
    const std::string document = dir_->path() + "/paged.sw";
    swtest::ProcessResult composed = swtest::RunProcess({SWTEST_SWCOMPOSE, source, "-o", document});
    ASSERT_EQ(composed.exitStatus, 0) << composed.err;
    // Each class's face with its family and pitch, and a character style
    // named after each printer font that text was set in.
    const std::string faces = "face Courier New modern fixed\nface Times New Roman roman variable\n"
                              "face Arial swiss variable\n"
                              "character style Times Roman 12\ncharacter style Courier 10\n"
                              "character style Swiss 12\ncharacter style Roman 14 Bold\n";
    const struct {
        const char *format;
        std::string parts;
    } cases[] = {
        {"docx", "footer First foot, page 1 PAGE\nfooter Second foot, page 1 PAGE\nheader First running head \n"
                 "header Second running head \nsections 2 references 2\n" + faces + "in the body: []\n"},
        {"odt", "header First running head \nfooter First foot, page PAGE\nheader Second running head \n"
                "footer Second foot, page PAGE\npage styles 2 starts 1\n" + faces + "in the body: []\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        const std::string output = dir_->path() + "/paged." + c.format;
        swtest::ProcessResult converted = swtest::RunProcess({SWTEST_SWCONV, "-t", c.format, "-o", output, document});
        ASSERT_EQ(converted.exitStatus, 0) << converted.err;
        std::optional<swtest::ProcessResult> parts = swtest::RunPython(kPagedParts, output);
        if (!parts)
            GTEST_SKIP() << "python3 is not installed";
        ASSERT_EQ(parts->exitStatus, 0) << parts->err;
        EXPECT_EQ(parts->out, c.parts);
    }
    if (soffice_.empty() || swtest::FindProgram("pdftotext").empty())
        GTEST_SKIP() << "LibreOffice or poppler-utils is not installed: the pages are not looked at";
    // Printed: each definition heads its page, the item's number stands at
    // the margin, and the figure follows the text before its stop.
    swtest::ProcessResult printed = swtest::RunProcess(
        {soffice_, "-env:UserInstallation=file://" + dir_->path() + "/profile", "--headless", "--convert-to", "pdf",
         "--outdir", dir_->path() + "/paged", dir_->path() + "/paged.odt", dir_->path() + "/paged.docx"});
    ASSERT_EQ(printed.exitStatus, 0) << printed.err;
    constexpr double kMarginPt = 36;
    for (const char *format : {"odt", "docx"}) {
        SCOPED_TRACE(format);
        const std::string pdf = dir_->path() + "/paged/paged.pdf";
        // LibreOffice names both PDFs alike: convert the other again after this one.
        swtest::ProcessResult one = swtest::RunProcess(
            {soffice_, "-env:UserInstallation=file://" + dir_->path() + "/profile", "--headless", "--convert-to", "pdf",
             "--outdir", dir_->path() + "/paged", dir_->path() + "/paged." + format});
        ASSERT_EQ(one.exitStatus, 0) << one.err;
        auto words = swtest::WordBoxes(pdf);
        ASSERT_EQ(words.count("First"), 2u); // head and foot
        ASSERT_EQ(words.count("1."), 1u);
        ASSERT_EQ(words.count("Body"), 1u); // the first page's
        EXPECT_LT(words.find("First")->second.yMin, words.find("Body")->second.yMin);
        EXPECT_NEAR(words.find("1.")->second.xMin, kMarginPt, 1.5);
        EXPECT_GT(words.find("An")->second.xMin, words.find("1.")->second.xMax);
        EXPECT_GT(words.find("stock")->second.xMin, words.find("Portsea")->second.xMax + 1);
    }
}

// The book of the same document: titled by its input, no author made up,
// every face a stack that ends in its generic family, the running texts
// set apart, the hanging item from a left indent, the figure in its
// decimal cell.
TEST_F(WordProcessorFormats, TheEpubNamesItsInputSetsItsFacesByClassAndItsRunningTextsApart) {
    if (!Built("epub"))
        GTEST_SKIP() << "epub is not built into this host (libxml2, minizip)";
    const std::string document = dir_->path() + "/paged.sw";
    swtest::ProcessResult composed =
        swtest::RunProcess({SWTEST_SWCOMPOSE, dir_->Write("paged.swsrc", kPagedSource), "-o", document});
    ASSERT_EQ(composed.exitStatus, 0) << composed.err;
    const std::string book = dir_->path() + "/paged.epub";
    swtest::ProcessResult converted = swtest::RunProcess({SWTEST_SWCONV, "-t", "epub", "-o", book, document});
    ASSERT_EQ(converted.exitStatus, 0) << converted.err;
    const char kParts[] = R"py(
import sys, zipfile, re
package = zipfile.ZipFile(open(sys.argv[1]).read().strip())
opf = package.read('OEBPS/content.opf').decode()
print(re.findall(r'<dc:title>([^<]*)', opf), 'creator' in opf)
css = package.read('OEBPS/styles/stylesheet.css').decode()
print(sorted({stack.split(',')[-1].strip() for stack in re.findall(r'font-family: ([^;]*);', css)}))
chapter = package.read('OEBPS/sections/section0001.xhtml').decode()
print(re.findall(r'<div class="(running [a-z]+)">', chapter))
hanging = re.search(r'<p class="(para\d+)"><span class="cell"[^>]*><span[^>]*>1\.</span>', chapter).group(1)
print(re.search(r'\.' + hanging + r' \{[^}]*\}', css).group(0).count('margin-left: 0.2500in'))
print(len(re.findall(r'<span class="cell decimal"', chapter)))
)py";
    std::optional<swtest::ProcessResult> parts = swtest::RunPython(kParts, book);
    if (!parts)
        GTEST_SKIP() << "python3 is not installed";
    ASSERT_EQ(parts->exitStatus, 0) << parts->err;
    EXPECT_EQ(parts->out, "['paged.sw'] False\n['monospace', 'sans-serif', 'serif']\n"
                          "['running header', 'running footer', 'running header', 'running footer']\n1\n1\n");
}

} // namespace
