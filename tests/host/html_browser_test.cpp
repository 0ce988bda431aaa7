// The sample memo as a browser lays it out: the built swcompose and swconv
// make the page, headless Chromium renders it inside a harness page of the
// test's own (the output holds no script, so the harness measures it from
// outside, through an iframe) and the harness writes what it measured into
// its DOM, which Chromium dumps.
#include "pdf_words.h"
#include "process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Walks the PATH directories in order and returns the first entry that this process may execute,
// or an empty string when there is none; callers test for that with empty(). An unset PATH falls
// back to /usr/bin and /bin. An empty entry between two colons stands for the current directory,
// as it does in a shell, so it becomes "./name".
std::string FindOnPath(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// SWTEST_CHROMIUM names the browser; otherwise chromium on the PATH.
std::string Chromium() {
    // An empty SWTEST_CHROMIUM counts as unset. Any other value is returned as it stands, with no
    // PATH search, so it has to be a path and not a bare program name.
    const char *named = std::getenv("SWTEST_CHROMIUM");
    if (named != nullptr && *named != '\0')
        return named;
    return FindOnPath("chromium");
}

// Headless Chromium bounded in time, with a profile of its own in `dir`.
std::vector<std::string> BrowserCommand(const std::string &timeout, const std::string &chromium,
                                        const swtest::TempDir &dir) {
    std::vector<std::string> args = {timeout, "-k", "5", "60", chromium, "--headless", "--disable-gpu",
                                     "--no-first-run", "--disable-background-networking",
                                     "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
                                     "--allow-file-access-from-files", "--user-data-dir=" + dir.path() + "/profile"};
    if (geteuid() == 0)
        args.push_back("--no-sandbox"); // the sandbox refuses to run as root
    // The command is not complete yet: the caller adds the window size or print options, and the
    // URL last. Runs that pass the same `dir` share one profile, so they must follow one another
    // and not overlap.
    return args;
}

// Measures the page in the iframe once everything has loaded and writes
// one "key=value" line per measurement into #result.
const char kHarness[] = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>harness</title></head>
<body style="margin:0">
<iframe id="page" src="sample.html" style="width:1000px;height:1400px;border:0;display:block"></iframe>
<pre id="result">not measured</pre>
<script>
window.addEventListener('load', function () {
  var out = [];
  function put(key, value) { out.push(key + '=' + value); }
  try {
    var doc = document.getElementById('page').contentDocument;
    var win = doc.defaultView;
    // The text node whose text is `text` (or holds it, when !exact).
    function node(text, exact) {
      var walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT);
      for (var n = walker.nextNode(); n; n = walker.nextNode())
        if (exact ? n.data === text : n.data.indexOf(text) >= 0) return n;
      throw new Error('no text ' + text);
    }
    function style(text) { return win.getComputedStyle(node(text, false).parentElement); }
    function left(text) {
      var range = doc.createRange();
      range.selectNodeContents(node(text, true));
      return range.getBoundingClientRect().left;
    }
    function box(element) { return element.getBoundingClientRect(); }
    put('title', doc.title);
    put('scripts', doc.getElementsByTagName('script').length);
    put('loads', doc.querySelectorAll('[src],[href],link,img,iframe,object,embed').length);
    put('text', JSON.stringify(doc.body.innerText));

    var memo = style('MEMORANDUM');
    put('memo.family', memo.fontFamily);
    put('memo.weight', memo.fontWeight);
    put('memo.size', parseFloat(memo.fontSize));
    put('subject.decoration', style('Stock count at the end').textDecorationLine);
    var aisle = style('Aisle');
    put('aisle.family', aisle.fontFamily);
    put('aisle.style', aisle.fontStyle);
    var note = style('Keep this memo');
    put('note.family', note.fontFamily);
    put('note.size', parseFloat(note.fontSize));
    put('body.family', style('All branch managers').fontFamily);
    put('body.size', parseFloat(style('All branch managers').fontSize));

    var to = node('All branch managers', true).parentElement.closest('p');
    put('to.p.left', box(to).left);
    put('to.p.height', box(to).height);
    put('to.left', left('All branch managers'));
    put('from.left', left('Accounts office'));
    put('re.left', left('Stock count at the end of the quarter'));

    put('aisle.left', left('Aisle'));
    put('counted.left', left('Counted by'));
    put('fowler.left', left('J. Fowler'));
    put('osei.left', left('M. Osei'));
    put('sheets.left', left('Sheets'));
    put('twelve.left', left('12'));
    put('nine.left', left('9'));
    var thanks = node('Thank you.', true);
    var thanksBox = box(thanks.parentElement.closest('p'));
    var range = doc.createRange();
    range.selectNodeContents(thanks);
    var thanksText = range.getBoundingClientRect();
    put('thanks.offcentre', (thanksText.left + thanksText.right) / 2 - (thanksBox.left + thanksBox.right) / 2);

    var closing = node('Count sheets must reach', false).parentElement.closest('p');
    put('closing.align', win.getComputedStyle(closing).textAlign);
    put('left.align', win.getComputedStyle(to).textAlign);
    var empty = doc.querySelector('p.empty');
    put('empty.height', box(empty).height);
    // The reflowed paragraph's lines, one rectangle each.
    var first = node('The quarterly stock count', false).parentElement.closest('p');
    var lines = doc.createRange();
    lines.selectNodeContents(first);
    var tops = Array.prototype.map.call(lines.getClientRects(), function (r) { return r.top; })
        .filter(function (top, i, all) { return all.indexOf(top) === i; }).sort(function (a, b) { return a - b; });
    put('pitch', tops[1] - tops[0]);
    put('lines', tops.length);
    put('field', doc.querySelector('.field[data-field="page"]').textContent);
  } catch (e) {
    put('error', e);
  }
  document.getElementById('result').textContent = out.join('\n');
});
</script>
</body></html>
)html";

