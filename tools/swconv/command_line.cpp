/*
 * Turns the program's arguments into a filled CommandLine and composes the help text.
 * ParseCommandLine walks the words in order, looks an option up in kOptions and hands it with its
 * value to Apply, which stores it in the CommandLine. Check then judges the finished combination,
 * so the order in which options were typed does not matter to it. A failure anywhere travels back
 * as false with a message in *error; nothing is printed here, and the CommandLine keeps what was
 * stored before the failure. Names of formats and encodings are taken from the swhost tables, for
 * the messages and the help alike.
 */
#include "command_line.h"

#include <swhost/code_page.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>
#include <string_view>

namespace swconv {

namespace {

// Digits only, no sign or blanks; base 10, or 16 after 0x when allowed.
std::optional<uint32_t> ParseUnsigned32(std::string_view text, bool allowHex) {
    // The size test wants at least one character after the prefix: a bare "0x" stays in base 10
    // and is refused at its x.
    int base = 10;
    if (allowHex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Without this test an empty value, as in --jobs=, would skip the loop and come out as 0.
    if (text.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        // The range is tested after each digit, not at the end: value is at most 4294967295 before
        // this step, so the product cannot overflow 64 bits, however long the text. For
        // "4294967296" the last step is 429496729 * 10 + 6, one above the limit, and the text is
        // refused.
        value = value * base + digit;
        if (value > UINT32_MAX)
            return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

// Joins names for a sentence: {a} gives "a", {a, b} gives "a or b", {a, b, c} gives "a, b or c".
// The first position is tested before the last, so a single name gets no "or" before it. A count
// of 0 gives an empty string.
std::string Names(const char *const *names, size_t count) {
    std::string list;
    for (size_t i = 0; i < count; ++i)
        list += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::string(names[i]);
    return list;
}

// Collects pointers to the names in the format table, in the table's order; Names copies the text
// before the vector goes away.
std::string FormatNames() {
    std::vector<const char *> names;
    for (const swhost::OutputFormatInfo &info : swhost::OutputFormats())
        names.push_back(info.name);
    return Names(names.data(), names.size());
}

// Keeps the table's order, which EncodingOptionLines relies on to find the first name at the start
// of the result.
std::string EncodingNames() {
    std::vector<const char *> names;
    for (const swhost::EncodingInfo &info : swhost::Encodings())
        names.push_back(info.name);
    return Names(names.data(), names.size());
}

// Words filled into lines of at most kHelpWidth columns, each after an
// indent as long as `lead`, the first after `lead`.
constexpr size_t kHelpWidth = 79;
// Columns are counted in bytes, so lead and words should be plain ASCII for the lines to align.
// With a lead of 26 characters, 53 columns are left for words on each line. The result ends with a
// newline, so help lines can follow it directly.
std::string Filled(const std::string &lead, const std::string &words) {
    const std::string indent(lead.size(), ' ');
    std::string out = lead, line;
    size_t at = 0;
    while (at < words.size()) {
        // find gives npos once no space is left; min turns that into the end of the text, so the
        // last word is taken like the others.
        const size_t end = std::min(words.find(' ', at), words.size());
        const std::string word = words.substr(at, end - at);
        // The 1 is the space that would join the word to the line. A word too long for the width
        // is put on a line of its own and not cut; the test for an empty line keeps it from first
        // pushing out a blank one.
        if (!line.empty() && lead.size() + line.size() + 1 + word.size() > kHelpWidth) {
            out += line + "\n" + indent;
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        // Steps over the space. After the last word this lands one past the end of the text, which
        // ends the loop.
        at = end + 1;
    }
    // The last line is still pending here, since the loop moves a line to the output only when the
    // next word does not fit.
    return out + line + "\n";
}

// The lines of -e: the encodings of the table, the default first.
std::string EncodingOptionLines() {
    std::string names = EncodingNames();
    // The list begins with the first encoding's name, so that name's length is the position just
    // after it: a five-letter name puts the note at index 5, before the separator. The table must
    // not be empty, as front() needs an element.
    names.insert(std::string(swhost::Encodings().front().name).size(), " (the default)");
    return Filled("  -e, --encoding NAME     ",
                  "code page of bytes 0x80..0xFF: " + names + "; see --list-encodings");
}

// One row of the option table. The long name is also the key by which Apply chooses what to do,
// and takesValue tells the parser whether to use up a value.
struct Option {
    char shortName; // 0: none
    const char *longName;
    bool takesValue;
};

// A row added here needs its own branch in Apply: a name without one falls through to the actions
// and would act as --version. It also needs its lines in HelpText, which are written by hand. The
// '0' of --null is the character zero, a real short name, unlike the 0 that marks a row without
// one.
const Option kOptions[] = {
    {'t', "to", true},           {'o', "output", true},          {'e', "encoding", true},
    {0, "expand-tabs", false},   {'O', "output-dir", true},      {'r', "recursive", false},
    {0, "files-from", true},     {'j', "jobs", true},            {0, "force", false},
    {0, "skip-existing", false}, {0, "report", true},            {'q', "quiet", false},
    {0, "library", true},        {0, "break-every", true},       {0, "break-value", true},
    {0, "revisit", false},       {0, "info", false},             {0, "list-output-formats", false},
    {0, "list-encodings", false}, {'h', "help", false},          {0, "version", false},
    {'0', "null", false},
    {0, "keep-lines", false},    {0, "pandoc-api", true},        {0, "title", true},
    {0, "compression", true},
    {0, "paper", true},
    {0, "identify", false},      {0, "json", false},             {0, "any-file", false},
    {0, "non-documents-ok", false},
};

// Expects the name without its dashes and without "=value". The match is exact, so an abbreviation
// such as --enc is unknown. The pointer leads into the static table and stays valid.
const Option *FindLong(std::string_view name) {
    for (const Option &option : kOptions)
        if (name == option.longName)
            return &option;
    return nullptr;
}

// A name of 0 would match the first row without a letter; that cannot arise from a command-line
// word, which ends at its first NUL.
const Option *FindShort(char name) {
    for (const Option &option : kOptions)
        if (option.shortName == name)
            return &option;
    return nullptr;
}

// One option with its value; false with a message on a bad value.
bool Apply(const Option &option, std::string_view value, CommandLine *line, std::string *error) {
    // Short and long spellings meet here: both reach this function as a table row, so the messages
    // name the long form even when the user typed the letter.
    const std::string name = option.longName;
    const std::string shown = "--" + name;
    // Refuses an empty text, as from -o "" or --title=. Check reads an empty output, folder, list,
    // report, library or title as "not given", so an empty value let through here would be
    // silently ignored.
    auto needsText = [&](const char *what) {
        if (!value.empty())
            return true;
        *error = shown + " needs " + what;
        return false;
    };
    if (name == "to") {
        // When an option with a value is repeated, the later value replaces the earlier one, here
        // and in the branches below.
        std::optional<swhost::OutputFormat> format = swhost::ParseOutputFormat(value);
        if (!format) {
            *error = "unknown output format '" + std::string(value) + "' (use " + FormatNames() + ")";
            return false;
        }
        line->format = *format;
        // The format alone cannot tell an explicit choice of the default from no choice.
        // CheckIdentify needs the difference to refuse -t; the other ...Given flags exist for the
        // same reason.
        line->formatGiven = true;
    } else if (name == "encoding") {
        std::optional<swhost::Encoding> encoding = swhost::ParseEncoding(value);
        if (!encoding) {
            *error = "unknown encoding '" + std::string(value) + "' (use " + EncodingNames() + ")";
            return false;
        }
        line->outputOptions.encoding = *encoding;
        line->encodingGiven = true;
    } else if (name == "output") {
        if (!needsText("a file name"))
            return false;
        line->output = value;
    } else if (name == "output-dir") {
        if (!needsText("a folder"))
            return false;
        line->outputDir = value;
    } else if (name == "files-from") {
        if (!needsText("a file name (- for standard input)"))
            return false;
        line->filesFrom = value;
    } else if (name == "report") {
        if (!needsText("a file name"))
            return false;
        line->report = value;
    } else if (name == "library") {
        if (!needsText("a path"))
            return false;
        line->library = value;
    } else if (name == "jobs") {
        std::optional<uint32_t> jobs = ParseUnsigned32(value, false);
        // 0 is refused not just as a senseless count: jobs == 0 is how the checks below recognise
        // that --jobs was not given.
        if (!jobs || *jobs == 0 || *jobs > 1024) {
            *error = "--jobs needs a whole number from 1 to 1024, not '" + std::string(value) + "'";
            return false;
        }
        line->jobs = *jobs;
    } else if (name == "break-every") {
        std::optional<uint32_t> every = ParseUnsigned32(value, false);
        // As with jobs, 0 is kept free to mean "not given", so no separate flag is needed.
        if (!every || *every == 0) {
            *error = "--break-every needs a whole number from 1 to 4294967295, not '" + std::string(value) + "'";
            return false;
        }
        line->drive.breakEvery = *every;
    } else if (name == "break-value") {
        // Hexadecimal is allowed here, so 0x10 is 16. Unlike the two counts above, 0 is a valid
        // value, hence the flag that records the option's presence.
        std::optional<uint32_t> breakValue = ParseUnsigned32(value, true);
        if (!breakValue) {
            *error = "--break-value needs a 32-bit unsigned number, not '" + std::string(value) + "'";
            return false;
        }
        line->drive.breakValue = *breakValue;
        line->breakValueGiven = true;
    } else if (name == "pandoc-api") {
        // The text is compared as it stands, not as a number: "1.220" or "1.23.1" is refused.
        if (value == "1.22") {
            line->outputOptions.pandocApi = swhost::PandocApi::k1_22;
        } else if (value == "1.23") {
            line->outputOptions.pandocApi = swhost::PandocApi::k1_23;
        } else {
            *error = "--pandoc-api needs 1.22 (pandoc 2.x) or 1.23 (pandoc 3.x), not '" + std::string(value) + "'";
            return false;
        }
        line->pandocApiGiven = true;
    } else if (name == "compression") {
        const std::optional<swhost::Compression> compression = swhost::ParseCompression(value);
        if (!compression) {
            *error = "--compression needs fast or small, not '" + std::string(value) + "'";
            return false;
        }
        line->outputOptions.compression = *compression;
        line->compressionGiven = true;
    } else if (name == "paper") {
        const std::optional<swhost::Paper> paper = swhost::ParsePaper(value);
        if (!paper) {
            *error = "--paper needs letter or a4, not '" + std::string(value) + "'";
            return false;
        }
        line->outputOptions.paper = *paper;
        line->paperGiven = true;
    } else if (name == "title") {
        if (!needsText("a text"))
            return false;
        line->outputOptions.title = value;
    } else if (name == "keep-lines") {
        line->outputOptions.keepLines = true;
    } else if (name == "expand-tabs") {
        line->outputOptions.expandTabs = true;
    } else if (name == "recursive") {
        line->recursive = true;
    } else if (name == "force") {
        line->force = true;
    } else if (name == "null") {
        line->nullSeparated = true;
    } else if (name == "skip-existing") {
        line->skipExisting = true;
    } else if (name == "quiet") {
        line->quiet = true;
    } else if (name == "revisit") {
        line->drive.revisit = true;
    } else if (name == "json") {
        line->json = true;
    } else if (name == "any-file") {
        line->anyFile = true;
    } else if (name == "non-documents-ok") {
        line->nonDocumentsOk = true;
    } else {
        // Actions: the first one named wins, except that --help always does.
        Action action = name == "identify"              ? Action::kIdentify
                        : name == "info"                ? Action::kInfo
                        : name == "list-output-formats" ? Action::kListFormats
                        : name == "list-encodings"      ? Action::kListEncodings
                        : name == "help"                ? Action::kHelp
                                                        : Action::kVersion;
        // kConvert stands for "no action named so far". So --version --info stays at the version,
        // while --version --help becomes help, and a later action cannot displace help.
        if (action == Action::kHelp || line->action == Action::kConvert)
            line->action = action;
    }
    return true;
}

// The first option of `given` that is set, or null.
const char *FirstGiven(std::initializer_list<std::pair<const char *, bool>> given) {
    // The order of the list decides which option the message names when several are set. The flags
    // are computed by the caller before the call.
    for (const auto &[option, set] : given)
        if (set)
            return option;
    return nullptr;
}

// Standard input can be read through once, so a second use would find it already at its end. Both
// "-" as an input and --files-from - count: "swconv -O out - --files-from -" reaches 2 and is
// refused.
bool CheckStandardInput(const CommandLine &line, std::string *error) {
    size_t standardInputs = 0;
    // The comparison adds 1 for "-" and 0 for another name. A "-" given after "--" is stored the
    // same way and counts too.
    for (const std::string &input : line.inputs)
        standardInputs += input == "-";
    if (line.filesFrom == "-")
        ++standardInputs;
    if (standardInputs > 1) {
        *error = "standard input named more than once";
        return false;
    }
    return true;
}

// A new option that affects conversions alone belongs in this list, or --identify would accept it
// without effect. Options that choose or read the inputs, such as --recursive and --files-from,
// are left out because they still have a use here.
bool CheckIdentify(const CommandLine &line, std::string *error) {
    // Identification converts nothing: the options of conversions do nothing.
    const char *idle = FirstGiven({
        {"-o", !line.output.empty()},       {"-O", !line.outputDir.empty()},    {"--report", !line.report.empty()},
        {"--force", line.force},            {"--skip-existing", line.skipExisting}, {"--any-file", line.anyFile},
        {"--expand-tabs", line.outputOptions.expandTabs}, {"--revisit", line.drive.revisit},
        {"-e", line.encodingGiven},         {"--jobs", line.jobs != 0},
        {"--keep-lines", line.outputOptions.keepLines}, {"--pandoc-api", line.pandocApiGiven},
        {"--title", !line.outputOptions.title.empty()}, {"--compression", line.compressionGiven},
        {"--paper", line.paperGiven}, {"-t", line.formatGiven},
        {"--break-every", line.drive.breakEvery != 0}, {"--break-value", line.breakValueGiven},
        {"--library", !line.library.empty()},
    });
    if (idle != nullptr) {
        *error = std::string(idle) + " does nothing with --identify, which converts nothing";
        return false;
    }
    // Returned from here because Check leaves through this function and does not reach its own
    // call of the same test.
    return CheckStandardInput(line, error);
}

// The tests run from the action to the details of a conversion, and the first that fails supplies
// the message. A new test that concerns conversions alone must come after the return for other
// actions, or it would also stop --help and --version.
bool Check(const CommandLine &line, std::string *error) {
    if (line.action == Action::kInfo && !line.inputs.empty()) {
        *error = "--info takes no FILE";
        return false;
    }
    // Help is excepted so that --json --help still shows the help instead of an error.
    if (line.json && line.action != Action::kIdentify && line.action != Action::kHelp) {
        *error = "--json goes with --identify (for a document as JSON, use -t json)";
        return false;
    }
    // Must come before the next test, which would let --identify pass without its own checks.
    if (line.action == Action::kIdentify)
        return CheckIdentify(line, error);
    // Help, version, the lists and --info end here, so contradictory conversion options do not
    // keep them from running: "--help --force" is accepted though --force alone needs -O.
    if (line.action != Action::kConvert)
        return true;
    if (line.nonDocumentsOk && line.anyFile) {
        *error = "--non-documents-ok does nothing with --any-file, which converts every input";
        return false;
    }
    // An option that does nothing for the chosen output is refused, so that
    // a user does not take it for done.
    const swhost::OutputFormatInfo &format = swhost::FormatInfo(line.format);
    // Ties an option to the trait a format must have for it to take effect. The loop below treats
    // the rows alike, so another option of this kind needs a row and no further code.
    struct FormatOption {
        const char *option;
        bool given;
        swhost::FormatTrait trait;
        const char *outputs; // which outputs it is for
    };
    const FormatOption formatOptions[] = {
        {"--expand-tabs", line.outputOptions.expandTabs, swhost::kTabsAsSpaces, "the outputs that lay tabs out"},
        {"--revisit", line.drive.revisit, swhost::kShowsCalls, "the outputs of the filter's calls"},
        {"--keep-lines", line.outputOptions.keepLines, swhost::kParagraphs, "the outputs with paragraphs"},
        {"--pandoc-api", line.pandocApiGiven, swhost::kPandocModel, "pandoc's model"},
        {"--title", !line.outputOptions.title.empty(), swhost::kTitled, "the outputs that carry one"},
        {"--compression", line.compressionGiven, swhost::kZipPackage, "the zip packages"},
        {"--paper", line.paperGiven, swhost::kPaged, "the outputs set on pages"},
    };
    for (const FormatOption &option : formatOptions) {
        // Formats are asked for a trait, not compared by name, so a new format with the right
        // traits accepts these options without a change here.
        if (option.given && !format.Has(option.trait)) {
            const std::string names = swhost::FormatNamesWith(option.trait);
            // A list without a space holds a single name, and the message then uses it directly,
            // as in "--pandoc-api is for pandoc output, not html". With several names the general
            // description comes first and the names follow in brackets. An empty list has no space
            // either, which is why it is tested before this flag is used.
            const bool one = names.find(' ') == std::string::npos;
            if (names.empty())
                *error = std::string(option.option) + " is for " + option.outputs + ", which this build does not write";
            else
                *error = std::string(option.option) + " is for " +
                         (one ? names + " output" : std::string(option.outputs) + " (" + names + ")") + ", not " +
                         format.name;
            return false;
        }
    }
    // The reverse of the table above: here having the trait rules the option out. encodingGiven is
    // needed because the encoding has a value even when -e was not typed.
    if (line.encodingGiven && format.Has(swhost::kShowsCalls)) {
        *error = std::string("-e does nothing for ") + format.name + " output, which shows the numbers the filter sends";
        return false;
    }
    // The value is returned at every N-th OutBreak, so without an N there would be no call to
    // return it from.
    if (line.breakValueGiven && line.drive.breakEvery == 0) {
        *error = "--break-value needs --break-every N";
        return false;
    }
    // -O alone decides between one output and many; the number of inputs does not. A single input
    // with -O is still a batch.
    const bool batch = !line.outputDir.empty();
    if (!line.output.empty() && batch) {
        *error = "-o and -O do not go together: -o names one output file, -O a folder for many";
        return false;
    }
    if (batch && !line.outputOptions.title.empty()) {
        // One title would name every document of the batch alike.
        *error = "--title names one document, not those of -O DIR: there each output takes its input's name";
        return false;
    }
    // --null says how the paths in the list are separated, so it has no meaning without a list.
    if (line.nullSeparated && line.filesFrom.empty()) {
        *error = "--null needs --files-from LIST";
        return false;
    }
    // Both say what happens to an output that already exists, and they say opposite things.
    if (line.force && line.skipExisting) {
        *error = "--force and --skip-existing do not go together";
        return false;
    }
    // Without a folder there is one output, so the options that manage many files would do
    // nothing. --quiet is not in the list and is accepted either way.
    if (!batch) {
        const char *batchOnly = FirstGiven({
            {"--recursive", line.recursive},   {"--files-from", !line.filesFrom.empty()},
            {"--report", !line.report.empty()}, {"--skip-existing", line.skipExisting},
            {"--force", line.force},           {"--jobs", line.jobs != 0},
        });
        if (batchOnly != nullptr) {
            *error = std::string(batchOnly) + " needs -O DIR";
            return false;
        }
        // No input or one input passes with every format. Two or more without -O have to become
        // one output, which works only for formats whose results can follow one another.
        if (line.inputs.size() > 1 && !format.Has(swhost::kJoinable)) {
            *error = std::string("several inputs make one ") + format.name + " output only with -O DIR (" +
                     swhost::FormatNamesWith(swhost::kJoinable) + " can be joined)";
            return false;
        }
    }
    // Comes last, so a wrong combination of options is reported before a doubled standard input.
    return CheckStandardInput(line, error);
}

} // namespace

// The names of formats and encodings are filled in at run time, so the help lists what this build
// has. The empty string in front makes the first + a string operation. Neighbouring literals join
// by themselves, but a + is needed on both sides of a call such as Filled. Fixed lines are wrapped
// by hand, with their text starting at the same column as the filled ones.
std::string HelpText() {
    return std::string() +
    "Usage: swconv [OPTIONS] [FILE...]\n"
    "       swconv [OPTIONS] -O DIR [-r] [FILE|DIR...] [--files-from LIST]\n"
    "\n"
    "Converts SmartWare II documents through the filter library. With no FILE,\n"
    "or when FILE is -, reads standard input. Output goes to standard output,\n"
    "to -o FILE, or with -O DIR to one file per document inside DIR.\n"
    "\n"
    "Output:\n" +
    Filled("  -t, --to FORMAT         ", FormatNames() + " (text by default); see --list-output-formats") +
    "  -o, --output FILE       write to FILE (replaced only once complete); - or\n"
    "                          /dev/stdout is standard output as it is\n" +
    EncodingOptionLines() +
    "      --expand-tabs       text: tabs as spaces up to the ruler's stops\n" +
    Filled("      --keep-lines        ", "keep every line break of the document instead of joining the lines of a "
                                            "paragraph (" + swhost::FormatNamesWith(swhost::kParagraphs) + ")") +
    "      --pandoc-api V      pandoc: the JSON API, 1.22 (the default; pandoc 2.x)\n"
    "                          or 1.23 (pandoc 3.x)\n"
    "      --title TEXT        a title for the outputs that carry one (without it,\n"
    "                          html and epub take FILE's name); not with -O\n" +
    Filled("      --paper PAPER       ", "letter (the default) or a4: the page of " +
                                            swhost::FormatNamesWith(swhost::kPaged) + " (html: in print)") +
    "      --compression HOW   the zip packages (odt, docx, epub where built): fast\n"
    "                          (the default) or small, smaller and slower\n"
    "\n"
    "Many documents:\n"
    "  -O, --output-dir DIR    convert every input into DIR, named after the input\n"
    "  -r, --recursive         convert the files under each DIR given\n"
    "      --files-from LIST   also convert the paths listed in LIST, one a line\n"
    "                          (- for standard input); a listed - is a file\n"
    "  -0, --null              the paths in LIST end with NUL bytes (find -print0)\n"
    "  -j, --jobs N            convert N documents at once (default: one per\n"
    "                          processor); the outputs do not depend on N\n"
    "      --force             replace outputs that exist\n"
    "      --skip-existing     leave inputs whose output exists (to resume a run)\n"
    "      --report FILE       one JSON line per document: input, output, bytes,\n"
    "                          status, verdict, reason, warnings, time (- for\n"
    "                          standard output)\n"
    "  -q, --quiet             no progress bar and no summary\n"
    "\n"
    "What the inputs are (docs/identify.md):\n"
    "      --identify          tell for each input whether it is a document, a\n"
    "                          damaged one (and where) or none, and convert nothing\n"
    "      --json              with --identify: one JSON object per line\n"
    "      --any-file          convert inputs that are not documents as well;\n"
    "                          otherwise each is refused with the reason\n"
    "      --non-documents-ok  inputs that are not documents are told and counted\n"
    "                          but fail nothing: the status is as if they were\n"
    "                          not given (for scripts run with set -e)\n"
    "\n"
    "The filter and its calls:\n"
    "      --library PATH      the filter library (default: the one beside swconv,\n"
    "                          libswfilter.so, or swfilter.dll on Windows)\n"
    "      --break-every N     every N-th OutBreak within one VwStreamRead call\n"
    "                          returns the break value (N 1 or more); otherwise 0\n"
    "      --break-value V     what those OutBreak calls return (0..4294967295,\n"
    "                          decimal or 0x hexadecimal; default 1)\n"
    "      --revisit           trace: save the position after the section start and\n"
    "                          after each read that did not end the document, then\n"
    "                          read once more from each, in order\n"
    "      --info              describe the filter library and exit\n"
    "\n"
    "      --list-output-formats  list the output formats and exit\n"
    "      --list-encodings    list the encodings and exit\n"
    "  -h, --help              show this text and exit\n"
    "      --version           show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0    done\n"
    "  1    several inputs failed for different reasons, or with -O any failed\n"
    "       or is not a document; --identify: an input is damaged or not a\n"
    "       document\n"
    "  2    wrong command line\n"
    "  3    the filter did not end a document: it kept returning from reads\n"
    "       without reaching the end (stopped after 10 million and four for\n"
    "       each byte of the document), or read the same bytes again and again\n"
    "  4    the filter refused a document\n"
    "  5    an input cannot be read, or it changed while it was read\n"
    "  6    the filter library cannot be loaded\n"
    "  7    an output cannot be written\n"
    "  8    an input is not a document (see --identify, --any-file,\n"
    "       --non-documents-ok)\n"
    "  9    an output would have been an input itself (by any name): refused,\n"
    "       whatever --force says\n"
    "  10   memory ran out\n"
    "  130  interrupted; no half-written output is left\n"
    "\n"
    "The manual: docs/swconv.md\n"
    "Each output format: docs/format-NAME.md\n";
}

// Expects a CommandLine with its default values: options only set things and do not reset them, so
// values from an earlier parse would remain. Parsing stops at the first bad word, so later
// mistakes are not reported.
bool ParseCommandLine(int argc, char **argv, CommandLine *line, std::string *error) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // The order of the tests matters: after "--" a word like -x is a file, and emptiness is
        // tested before the first character is looked at. An empty word is kept as an input rather
        // than dropped.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            line->inputs.emplace_back(arg);
            continue;
        }
        // The first "--" is swallowed. A second one is caught by the test above and becomes an
        // input.
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Captures i by reference: taking the next word as the value also moves the main loop past
        // it, so it is not parsed again as an option or an input.
        auto valueOf = [&](std::optional<std::string_view> attached,
                           std::string_view shown) -> std::optional<std::string_view> {
            // An attached value counts even when empty: --title= yields an empty title, which
            // Apply refuses, and does not reach for the next word.
            if (attached)
                return attached;
            // The next word is taken whatever it looks like. That is what makes "-o -" work, and
            // it also means "-o --force" names a file called --force.
            if (i + 1 < argc)
                return std::string_view(argv[++i]);
            *error = "option " + std::string(shown) + " needs a value";
            return std::nullopt;
        };
        if (arg.substr(0, 2) == "--") {
            std::string_view name = arg.substr(2);
            std::optional<std::string_view> attached;
            // Splits at the first equals sign, so the value may contain more of them: --title=a=b
            // gives the name title and the value a=b.
            if (size_t equals = name.find('='); equals != std::string_view::npos) {
                attached = name.substr(equals + 1);
                name = name.substr(0, equals);
            }
            const Option *option = FindLong(name);
            if (option == nullptr) {
                *error = "unknown option --" + std::string(name);
                return false;
            }
            // Tests whether a value is present, not whether it has text, so --force= is refused as
            // well.
            if (!option->takesValue && attached) {
                *error = "option --" + std::string(name) + " takes no value";
                return false;
            }
            // Starts as a present but empty value, so that a flag, which skips valueOf, can still
            // be dereferenced below.
            std::optional<std::string_view> value = std::string_view();
            // The value is fetched only for options that take one; otherwise a flag would swallow
            // the word after it. The substring cuts the text back to "--name" for the message. If
            // the value is absent, valueOf has already set *error.
            if (option->takesValue && !(value = valueOf(attached, arg.substr(0, 2 + name.size()))))
                return false;
            if (!Apply(*option, *value, line, error))
                return false;
            continue;
        }
        // Short options: flags may be grouped (-rq); a value follows its
        // letter in the same word (-thtml) or in the next one (-t html).
        for (size_t k = 1; k < arg.size(); ++k) {
            const Option *option = FindShort(arg[k]);
            if (option == nullptr) {
                *error = "unknown option -" + std::string(1, arg[k]);
                return false;
            }
            if (!option->takesValue) {
                if (!Apply(*option, {}, line, error))
                    return false;
                continue;
            }
            // Stays unset when the letter ends the word, which sends valueOf to the next word. The
            // rest is taken as it is, so -t=html passes "=html", with the sign.
            std::optional<std::string_view> attached;
            if (k + 1 < arg.size())
                attached = arg.substr(k + 1);
            std::optional<std::string_view> value = valueOf(attached, std::string("-") + arg[k]);
            if (!value || !Apply(*option, *value, line, error))
                return false;
            // The rest of the word was the value, or there was none left, so its characters must
            // not be read as further options.
            break;
        }
    }
    // Checked only now because the rules depend on the final state: in "--paper a4 -t html" the
    // format that --paper is judged against comes after it.
    return Check(*line, error);
}

} // namespace swconv
