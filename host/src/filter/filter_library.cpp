#include "swhost/filter_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#endif

#include <climits>
#include <cstdlib>
#include <utility>

namespace swhost {
namespace {

struct RequiredEntry {
    int position;
    const char *name;
};

// Positions the table must fill; the others are null by design.
constexpr RequiredEntry kRequiredEntries[] = {
    {SW_ENTRY_STREAM_OPEN, "VwStreamOpen"},       {SW_ENTRY_STREAM_SECTION, "VwStreamSection"},
    {SW_ENTRY_STREAM_READ, "VwStreamRead"},       {SW_ENTRY_STREAM_TELL, "VwStreamTell"},
    {SW_ENTRY_STREAM_SEEK, "VwStreamSeek"},       {SW_ENTRY_GET_INFO, "VwGetInfo"},
    {SW_ENTRY_GET_DATA, "VwGetData"},             {SW_ENTRY_SET_DATA, "VwSetData"},
    {SW_ENTRY_LOCAL_UP, "VwLocalUp"},             {SW_ENTRY_LOCAL_DOWN, "VwLocalDown"},
    {SW_ENTRY_ALLOC_PROC, "VwAllocProc"},         {SW_ENTRY_FREE_PROC, "VwFreeProc"},
    {SW_ENTRY_SET_USER, "VwSetUser"},             {SW_ENTRY_SET_SO_RTN, "VwSetSoRtn"},
    {SW_ENTRY_NOOP_14, "the no-op entry"},        {SW_ENTRY_NOOP_17, "the no-op entry"},
    {SW_ENTRY_NOOP_18, "the no-op entry"},
};

template <typename Fn>
Fn EntryAs(SwEntry entry) {
    return reinterpret_cast<Fn>(entry);
}

std::string Describe(const std::string &path) { return path.empty() ? "the linked filter" : path; }

#if defined(_WIN32)

// Hosts of such filters bind by ordinal; VwGetRtns is ordinal 6.
constexpr WORD kGetRtnsOrdinal = 6;

std::string LastErrorText() {
    DWORD code = GetLastError();
    char *text = nullptr;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = "error " + std::to_string(code);
    if (length > 0 && text != nullptr) {
        std::string said(text, length);
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ' ||
                                 said.back() == '.'))
            said.pop_back();
        if (!said.empty())
            message += " (" + said + ")";
    }
    LocalFree(text);
    return message;
}

void CloseLibrary(void *handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

} // namespace

FilterLibrary FilterLibrary::Load(const std::string &path) {
    if (path.empty())
        throw FilterLoadError("no filter library path given");
    // LoadLibrary looks a name without a path up in the DLL search path and
    // a relative path below each folder of it, the program's own first; a
    // user naming a file means that file, so the name is made absolute from
    // the current folder. It wants backslashes.
    std::string openPath = path;
    for (char &c : openPath)
        if (c == '/')
            c = '\\';
    DWORD needed = GetFullPathNameA(openPath.c_str(), 0, nullptr, nullptr);
    if (needed > 0) {
        std::string full(needed, '\0');
        DWORD length = GetFullPathNameA(openPath.c_str(), needed, &full[0], nullptr);
        if (length > 0 && length < needed)
            openPath = full.substr(0, length);
    }
    HMODULE handle = LoadLibraryA(openPath.c_str());
    if (handle == nullptr)
        throw FilterLoadError("cannot load filter library " + path + ": " + LastErrorText());
    FilterLibrary library;
    library.handle_ = handle;
    library.path_ = path;
    FARPROC entry = GetProcAddress(handle, MAKEINTRESOURCEA(kGetRtnsOrdinal));
    if (entry == nullptr)
        throw FilterLoadError("filter library " + path + " has no entry point VwGetRtns (ordinal " +
                              std::to_string(kGetRtnsOrdinal) + ")");
    // Through a plain function pointer: FARPROC says nothing of the arguments.
    library.FillTable(reinterpret_cast<VwGetRtnsFn>(reinterpret_cast<void (*)(void)>(entry)));
    return library;
}

std::string FilterLibrary::DefaultPath() {
    if (const char *named = std::getenv("SWFILTER_LIBRARY"); named != nullptr && *named != '\0')
        return named;
    char buffer[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    if (length == 0 || length >= sizeof buffer)
        return "swfilter.dll";
    std::string self(buffer, length);
    return self.substr(0, self.find_last_of("\\/") + 1) + "swfilter.dll";
}

#else

void CloseLibrary(void *handle) { dlclose(handle); }

} // namespace

FilterLibrary FilterLibrary::Load(const std::string &path) {
    if (path.empty())
        throw FilterLoadError("no filter library path given");
    // dlopen searches the system folders for a bare name; a user naming a
    // file means the file.
    std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    dlerror();
    void *handle = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *why = dlerror();
        throw FilterLoadError("cannot load filter library " + path + ": " +
                              (why != nullptr ? why : "unknown error"));
    }
    FilterLibrary library;
    library.handle_ = handle;
    library.path_ = path;
    auto getRtns = reinterpret_cast<VwGetRtnsFn>(dlsym(handle, "VwGetRtns"));
    if (getRtns == nullptr)
        throw FilterLoadError("filter library " + path + " has no entry point VwGetRtns");
    library.FillTable(getRtns);
    return library;
}