// Chromium dumps the DOM as HTML, so the text the harness wrote comes back with these three
// characters escaped. The ampersand has to be last in the table: "&amp;lt;" must become "&lt;",
// and with the ampersand first it would be decoded a second time into "<".
std::string Unescape(std::string text) {
    const std::pair<const char *, const char *> entities[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    // Each search resumes one past the character just put in, so a replacement is not read again:
    // "&amp;amp;" gives "&amp;" and not "&".
    for (const auto &[entity, character] : entities)
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::strlen(entity), character);
    return text;
}

// Turns the dumped #result element back into key and value pairs. The map is empty when the
// element is not found, and also when it still reads "not measured", since that line holds no
// equals sign. A key that occurs twice keeps its last value.
std::map<std::string, std::string> Measurements(const std::string &dom) {
    std::map<std::string, std::string> values;
    size_t start = dom.find("<pre id=\"result\">");
    size_t end = dom.find("</pre>", start);
    // When the opening tag is missing, the second search starts at npos and finds nothing either,
    // so the substring below is taken only with both ends known.
    if (start == std::string::npos || end == std::string::npos)
        return values;
    start += std::strlen("<pre id=\"result\">");
    std::stringstream lines(Unescape(dom.substr(start, end - start)));
    // Every measurement has to fit on one line, which is why the harness passes the page text
    // through JSON.stringify before writing it out.
    for (std::string line; std::getline(lines, line);) {
        // The split is at the first equals sign, so a value may contain more of them.
        size_t equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// Composes the sample, converts it to HTML, has the browser measure it through kHarness and
// compares the numbers. The checks on programs and exit statuses are assertions, since nothing
// after them means anything if they fail; the checks on the layout are expectations, so one run
// reports every difference.
TEST(HtmlInBrowser, SampleMemoShowsItsFontsAttributesAlignmentAndTabStops) {
    std::string chromium = Chromium();
    if (chromium.empty())
        GTEST_SKIP() << "no chromium on the PATH and SWTEST_CHROMIUM not set (apt-get install chromium)";
    // A missing browser skips the test, but one named in SWTEST_CHROMIUM that cannot be executed
    // fails it, so a mistyped setting does not pass for a skip.
    ASSERT_EQ(access(chromium.c_str(), X_OK), 0) << "SWTEST_CHROMIUM=" << chromium << " is no program";
    std::string timeout = FindOnPath("timeout");
    ASSERT_FALSE(timeout.empty()) << "timeout (coreutils) is needed to bound the browser";

    swtest::TempDir dir;
    std::string document = dir.path() + "/sample.sw";
    swtest::ProcessResult composed = swtest::RunProcess(
        {SWTEST_SWCOMPOSE, std::string(SWTEST_SOURCE_DIR) + "/examples/sample.swsrc", "-o", document});
    ASSERT_EQ(composed.exitStatus, 0) << composed.err;
    // Without -o the converter writes the page to standard output, where it is picked up from the
    // process result.
    swtest::ProcessResult converted = swtest::RunProcess({SWTEST_SWCONV, "--to", "html", document});
    ASSERT_EQ(converted.exitStatus, 0) << converted.err;
    // The name is fixed by the iframe in kHarness, whose src is the relative "sample.html"; both
    // files must therefore lie in the same directory.
    dir.Write("sample.html", converted.out);
    std::string harness = dir.Write("harness.html", kHarness);

    std::vector<std::string> args = BrowserCommand(timeout, chromium, dir);
    // The window has the size of the iframe in the harness, 1000 by 1400 pixels.
    args.push_back("--window-size=1000,1400");
    args.push_back("--dump-dom");
    // The path must be absolute: its leading slash is the third one of the file URL.
    args.push_back("file://" + harness);
    swtest::ProcessResult browser = swtest::RunProcess(args);
    ASSERT_EQ(browser.exitStatus, 0) << browser.Describe() << "\n" << browser.err;

    std::map<std::string, std::string> m = Measurements(browser.out);
    // An empty map means the load handler never wrote its results. A handler that threw leaves an
    // "error" entry instead, beside whatever it had measured up to then, and the next assertion
    // shows it.
    ASSERT_FALSE(m.empty()) << "no measurements in:\n" << browser.out;
    ASSERT_EQ(m.count("error"), 0u) << m["error"];
    // Reads a measurement as a number. A missing key is reported by name and then reads as 0,
    // because the lookup inserts an empty string and atof makes 0 of that; the count has to be
    // taken before the lookup for this reason.
    auto number = [&](const std::string &key) {
        EXPECT_EQ(m.count(key), 1u) << key;
        return std::atof(m[key].c_str());
    };

    EXPECT_EQ(m["title"], "sample.sw");
    EXPECT_EQ(m["scripts"], "0");
    // No element of the page has a src or href or is of a kind that loads something, so the page
    // stands on its own without other files.
    EXPECT_EQ(m["loads"], "0");
    // The tabs are written as a backslash and a t because the text was measured as a JSON string,
    // where a tab character appears in that escaped form.
    for (const char *line : {"MEMORANDUM", "To:\\tAll branch managers", "Re:\\tStock count at the end of the quarter",
                             "Aisle\\tCounted by\\tSheets", "5-9\\tM. Osei\\t9", "page {page}", "Printed {date} at {time}",
                             "hold up the quarter's accounts for every branch."})
        EXPECT_NE(m["text"].find(line), std::string::npos) << line << " in " << m["text"];

    // Fonts of the table as installed faces of their class, sizes from half
    // points, attributes.
    EXPECT_EQ(m["memo.family"].rfind("\"Times New Roman\""), 0u) << m["memo.family"];
    // Computed font weights are numbers, and bold reads as 700.
    EXPECT_EQ(m["memo.weight"], "700");
    EXPECT_NEAR(number("memo.size"), 16, 0.01); // 12pt
    EXPECT_EQ(m["subject.decoration"], "underline");
    EXPECT_EQ(m["aisle.family"], m["memo.family"]);
    EXPECT_EQ(m["aisle.style"], "italic");
    // rfind gives the last place the name occurs, so 0 means that the family list starts with it
    // and does not repeat it.
    EXPECT_EQ(m["note.family"].rfind("\"Courier New\""), 0u) << m["note.family"]; // the draft face
    // A CSS inch is 96px or 72pt, so points times 4/3 are pixels: 8.5pt is 11.33px.
    EXPECT_NEAR(number("note.size"), 8.5 * 4 / 3, 0.01);
    EXPECT_EQ(m["body.family"], m["note.family"]); // "Mono 10"
    // The 4.0 matters: 10 * 4 / 3 in integers would be 13, and 13.33px is further from that than
    // the tolerance allows.
    EXPECT_NEAR(number("body.size"), 10 * 4.0 / 3, 0.01);

    // Tabs: the text after a tab starts at its stop (1440 twips, 72pt, 96px
    // from the paragraph's edge), and the columns of the table line up.
    double toLeft = number("to.left");
    EXPECT_NEAR(toLeft - number("to.p.left"), 96, 0.5);
    // The three heading entries follow labels of different widths, so equal left edges show that
    // the tab stop places them and not the length of the label.
    EXPECT_NEAR(number("from.left"), toLeft, 0.5);
    EXPECT_NEAR(number("re.left"), toLeft, 0.5);
    double counted = number("counted.left");
    EXPECT_NEAR(counted - number("aisle.left"), 96, 0.5);
    EXPECT_NEAR(number("fowler.left"), counted, 0.5);
    EXPECT_NEAR(number("osei.left"), counted, 0.5);
    double sheets = number("sheets.left");
    // 2160 twips are 108pt at 20 twips to the point, and 108pt are 144px.
    EXPECT_NEAR(sheets - counted, 144, 0.5); // 3600 - 1440 twips
    EXPECT_NEAR(number("twelve.left"), sheets, 0.5);
    EXPECT_NEAR(number("nine.left"), sheets, 0.5);
    EXPECT_NEAR(number("aisle.left"), number("to.p.left"), 0.5); // the table starts at the margin

    // Alignment, blank lines and the line pitch of single spacing (12pt).
    EXPECT_EQ(m["closing.align"], "start");
    // The harness compares the middle of the text with the middle of its paragraph; 0 is exactly
    // centred, and a pixel either way is allowed.
    EXPECT_NEAR(number("thanks.offcentre"), 0, 1); // the closing thanks, centred
    EXPECT_EQ(m["left.align"], "start");
    // An empty paragraph would collapse to no height in a browser unless the page gives it one;
    // here it must keep a full line, 12pt or 16px.
    EXPECT_NEAR(number("empty.height"), 16, 0.5);
    // One line's height also shows that the text after the tab did not wrap below its label.
    EXPECT_NEAR(number("to.p.height"), 16, 0.5);
    // The pitch is the distance between the first two distinct line tops. If the paragraph had
    // only one line the harness would write NaN, and this comparison would fail.
    EXPECT_NEAR(number("pitch"), 16, 0.5);
    EXPECT_GE(number("lines"), 2); // the lines of a paragraph reflow as one
    EXPECT_EQ(m["field"], "{page}");
}

// The report's page at 480px holds every tab row on one line (the sheet
// scrolls instead), and printed it has no desk and no row broken.
const char kNarrowHarness[] = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>harness</title></head>
<body style="margin:0">
<iframe id="page" src="report.html" style="width:480px;height:1400px;border:0;display:block"></iframe>
<pre id="result">not measured</pre>
<script>
window.addEventListener('load', function () {
  var out = [];
  try {
    var doc = document.getElementById('page').contentDocument;
    var rows = doc.querySelectorAll('p.row');
    var wrapped = 0;
    for (var i = 0; i < rows.length; ++i) {
      // One line high, or it wrapped.
      var pitch = parseFloat(doc.defaultView.getComputedStyle(rows[i]).lineHeight);
      if (rows[i].getBoundingClientRect().height > 1.5 * pitch) ++wrapped;
    }
    var page = doc.querySelector('.page');
    out.push('rows=' + rows.length, 'wrapped=' + wrapped, 'scrolls=' + (page.scrollWidth > page.clientWidth));
  } catch (e) {
    out.push('error=' + e);
  }
  document.getElementById('result').textContent = out.join('\n');
});
</script>
</body></html>
)html";

// Checks one converted file twice: on screen at 480px through kNarrowHarness, then printed to PDF,
// where the background is judged from a picture of the first page and the rows from the positions
// of their words.
TEST(HtmlInBrowser, ReportKeepsItsTabRowsWholeAtNarrowWidthsAndInPrint) {
    std::string chromium = Chromium();
    if (chromium.empty())
        GTEST_SKIP() << "no chromium on the PATH and SWTEST_CHROMIUM not set (apt-get install chromium)";
    const std::string timeout = FindOnPath("timeout");
    ASSERT_FALSE(timeout.empty()) << "timeout (coreutils) is needed to bound the browser";
    swtest::TempDir dir;
    const std::string document = dir.path() + "/report.sw";
    swtest::ProcessResult composed = swtest::RunProcess(
        {SWTEST_SWCOMPOSE, std::string(SWTEST_SOURCE_DIR) + "/examples/report.swsrc", "-o", document});
    ASSERT_EQ(composed.exitStatus, 0) << composed.err;
    // Written to a file by name, since the iframe of the harness loads it as "report.html" and the
    // print run opens it directly.
    const std::string html = dir.path() + "/report.html";
    swtest::ProcessResult converted = swtest::RunProcess({SWTEST_SWCONV, "--to", "html", "-o", html, document});
    ASSERT_EQ(converted.exitStatus, 0) << converted.err;

    std::vector<std::string> narrow = BrowserCommand(timeout, chromium, dir);
    narrow.push_back("--window-size=480,1400");
    narrow.push_back("--dump-dom");
    narrow.push_back("file://" + dir.Write("harness.html", kNarrowHarness));
    swtest::ProcessResult measured = swtest::RunProcess(narrow);
    ASSERT_EQ(measured.exitStatus, 0) << measured.Describe() << "\n" << measured.err;
    std::map<std::string, std::string> m = Measurements(measured.out);
    ASSERT_EQ(m.count("error"), 0u) << m["error"];
    EXPECT_EQ(m["rows"], "9"); // the rows of both tables and the one after them
    // A row counts as wrapped above one and a half times its line height, halfway between one line
    // and two, so rounding of heights does not matter.
    EXPECT_EQ(m["wrapped"], "0");
    // The sheet's content is wider than the sheet itself, so it is the sheet that gives way and
    // not the rows.
    EXPECT_EQ(m["scrolls"], "true");

    const std::string pdf = dir.path() + "/report.pdf";
    std::vector<std::string> print = BrowserCommand(timeout, chromium, dir);
    // Without this Chromium prints its own header and footer, whose text would be in the PDF along
    // with the page's.
    print.push_back("--no-pdf-header-footer");
    print.push_back("--print-to-pdf=" + pdf);
    // The report itself is printed and not the harness, so that its own print styles apply.
    print.push_back("file://" + html);
    swtest::ProcessResult printed = swtest::RunProcess(print);
    ASSERT_EQ(printed.exitStatus, 0) << printed.Describe() << "\n" << printed.err;

    // The page in grey levels: the desk (#e6e6e6) would cover most of it.
    const std::string pdftoppm = swtest::FindProgram("pdftoppm");
    // The screen checks have run by now, and a failure among them still counts after the skip.
    if (pdftoppm.empty())
        GTEST_SKIP() << "poppler-utils is not installed: the printed page is not looked at";
    swtest::ProcessResult pictured =
        swtest::RunProcess({pdftoppm, "-r", "30", "-f", "1", "-l", "1", "-gray", pdf, dir.path() + "/page"});
    ASSERT_EQ(pictured.exitStatus, 0) << pictured.err;
    // pdftoppm adds the page number to the name it is given and pads it to the digits of the page
    // count, so "page-1" holds for a report of fewer than ten pages.
    std::ifstream pgm(dir.path() + "/page-1.pgm", std::ios::binary);
    std::string magic;
    size_t width = 0, height = 0, depth = 0;
    pgm >> magic >> width >> height >> depth;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixels whose value happens to be that of a space or newline.
    pgm.get();
    // The buffer iterator takes the bytes as they are, where reading with >> would drop those that
    // look like whitespace.
    const std::string pixels((std::istreambuf_iterator<char>(pgm)), {});
    ASSERT_EQ(magic, "P5");
    // One byte per pixel; a header read wrongly or a file cut short shows here.
    ASSERT_EQ(pixels.size(), width * height);
    size_t grey = 0;
    // The desk's e6 is 230, so 224 to 236 takes in six levels either side and leaves out white at
    // 255. The cast is needed because a signed char would hold 230 as -26.
    for (const char pixel : pixels)
        grey += static_cast<unsigned char>(pixel) >= 224 && static_cast<unsigned char>(pixel) <= 236;
    // Under one percent is allowed for the soft edges of letters: a picture of 255 by 330 pixels
    // has 84,150 of them and may hold up to 840 in this range.
    EXPECT_LT(grey, pixels.size() / 100) << "of " << pixels.size() << " pixels";

    // Each row's first and last cells print on one line.
    auto words = swtest::WordBoxes(pdf);
    // The first pair names its type so that the bare braces after it can be read as pairs too.
    for (const auto &[first, last] : {std::pair<const char *, const char *>{"Portsea", "41,204.50"},
                                      {"Total", "94,283.25"}, {"Brass", "640"}, {"Sash", "85"}}) {
        // The amount must occur once, so that the lookup below can only mean that word; both
        // counts also keep find() from returning the end.
        ASSERT_EQ(words.count(last), 1u) << last;
        ASSERT_GE(words.count(first), 1u) << first;
        EXPECT_NEAR(words.find(first)->second.yMin, words.find(last)->second.yMin, 1) << first << " ... " << last;
    }
}

// Large type, hanging items and a decimal column, laid out at a phone's
// width and printed.
const char kLayoutSource[] = R"src(header "Layout\x1A"
prelude 3 "\x01\x00\x02"
font 1 "Roman 10" size=100
font 2 "Roman 24 Bold" size=240 attrs=0x0400
font 3 "Swiss 36" size=360
page-layout 0 0 720 10800 1 2
font-switch 0x01
text "Price list and terms of trade for the spring quarter"
font-switch 0x00
paragraph-end
font-switch 0x02
text "Thirty-six point heading that wraps"
font-switch 0x00
paragraph-end
page-layout -360 0 720 10800 1 2
ruler 1:720
text "1."
tab
text "Goods are sent within fourteen days of the order, carriage paid above the amount in the list."
paragraph-end
text "2."
tab
text "Prices hold until the end of the quarter."
paragraph-end
page-layout 0 0 720 10800 1 2
ruler 1:720 2:5040
text "Hinges"
tab
text "4.50"
paragraph-end
text "Ladder"
tab
text "1,234.75"
paragraph-end
text "Cord"
tab
text "12.25"
paragraph-end
end
)src";

