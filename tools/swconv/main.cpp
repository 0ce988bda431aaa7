// swconv: converts a document through the filter library, loaded at run
// time as any outside host would load it.
#include "command_line.h"

#include <swhost/drive.h>
#include <swhost/filter_info.h>
#include <swhost/filter_library.h>
#include <swhost/host_file.h>
#include <swhost/sinks.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>

namespace {

int Fail(int status, const std::string &message) {
    std::cout.flush();
    std::cerr << "error: " << message << '\n';
    return status;
}

int Run(int argc, char **argv) {
    swconv::CommandLine line;
    std::string error;
    if (!swconv::ParseCommandLine(argc, argv, &line, &error))
        return Fail(swconv::kExitUsage, error + " (see swconv --help)");
    if (line.action == swconv::Action::kHelp) {
        std::cout << swconv::kHelpText;
        return swconv::kExitOk;
    }

    std::unique_ptr<swhost::PosixHostFile> file;
    if (line.action == swconv::Action::kConvert) {
        try {
            file = swhost::PosixHostFile::Open(line.file);
        } catch (const swhost::HostFileError &failure) {
            return Fail(swconv::kExitFileOrLibrary, failure.what());
        }
    }
    std::optional<swhost::FilterLibrary> filter;
    try {
        filter.emplace(swhost::FilterLibrary::Load(
            line.library.empty() ? swhost::FilterLibrary::DefaultPath() : line.library));
    } catch (const swhost::FilterLoadError &failure) {
        return Fail(swconv::kExitFileOrLibrary, failure.what());
    }

    if (line.action == swconv::Action::kInfo) {
        std::cout << "filter library: " << filter->path() << '\n'
                  << swhost::DescribeFilterInfo(swhost::ReadFilterInfo(*filter));
    } else {
        std::unique_ptr<swhost::Sink> sink = swhost::MakeSink(line.format, std::cout, {});
        swhost::DriveResult result = swhost::Drive(*filter, file->get(), *sink, line.drive);
        switch (result.status) {
        case swhost::DriveStatus::kOk:
            break;
        case swhost::DriveStatus::kRunaway:
            return Fail(swconv::kExitRunaway, result.error);
        case swhost::DriveStatus::kNoBlock:
        case swhost::DriveStatus::kNoReader:
            return Fail(swconv::kExitRefused, result.error);
        }
    }
    if (!std::cout.flush())
        return Fail(swconv::kExitFileOrLibrary, "cannot write to standard output");
    return swconv::kExitOk;
}

} // namespace

int main(int argc, char **argv) {
    std::ios::sync_with_stdio(false);
    try {
        return Run(argc, argv);
    } catch (const std::exception &failure) {
        return Fail(swconv::kExitFileOrLibrary, failure.what());
    }
}
