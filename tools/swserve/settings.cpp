/*
 * Turns the command line, and a config file it may name, into a Settings, and holds the help text.
 * ParseSettings first gathers everything as name and value strings, puts the file's pairs ahead of
 * the command line's, and then hands them one by one to Apply, which checks the value and
 * overwrites the field. Since a later pair overwrites an earlier one, that order alone decides
 * which source wins. Errors travel up as a one-line message, and the number parsers leave their
 * result untouched when they refuse a text.
 */
#include "settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

namespace swserve {

bool ParseSize(const std::string &text, uint64_t *bytes) {
    // strtoull would skip leading blanks and take a sign, so the first character must be a digit:
    // "-1", "+5" and " 5" are all refused here.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    char *end = nullptr;
    errno = 0;
    const unsigned long long number = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0)
        return false;
    const std::string unit = end;
    int shift = 0;
    if (unit == "K" || unit == "k")
        shift = 10;
    else if (unit == "M")
        shift = 20;
    else if (unit == "G")
        shift = 30;
    else if (unit == "T")
        shift = 40;
    else if (!unit.empty())
        return false;
    // The right side is the largest number that survives the shift: for T it is 2^24 - 1, so
    // "16777215T" passes and "16777216T" is refused rather than wrapping to 0. "256M" fits and
    // becomes 256 << 20 = 268435456.
    if (shift != 0 && number > (~0ull >> shift))
        return false;
    *bytes = number << shift;
    return true;
}

namespace {

// Accepts a plain decimal from low to 1000000 and writes *value only on success. The empty text
// needs its own test, since strtoul would read it as 0 with nothing left over; the minus sign does
// too, because strtoul negates into the unsigned range instead of failing.
bool ParseCount(const std::string &text, unsigned low, unsigned *value) {
    char *end = nullptr;
    errno = 0;
    const unsigned long number = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || text[0] == '-' || number < low || number > 1'000'000)
        return false;
    *value = static_cast<unsigned>(number);
    return true;
}

// "127.0.0.1:9998", "[::1]:0", "localhost:8080".
bool ParseListen(const std::string &text, std::string *host, int *port) {
    // The last colon splits off the port, so those inside an IPv6 address stay with it: "[::1]:0"
    // gives "[::1]" and "0", and the brackets come off below.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    std::string address = text.substr(0, colon);
    if (address.front() == '[') {
        if (address.back() != ']')
            return false;
        address = address.substr(1, address.size() - 2);
    }
    unsigned number;
    if (address.empty() || !ParseCount(text.substr(colon + 1), 0, &number) || number > 65535)
        return false;
    *host = address;
    *port = static_cast<int>(number);
    return true;
}

// One setting by its long name; an error message, empty when it was taken.
std::string Apply(Settings *settings, const std::string &name, const std::string &value) {
    if (name == "listen") {
        if (!ParseListen(value, &settings->host, &settings->port))
            return "--listen wants ADDRESS:PORT (127.0.0.1:9998, [::1]:0), not '" + value + "'";
    } else if (name == "workers") {
        if (!ParseCount(value, 1, &settings->workers))
            return "--workers wants a count of at least 1, not '" + value + "'";
    } else if (name == "timeout") {
        if (!ParseCount(value, 1, &settings->timeoutSeconds))
            return "--timeout wants whole seconds, at least 1, not '" + value + "'";
    } else if (name == "max-size") {
        if (!ParseSize(value, &settings->maxSize) || settings->maxSize == 0)
            return "--max-size wants a size above 0 (bytes, or with K, M, G), not '" + value + "'";
    } else if (name == "max-memory") {
        if (!ParseSize(value, &settings->maxMemory))
            return "--max-memory wants a size (bytes, or with K, M, G; 0 for no limit), not '" + value + "'";
    } else if (name == "library") {
        settings->library = value;
    } else {
        return "unknown setting '" + name + "'";
    }
    return {};
}

// ParseSettings and ReadConfig both refuse a name that is not listed here, so a new setting needs
// an entry here as well as a branch in Apply.
bool TakesValue(const std::string &name) {
    return name == "listen" || name == "workers" || name == "timeout" || name == "max-size" || name == "max-memory" ||
           name == "library" || name == "config";
}