// WIDTH is a placeholder that the test fills in before writing the page. "wrapped" counts the
// steps from one line to the next and not the lines, so a title on three lines adds 2; rectangles
// whose tops differ by less than a pixel belong to the same line. The points are found as text
// nodes made of a point and two digits alone, so the page has to keep the decimals apart from the
// whole number.
const char kLayoutHarness[] = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>harness</title></head>
<body style="margin:0">
<iframe id="page" src="layout.html" style="width:WIDTHpx;height:1400px;border:0;display:block"></iframe>
<pre id="result">not measured</pre>
<script>
window.addEventListener('load', function () {
  var out = [];
  try {
    var doc = document.getElementById('page').contentDocument;
    // The line boxes of the large type, one rectangle per line: none may
    // reach into the next.
    var overlaps = 0, lines = 0;
    doc.querySelectorAll('span[style*="font-size:24pt"], span[style*="font-size:36pt"]').forEach(function (span) {
      var range = doc.createRange();
      range.selectNodeContents(span);
      var rects = Array.prototype.slice.call(range.getClientRects()).sort(function (a, b) { return a.top - b.top; });
      for (var i = 1; i < rects.length; ++i) {
        if (rects[i].top - rects[i - 1].top < 1) continue;
        ++lines;
        if (rects[i - 1].bottom > rects[i].top + 0.5) ++overlaps;
      }
    });
    out.push('wrapped=' + lines, 'overlaps=' + overlaps);
    // The points of the decimal column.
    var points = [];
    var walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT);
    for (var n = walker.nextNode(); n; n = walker.nextNode())
      if (/^\.\d\d$/.test(n.data)) {
        var r = doc.createRange();
        r.setStart(n, 0);
        r.setEnd(n, 1);
        points.push(r.getBoundingClientRect().left);
      }
    out.push('points=' + points.length, 'spread=' + (Math.max.apply(null, points) - Math.min.apply(null, points)));
  } catch (e) {
    out.push('error=' + e);
  }
  document.getElementById('result').textContent = out.join('\n');
});
</script>
</body></html>
)html";

