// swserve: the conversion server. Started with --worker by itself, it is
// one of its own worker processes.
#include "server.h"
#include "settings.h"
#include "worker.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

namespace {

// --worker PARENT --max-memory BYTES [--library PATH], its channel on
// descriptor 3.
int WorkerMain(int argc, char **argv) {
    const pid_t parent = static_cast<pid_t>(std::strtol(argv[2], nullptr, 10));
    // It ends with the server, and leaves stopping to the server: a signal
    // to the whole group (Ctrl-C, a service manager) must not cut a
    // conversion short that the server is finishing.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        return 1;
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    swserve::WorkerSettings settings;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--max-memory") == 0)
            settings.maxMemory = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--library") == 0)
            settings.library = argv[i + 1];
    }
    return swserve::RunWorker(3, settings);
}

// This program's own path, for starting its workers.
std::string OwnPath(const char *argv0) {
    char path[PATH_MAX];
    const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
    if (size <= 0)
        return argv0;
    path[size] = '\0';
    return path;
}

} // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--worker") == 0)
        return WorkerMain(argc, argv);
    swserve::Settings settings;
    std::string error;
    if (!swserve::ParseSettings(argc, argv, &settings, &error)) {
        std::fprintf(stderr, "swserve: %s (see swserve --help)\n", error.c_str());
        return 2;
    }
    if (settings.help) {
        std::cout << swserve::HelpText();
        return 0;
    }
    if (settings.version) {
        std::cout << "swserve " SWSERVE_VERSION "\n";
        return 0;
    }
    try {
        return swserve::RunServer(settings, OwnPath(argv[0]));
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "swserve: %s\n", failure.what());
        return 1;
    }
}