std::string Trimmed(const std::string &text) {
    const size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

// NAME = VALUE lines; '#' starts a comment line.
bool ReadConfig(const std::string &path, std::vector<std::pair<std::string, std::string>> *pairs, std::string *error) {
    std::ifstream file(path);
    if (!file) {
        *error = "cannot read the config file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        line = Trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        const size_t equals = line.find('=');
        // The first '=' splits the line, so a value may hold more of them: "library = /a=b" gives
        // "/a=b". The name config is refused below, so one file cannot pull in another.
        const std::string name = equals == std::string::npos ? line : Trimmed(line.substr(0, equals));
        if (equals == std::string::npos || !TakesValue(name) || name == "config") {
            *error = path + ":" + std::to_string(number) + ": expected NAME = VALUE with NAME one of listen, workers, "
                                                           "timeout, max-size, max-memory, library";
            return false;
        }
        pairs->emplace_back(name, Trimmed(line.substr(equals + 1)));
    }
    // getline ends the loop at the end of the file as well as on a read error; only the latter
    // sets badbit.
    if (file.bad()) {
        *error = "cannot read the config file " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

bool ParseSettings(int argc, char **argv, Settings *settings, std::string *error) {
    std::vector<std::pair<std::string, std::string>> given;
    std::string config;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        // Help and version only set a flag; the words after them are still parsed, and an error
        // there still makes the call fail.
        if (word == "-h" || word == "--help") {
            settings->help = true;
            continue;
        }
        if (word == "--version") {
            settings->version = true;
            continue;
        }
        if (word.compare(0, 2, "--") != 0) {
            *error = "unexpected argument '" + word + "'";
            return false;
        }
        std::string name = word.substr(2), value;
        const size_t equals = name.find('=');
        if (equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        } else if (TakesValue(name)) {
            if (i + 1 == argc) {
                *error = "--" + name + " wants a value";
                return false;
            }
            value = argv[++i];
        }
        if (!TakesValue(name)) {
            *error = "unknown option '" + word + "'";
            return false;
        }
        // The file is read after the loop, so --config may stand anywhere; when it is given twice,
        // the last one counts.
        if (name == "config")
            config = value;
        else
            given.emplace_back(name, value);
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!config.empty() && !ReadConfig(config, &pairs, error))
        return false;
    // The command line wins over the file.
    pairs.insert(pairs.end(), given.begin(), given.end());
    for (const auto &[name, value] : pairs) {
        *error = Apply(settings, name, value);
        if (!error->empty())
            return false;
    }
    // Apply refuses a count of 0, so a 0 here means that neither source set it.
    // hardware_concurrency may return 0 when it cannot tell, hence the floor of 1.
    if (settings->workers == 0)
        settings->workers = std::max(1u, std::thread::hardware_concurrency());
    return true;
}

// The defaults named in this text are written out by hand and have to follow the initializers in
// Settings.
std::string HelpText() {
    return "usage: swserve [OPTIONS]\n"
           "A conversion server: documents PUT over HTTP come back as text, XHTML, JSON\n"
           "metadata or any output format, each converted in a worker process of its own.\n"
           "\n"
           "  --listen ADDR:PORT   where to listen (default 127.0.0.1:9998; port 0: any free one)\n"
           "  --workers N          worker processes (default: one per processor)\n"
           "  --timeout S          seconds a conversion may take before its worker is killed (default 120)\n"
           "  --max-size SIZE      the largest upload, e.g. 256M (default); larger ones get 413\n"
           "  --max-memory SIZE    address space of a worker, e.g. 2G (default); 0: no limit\n"
           "  --library PATH       the filter library (default: the one beside the program)\n"
           "  --config FILE        NAME = VALUE lines of the options above; the command line wins\n"
           "  -h, --help           this text\n"
           "  --version            the version\n"
           "\n"
           "Endpoints: PUT /tika, /tika/{text,html,xml,json,md}, /rmeta, /rmeta/{text,html,xml,markdown,ignore},\n"
           "/meta, /detect/stream, /convert/FORMAT; GET /version, /tika, /healthz, /metrics.\n"
           "See docs/server.md (man swserve).\n";
}

} // namespace swserve
