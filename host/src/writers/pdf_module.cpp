// The pdf row of the format table. The writer, with pango and cairo and
// the 35 or so libraries they load, is a module of its own (swhost-pdf.so)
// that is loaded the first time a pdf is made, so that no other format
// pays for it; where it is looked for is in docs/architecture.md.
#include "writer_factories.h"

#ifdef SWHOST_HAVE_PDF
#include "pdf_module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace swhost {

namespace {

// The module's entry, or why there is none.
struct LoadedModule {
    SwhostPdfWriterEntry make = nullptr;
    std::string failure;
};

std::string FolderOf(const std::string &path) { return path.substr(0, path.rfind('/') + 1); }

// The folder of the program or library that holds this code: swconv or a
// test program, the Python module, the shared host library.
std::string OwnFolder() {
    Dl_info info;
    link_map *map = nullptr;
    if (dladdr1(reinterpret_cast<void *>(&OwnFolder), &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP) !=
            0 &&
        map != nullptr && map->l_name != nullptr && map->l_name[0] == '/')
        return FolderOf(map->l_name);
    // The program itself, which the loader names by no path.
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? FolderOf(std::string(buffer, static_cast<size_t>(length))) : std::string();
}

// SWHOST_PDF_MODULE, where it is set; else the first that exists of: beside
// this code (the build tree, the Python package), the library folder's
// private one from the tools' folder and from the host library's, and
// that of the installed prefix.
std::vector<std::string> Candidates() {
    if (const char *named = std::getenv("SWHOST_PDF_MODULE"); named != nullptr && *named != '\0')
        return {named};
    std::vector<std::string> candidates;
    if (const std::string own = OwnFolder(); !own.empty()) {
        candidates.push_back(own + SWHOST_PDF_MODULE_NAME);
        candidates.push_back(own + SWHOST_BIN_TO_LIB + "/" + SWHOST_LIB_TO_PDF_MODULE + "/" + SWHOST_PDF_MODULE_NAME);
        candidates.push_back(own + SWHOST_LIB_TO_PDF_MODULE + "/" + SWHOST_PDF_MODULE_NAME);
    }
    candidates.push_back(SWHOST_PDF_MODULE_INSTALLED);
    return candidates;
}

LoadedModule Load() {
    const std::vector<std::string> candidates = Candidates();
    // The first that exists; where none does, the last, for the loader's reason.
    std::string path = candidates.back();
    for (const std::string &candidate : candidates)
        if (access(candidate.c_str(), F_OK) == 0) {
            path = candidate;
            break;
        }
    LoadedModule module;
    dlerror();
    // Never closed: its writers and what pango and cairo keep live on.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *why = dlerror();
        module.failure = "cannot load the pdf writer's module " + path + ": " + (why != nullptr ? why : "unknown error");
        if (candidates.size() > 1) {
            module.failure += " (none either at";
            for (size_t i = 0; i + 1 < candidates.size(); ++i)
                module.failure += (i == 0 ? " " : ", ") + candidates[i];
            module.failure += ")";
        }
        return module;
    }
    const char *entry = SWHOST_PDF_ENTRY_NAME(SWHOST_PDF_ENTRY);
    module.make = reinterpret_cast<SwhostPdfWriterEntry>(dlsym(handle, entry));
    if (module.make == nullptr) {
        dlclose(handle);
        module.failure = "the pdf writer's module " + path + " is of another build of swfilter " +
                         "(it has no entry " + entry + "); install the one of this build";
    }
    return module;
}

// Loaded once, by the first conversion to pdf of any thread.
const LoadedModule &Module() {
    static const LoadedModule module = Load();
    return module;
}

std::unique_ptr<Sink> LoadedPdfSink(std::ostream &out, const OutputOptions &options) {
    const LoadedModule &module = Module();
    if (module.make == nullptr)
        throw std::runtime_error(module.failure);
    std::unique_ptr<ParagraphWriter> writer(module.make(out, options));
    return Assembled(options, std::make_unique<GroupedWriter<std::unique_ptr<ParagraphWriter>>>(
                                  GroupingOf(options, true), std::move(writer)));
}

} // namespace

const SinkFactory kPdfSink = &LoadedPdfSink;

std::string WriterUnavailable(OutputFormat format) {
    return format == OutputFormat::kPdf ? Module().failure : std::string();
}

} // namespace swhost

#else
namespace swhost {
const SinkFactory kPdfSink = nullptr; // no cairo or pango in this build

std::string WriterUnavailable(OutputFormat) { return {}; }
} // namespace swhost
#endif
