/*
 * Collects named members, then has libzip assemble the archive in a growing memory source, which
 * is read back in chunks and copied to the stream. Strings and files are only registered while
 * members are added; libzip reads them inside zip_close, so the member list must stay put until
 * then. Sources and files pass to libzip one at a time, and what it has not taken over is released
 * here.
 */
#include "zip_package.h"

#include <zip.h>

#include <memory>
#include <vector>

namespace swhost {

namespace {

// 1 January 1980 12:00, the first time a zip can hold, for every member.
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
// The hour occupies bits 11 to 15, with minutes and seconds below it left at zero: 12 << 11 is
// 0x6000.
constexpr uint16_t kDosTime = 12 << 11;

struct SourceFree {
    void operator()(zip_source_t *source) const { zip_source_free(source); }
};

} // namespace

void ZipPackage::Add(std::string name, std::string content, bool stored) {
    members_.push_back({std::move(name), std::move(content), stored, nullptr});
}

void ZipPackage::AddFile(std::string name, std::FILE *file) { members_.push_back({std::move(name), {}, false, file}); }

// Closes the files that WriteTo did not hand over, including those of members after a failed one.
ZipPackage::~ZipPackage() {
    for (const Member &member : members_)
        if (member.file != nullptr)
            std::fclose(member.file);
}

void ZipPackage::WriteTo(std::ostream &out) {
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, SourceFree> archive(zip_source_buffer_create(nullptr, 0, 0, &error));
    zip_error_fini(&error);
    if (!archive) {
        out.setstate(std::ios::badbit);
        return;
    }
    zip_t *zip = zip_open_from_source(archive.get(), ZIP_TRUNCATE, nullptr);
    if (zip == nullptr) {
        out.setstate(std::ios::badbit);
        return;
    }
    // An opened archive owns one reference to its source; this adds a second, so that closing it
    // and the unique_ptr each drop their own.
    zip_source_keep(archive.get()); // the archive's bytes outlive zip_close
    bool ok = true;
    for (Member &member : members_) {
        zip_source_t *content = nullptr;
        if (member.file != nullptr) {
            content = zip_source_filep(zip, member.file, 0, -1);
            // Once a source exists the pointer is cleared, or the destructor would close the file
            // twice.
            if (content != nullptr)
                member.file = nullptr; // libzip closes it
        } else {
            content = zip_source_buffer(zip, member.content.data(), member.content.size(), 0);
        }
        const zip_int64_t index =
            content == nullptr ? -1 : zip_file_add(zip, member.name.c_str(), content, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add takes the source over only when it succeeds; freeing null does nothing.
            zip_source_free(content);
            ok = false;
            break;
        }
        ok = zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), member.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                      0) == 0 &&
             zip_file_set_dostime(zip, static_cast<zip_uint64_t>(index), kDosTime, kDosDate, 0) == 0;
        if (!ok)
            break;
    }
    // A failed zip_close leaves the archive open, so it needs zip_discard just as an abandoned one
    // does.
    if (!ok || zip_close(zip) != 0) {
        zip_discard(zip);
        out.setstate(std::ios::badbit);
        return;
    }
    if (zip_source_open(archive.get()) != 0) {
        out.setstate(std::ios::badbit);
        return;
    }
    std::vector<char> chunk(256 * 1024);
    for (;;) {
        const zip_int64_t got = zip_source_read(archive.get(), chunk.data(), chunk.size());
        if (got < 0)
            out.setstate(std::ios::badbit);
        if (got <= 0)
            break;
        out.write(chunk.data(), got);
    }
    zip_source_close(archive.get());
}

} // namespace swhost
