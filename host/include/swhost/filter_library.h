// A loaded filter library and its entry-point table.
#ifndef SWHOST_FILTER_LIBRARY_H
#define SWHOST_FILTER_LIBRARY_H

#include <swfilter/swfilter.h>

#include <stdexcept>
#include <string>

namespace swhost {

// Thrown when a filter cannot be loaded or its entry table is unusable; the
// message is one line, fit to show a user.
class FilterLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The entry points as VwGetRtns hands them out, cast to their types.
struct FilterEntries {
    VwStreamOpenFn streamOpen = nullptr;
    VwStreamCallFn streamSection = nullptr;
    VwStreamCallFn streamRead = nullptr;
    VwStreamCallFn streamTell = nullptr;
    VwStreamCallFn streamSeek = nullptr;
    VwGetInfoFn getInfo = nullptr;
    VwGetDataFn getData = nullptr;
    VwSetDataFn setData = nullptr;
    VwLocalUpFn localUp = nullptr;
    VwLocalDownFn localDown = nullptr;
    VwAllocProcFn allocProc = nullptr;
    VwFreeProcFn freeProc = nullptr;
    VwSetUserFn setUser = nullptr;
    VwSetSoRtnFn setSoRtn = nullptr;
};

// Owns a dlopen handle (a LoadLibrary module on Windows, whose VwGetRtns is
// taken by its ordinal), or none for a filter linked in, and the table that
// its VwGetRtns filled. Movable, not copyable; every call goes through the
// table, never through the library's other exports.
class FilterLibrary {
public:
    // Loads the shared library at `path` and asks VwGetRtns for a table of
    // SW_ENTRY_COUNT entries. A path without '/' is taken relative to the
    // current directory, never searched for. Throws FilterLoadError.
    static FilterLibrary Load(const std::string &path);

    // Builds the table from a VwGetRtns that is already in the process (a
    // filter linked statically, as the filter's own tests do). Throws
    // FilterLoadError when the table lacks entries.
    static FilterLibrary FromEntryPoint(VwGetRtnsFn getRtns);

    // The library that the environment variable SWFILTER_LIBRARY names, when
    // set; else libswfilter.so in the folder of the running executable; for
    // an installed tool, the filter in the library folder of its prefix; for
    // a program linked to the shared host library, the filter beside that
    // library; for any other program (one linked to the static host library),
    // the installed filter where the system's loader finds libswfilter.so.0.
    // On Windows, SWFILTER_LIBRARY or swfilter.dll beside the executable.
    static std::string DefaultPath();

    FilterLibrary(FilterLibrary &&other) noexcept;
    FilterLibrary &operator=(FilterLibrary &&other) noexcept;
    FilterLibrary(const FilterLibrary &) = delete;
    FilterLibrary &operator=(const FilterLibrary &) = delete;
    ~FilterLibrary();

    const FilterEntries &entries() const { return entries_; }
    // The table exactly as VwGetRtns left it (positions it did not write
    // are null), for checks of the table itself.
    SwEntry rawEntry(int position) const { return table_[position]; }
    // The path loaded, or "" for a filter linked in.
    const std::string &path() const { return path_; }

private:
    FilterLibrary() = default;
    void FillTable(VwGetRtnsFn getRtns);

    void *handle_ = nullptr;
    std::string path_;
    SwEntry table_[SW_ENTRY_COUNT] = {};
    FilterEntries entries_;
};

} // namespace swhost

#endif
