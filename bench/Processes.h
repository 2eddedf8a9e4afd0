#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A child process started with posix_spawn; ended by its owner.
class Child {
public:
    // Starts argv[0] (searched in PATH) with extra NAME=value settings added to
    // the environment, stdout to outputPath when given, stderr to /dev/null.
    // Throws std::runtime_error.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
          const char* outputPath = nullptr);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return pid_; }
    // Waits for the exit; the exit code, or -1 after a signal.
    int Wait();
    // Asks it to end with SIGTERM, then waits.
    void Stop();
    // Ends it at once with SIGKILL, then waits.
    void Kill();

private:
    pid_t pid_ = -1;
};

// Runs argv to its end with stdout to /dev/null; its wall time in milliseconds,
// or a negative value when it failed.
double TimeCommand(const std::vector<std::string>& argv);

// Whether a program of that name is in PATH.
bool HaveProgram(const std::string& name);
