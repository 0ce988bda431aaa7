// swconv among misused files and hostile names: outputs that are no plain
// files, inputs that change or outgrow the format, signals, concurrent runs
// and names made to forge messages.
#include "process.h"
#include "temp_dir.h"

#include <document_builder.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Entries(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

swtest::ProcessResult Swconv(std::vector<std::string> args, const swtest::RunOptions &options = {}) {
    args.insert(args.begin(), SWTEST_SWCONV);
    return swtest::RunProcess(args, options);
}

std::string SmallDocument(const std::string &text) {
    swdoc::DocumentBuilder builder;
    builder.Text(text).ParagraphEnd().End();
    const std::vector<uint8_t> bytes = builder.Build();
    return std::string(bytes.begin(), bytes.end());
}

mode_t TypeOf(const std::string &path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

TEST(SwconvOutputFile, WritesWhatIsNoPlainFileInPlaceAndReplacesFilesKeepingTheirMode) {
    swtest::TempDir dir;
    const std::string input = dir.Write("in.sw", SmallDocument("brass hinges"));
    const std::string expected = "brass hinges\n";

    // A FIFO is written, not replaced by a file.
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string fromFifo;
    std::thread reader([&] { fromFifo = ReadFile(fifo); });
    swtest::ProcessResult toFifo = Swconv({"-o", fifo, input});
    reader.join();
    EXPECT_EQ(toFifo.exitStatus, 0) << toFifo.err;
    EXPECT_EQ(fromFifo, expected);
    EXPECT_EQ(TypeOf(fifo), static_cast<mode_t>(S_IFIFO));

    // A device (the null device's numbers; making one needs root).
    const std::string device = dir.path() + "/null";
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        swtest::ProcessResult toDevice = Swconv({"-o", device, input});
        EXPECT_EQ(toDevice.exitStatus, 0) << toDevice.err;
        EXPECT_EQ(TypeOf(device), static_cast<mode_t>(S_IFCHR));
    }

    // A link is followed: the file it names is replaced, keeping its mode,
    // and the link stays a link.
    const std::string target = dir.Write("target.txt", "old");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const std::string symbolic = dir.path() + "/link.txt";
    ASSERT_EQ(symlink("target.txt", symbolic.c_str()), 0);
    swtest::ProcessResult throughLink = Swconv({"-o", symbolic, input});
    EXPECT_EQ(throughLink.exitStatus, 0) << throughLink.err;
    EXPECT_EQ(TypeOf(symbolic), static_cast<mode_t>(S_IFLNK));
    EXPECT_EQ(ReadFile(target), expected);
    struct stat status;
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    // A hard link keeps the old contents: the name gets a new file.
    const std::string linked = dir.Write("linked.txt", "old");
    ASSERT_EQ(link(linked.c_str(), (dir.path() + "/other-name.txt").c_str()), 0);
    EXPECT_EQ(Swconv({"-o", linked, input}).exitStatus, 0);
    EXPECT_EQ(ReadFile(linked), expected);
    EXPECT_EQ(ReadFile(dir.path() + "/other-name.txt"), "old");

    // A link to a name not yet taken makes that file.
    const std::string dangling = dir.path() + "/dangling.txt";
    ASSERT_EQ(symlink("made.txt", dangling.c_str()), 0);
    EXPECT_EQ(Swconv({"-o", dangling, input}).exitStatus, 0);
    EXPECT_EQ(ReadFile(dir.path() + "/made.txt"), expected);
    EXPECT_EQ(TypeOf(dangling), static_cast<mode_t>(S_IFLNK));

    // A folder is refused with a reason.
    swtest::ProcessResult toFolder = Swconv({"-o", dir.path(), input});
    EXPECT_EQ(toFolder.exitStatus, 7);
    EXPECT_NE(toFolder.err.find("it is a folder"), std::string::npos) << toFolder.err;
    for (const std::string &name : Entries(dir.path()))
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

} // namespace