// Where the system's loader finds the installed filter by its soname (the
// library path, its cache, the system folders): the path it loaded.
static std::string FoundByTheLoader() {
    void *handle = dlopen(SWHOST_FILTER_SONAME, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr)
        return {};
    std::string path;
    link_map *map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr)
        path = map->l_name;
    dlclose(handle);
    return path.find('/') != std::string::npos ? path : std::string();
}

std::string FilterLibrary::DefaultPath() {
    if (const char *named = std::getenv("SWFILTER_LIBRARY"); named != nullptr && *named != '\0')
        return named;
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string self = length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
    std::string folder = self.substr(0, self.rfind('/') + 1);
    // In the build tree the filter lies beside the tools; installed, it is
    // in the library folder of the same prefix.
    std::string beside = folder + "libswfilter.so";
    if (access(beside.c_str(), F_OK) == 0)
        return beside;
    std::string installed = folder + SWHOST_BIN_TO_LIB + "/" + SWHOST_FILTER_SONAME;
    if (access(installed.c_str(), F_OK) == 0)
        return installed;
    // A program elsewhere that links the shared host library finds the
    // filter installed beside that library.
    Dl_info selfInfo;
    if (dladdr(reinterpret_cast<void *>(&FilterLibrary::DefaultPath), &selfInfo) != 0 &&
        selfInfo.dli_fname != nullptr) {
        std::string library = selfInfo.dli_fname;
        std::string besideLibrary = library.substr(0, library.rfind('/') + 1) + SWHOST_FILTER_SONAME;
        if (library.find('/') != std::string::npos && access(besideLibrary.c_str(), F_OK) == 0)
            return besideLibrary;
    }
    // A program linked to the static host library, anywhere: the installed filter.
    if (std::string found = FoundByTheLoader(); !found.empty())
        return found;
    return length > 0 ? beside : std::string("libswfilter.so");
}

#endif

FilterLibrary FilterLibrary::FromEntryPoint(VwGetRtnsFn getRtns) {
    FilterLibrary library;
    if (getRtns == nullptr)
        throw FilterLoadError("no VwGetRtns given");
    library.FillTable(getRtns);
    return library;
}

void FilterLibrary::FillTable(VwGetRtnsFn getRtns) {
    for (SwEntry &entry : table_)
        entry = nullptr;
    getRtns(table_, SW_ENTRY_COUNT);
    for (const RequiredEntry &required : kRequiredEntries) {
        if (table_[required.position] == nullptr)
            throw FilterLoadError(Describe(path_) + ": VwGetRtns left position " +
                                  std::to_string(required.position) + " (" + required.name +
                                  ") of the entry table null");
    }
    entries_.streamOpen = EntryAs<VwStreamOpenFn>(table_[SW_ENTRY_STREAM_OPEN]);
    entries_.streamSection = EntryAs<VwStreamCallFn>(table_[SW_ENTRY_STREAM_SECTION]);
    entries_.streamRead = EntryAs<VwStreamCallFn>(table_[SW_ENTRY_STREAM_READ]);
    entries_.streamTell = EntryAs<VwStreamCallFn>(table_[SW_ENTRY_STREAM_TELL]);
    entries_.streamSeek = EntryAs<VwStreamCallFn>(table_[SW_ENTRY_STREAM_SEEK]);
    entries_.getInfo = EntryAs<VwGetInfoFn>(table_[SW_ENTRY_GET_INFO]);
    entries_.getData = EntryAs<VwGetDataFn>(table_[SW_ENTRY_GET_DATA]);
    entries_.setData = EntryAs<VwSetDataFn>(table_[SW_ENTRY_SET_DATA]);
    entries_.localUp = EntryAs<VwLocalUpFn>(table_[SW_ENTRY_LOCAL_UP]);
    entries_.localDown = EntryAs<VwLocalDownFn>(table_[SW_ENTRY_LOCAL_DOWN]);
    entries_.allocProc = EntryAs<VwAllocProcFn>(table_[SW_ENTRY_ALLOC_PROC]);
    entries_.freeProc = EntryAs<VwFreeProcFn>(table_[SW_ENTRY_FREE_PROC]);
    entries_.setUser = EntryAs<VwSetUserFn>(table_[SW_ENTRY_SET_USER]);
    entries_.setSoRtn = EntryAs<VwSetSoRtnFn>(table_[SW_ENTRY_SET_SO_RTN]);
}

FilterLibrary::FilterLibrary(FilterLibrary &&other) noexcept { *this = std::move(other); }

FilterLibrary &FilterLibrary::operator=(FilterLibrary &&other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr)
            CloseLibrary(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
        for (int i = 0; i < SW_ENTRY_COUNT; ++i)
            table_[i] = other.table_[i];
        entries_ = other.entries_;
    }
    return *this;
}

FilterLibrary::~FilterLibrary() {
    if (handle_ != nullptr)
        CloseLibrary(handle_);
}

} // namespace swhost
