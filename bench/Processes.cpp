/*
 * Starts programs with posix_spawnp, waits for them and ends them, and looks programs up in PATH.
 * A Child's pid_ is the state its methods share: it is -1 once the process has been reaped or
 * could not be started, and Wait, Stop and Kill then do nothing to any process. TimeCommand is a
 * Child started and waited for under a stopwatch.
 */
#include "Processes.h"

#include "Clock.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The pointers lead into the strings themselves, so the vector must stay alive and unchanged while
// they are used. The closing null is what ends an argv or environment array.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// The environment with the given NAME=value settings in place of their own.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string line(*entry);
        const std::string name = line.substr(0, line.find('='));
        bool replaced = false;
        for (const std::string& setting : settings) {
            // The '=' is part of the comparison, so a whole name must match: for DISPLAY=:0 the
            // first 8 characters of a setting must be "DISPLAY=".
            replaced = replaced || setting.compare(0, name.size() + 1, name + "=") == 0;
        }
        if (!replaced) {
            result.push_back(line);
        }
    }
    result.insert(result.end(), settings.begin(), settings.end());
    return result;
}

} // namespace

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const char* outputPath) {
    std::vector<std::string> arguments = argv;
    std::vector<std::string> settings = EnvironmentWith(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outputPath) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath,
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // Their warnings would break up the table.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Returns the error number itself rather than setting errno. The temporary pointer arrays live
    // until this whole statement ends.
    const int failed = posix_spawnp(&pid_, arguments[0].c_str(), &actions, nullptr,
                                    Pointers(arguments).data(), Pointers(settings).data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(failed));
    }
}

Child::~Child() {
    Stop();
}

int Child::Wait() {
    if (pid_ < 0) {
        return -1;
    }
    int status = 0;
    // A signal handled by this process can interrupt the wait, which is then simply taken up
    // again.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the number may be given to another process, so it must not be signalled again;
    // the destructor's Stop then does nothing.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Child::Stop() {
    if (pid_ >= 0) {
        kill(pid_, SIGTERM);
        Wait();
    }
}

void Child::Kill() {
    if (pid_ >= 0) {
        kill(pid_, SIGKILL);
        Wait();
    }
}

double TimeCommand(const std::vector<std::string>& argv) {
    const Stopwatch watch;
    try {
        Child child(argv, {}, "/dev/null");
        return child.Wait() == 0 ? watch.Milliseconds() : -1;
    } catch (const std::runtime_error&) {
        return -1;
    }
}

bool HaveProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t from = 0; from <= dirs.size();) {
        // The last entry has no colon, so it ends at the string's end: in "/usr/bin:/bin" the
        // entries end at 8 and 13, and from = 14 leaves the loop.
        const size_t colon = std::min(dirs.find(':', from), dirs.size());
        const std::string candidate = dirs.substr(from, colon - from) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        from = colon + 1;
    }
    return false;
}