// Converts kLayoutSource once, measures it at a phone's and a desktop's width, then prints it and
// reads the word positions from the PDF.
TEST(HtmlInBrowser, LargeTypeKeepsItsLinesApartHangingItemsPrintTheirNumbersAndPointsLineUp) {
    std::string chromium = Chromium();
    if (chromium.empty())
        GTEST_SKIP() << "no chromium on the PATH and SWTEST_CHROMIUM not set (apt-get install chromium)";
    const std::string timeout = FindOnPath("timeout");
    ASSERT_FALSE(timeout.empty()) << "timeout (coreutils) is needed to bound the browser";
    swtest::TempDir dir;
    const std::string document = dir.path() + "/layout.sw";
    swtest::ProcessResult composed =
        swtest::RunProcess({SWTEST_SWCOMPOSE, dir.Write("layout.swsrc", kLayoutSource), "-o", document});
    ASSERT_EQ(composed.exitStatus, 0) << composed.err;
    const std::string html = dir.path() + "/layout.html";
    swtest::ProcessResult converted = swtest::RunProcess({SWTEST_SWCONV, "--to", "html", "-o", html, document});
    ASSERT_EQ(converted.exitStatus, 0) << converted.err;

    for (const char *width : {"320", "1000"}) {
        std::string harness = kLayoutHarness;
        // The search is case sensitive and so passes over the CSS property "width" to the
        // placeholder. Each pass starts from a fresh copy, which still has it.
        harness.replace(harness.find("WIDTH"), 5, width);
        std::vector<std::string> args = BrowserCommand(timeout, chromium, dir);
        args.push_back(std::string("--window-size=") + width + ",1400");
        args.push_back("--dump-dom");
        args.push_back("file://" + dir.Write("harness.html", harness));
        swtest::ProcessResult measured = swtest::RunProcess(args);
        ASSERT_EQ(measured.exitStatus, 0) << measured.Describe() << "\n" << measured.err;
        std::map<std::string, std::string> m = Measurements(measured.out);
        ASSERT_EQ(m.count("error"), 0u) << m["error"];
        // This makes the overlap check below mean something at the narrow width, since titles on
        // one line each could not overlap. Three steps are reached, for example, by one title on
        // three lines and the other on two.
        if (std::string(width) == "320")
            EXPECT_GE(std::atoi(m["wrapped"].c_str()), 3) << "the titles wrap at 320px";
        EXPECT_EQ(m["overlaps"], "0") << width;
        // The count has to be checked beside the spread: with no points found, the spread would be
        // minus infinity and pass the limit below.
        EXPECT_EQ(m["points"], "3");
        // The whole numbers run from one digit to "1,234", so equal positions show that the column
        // is aligned on the point and not on either edge of the text.
        EXPECT_LT(std::atof(m["spread"].c_str()), 0.5) << width << "px: the points stand apart";
    }

    // Printed, the hanging item's number stands inside the page, at the
    // margin of the lines around it.
    const std::string pdf = dir.path() + "/layout.pdf";
    std::vector<std::string> print = BrowserCommand(timeout, chromium, dir);
    print.push_back("--no-pdf-header-footer");
    print.push_back("--print-to-pdf=" + pdf);
    print.push_back("file://" + html);
    swtest::ProcessResult printed = swtest::RunProcess(print);
    ASSERT_EQ(printed.exitStatus, 0) << printed.Describe() << "\n" << printed.err;
    auto words = swtest::WordBoxes(pdf);
    // An empty result is taken as the PDF reader not being installed, and only the print checks
    // are skipped.
    if (words.empty())
        GTEST_SKIP() << "poppler-utils is not installed: the printed page is not read";
    ASSERT_EQ(words.count("1."), 1u);
    ASSERT_EQ(words.count("Hinges"), 1u);
    // "Hinges" starts a line at the margin, so a number hung outside the page or cut off would not
    // share its left edge.
    EXPECT_NEAR(words.find("1.")->second.xMin, words.find("Hinges")->second.xMin, 1);
    // The item's text starts to the right of where its number ends, so the two do not run into
    // each other.
    EXPECT_GT(words.find("Goods")->second.xMin, words.find("1.")->second.xMax);
}

} // namespace
