// The zip container of the word-processor formats (odt, docx, epub), built
// in memory with libzip and written to the output stream whole at the end:
// so the output need not be seekable, and standard output, a pipe or an
// output file that appears only complete all take it alike.
#ifndef SWHOST_ZIP_PACKAGE_H
#define SWHOST_ZIP_PACKAGE_H

#include <cstdio>
#include <deque>
#include <ostream>
#include <string>

namespace swhost {

class ZipPackage {
public:
    ZipPackage() = default;
    ~ZipPackage();
    ZipPackage(const ZipPackage &) = delete;
    ZipPackage &operator=(const ZipPackage &) = delete;

    // A member, in the order added. `stored` leaves it uncompressed, as the
    // `mimetype` member that opens ODF and EPUB packages must be.
    void Add(std::string name, std::string content, bool stored = false);
    // A member whose content is the whole of `file`, read only when the
    // archive is written; the package closes the file.
    void AddFile(std::string name, std::FILE *file);
    // The archive, to `out`. Members carry a fixed time, so the same document
    // gives the same bytes. A failure of libzip sets the stream's badbit.
    void WriteTo(std::ostream &out);

private:
    struct Member {
        std::string name, content;
        bool stored;
        std::FILE *file; // or null: the content is `content`
    };
    std::deque<Member> members_; // libzip reads the contents only when the archive closes
};

} // namespace swhost

#endif
