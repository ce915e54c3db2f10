#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace apptest {

// A program run by a test, its standard output and error going to one log file. The child is
// told to end when the test process dies, so that a crashed test leaves no server behind.
class ChildProcess {
public:
    // An empty `env` passes the test's own environment on.
    ChildProcess(std::vector<std::string> args, const std::filesystem::path& log,
                 std::vector<std::string> env = {})
        : log_(log) {
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : env) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        char* const* environment = env.empty() ? environ : envp.data();
        const pid_t parent = ::getpid();
        // Only async-signal-safe calls between fork and exec: the test may have threads.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) {
                ::_exit(127);
            }
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            ::execve(argv[0], argv.data(), environment);
            ::_exit(127);
        }
    }
    ~ChildProcess() { Stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // True while the child runs; once it has ended, its exit status is kept.
    bool Running() {
        if (pid_ <= 0) {
            return false;
        }
        int status = 0;
        rusage usage{};
        if (::wait4(pid_, &status, WNOHANG, &usage) == pid_) {
            peakKilobytes_ = usage.ru_maxrss;
            pid_ = 0;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return false;
        }
        return true;
    }
    // Waits for the end, killing the child after `limit`; the exit status, -1 when it was
    // killed or ended by a signal.
    int Wait(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (Running()) {
            if (std::chrono::steady_clock::now() > deadline) {
                Stop(SIGKILL);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status_;
    }
    // Sends `signal`, then waits; a child still running after five seconds is killed.
    void Stop(int signal = SIGTERM) {
        if (pid_ <= 0) {
            return;
        }
        ::kill(pid_, signal);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            rusage usage{};
            ::wait4(pid_, nullptr, 0, &usage);
            peakKilobytes_ = usage.ru_maxrss;
            pid_ = 0;
            status_ = -1;
        }
    }
    // The ended child's peak resident memory in kB; 0 while it runs.
    long PeakKilobytes() const { return peakKilobytes_; }
    std::string Output() const {
        std::ifstream in(log_);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path log_;
    pid_t pid_ = 0;
    int status_ = -1;
    long peakKilobytes_ = 0;
};

// The app's command line for a headless visit on the wall clock: the script, the data and cache
// folders below `folder`, and the server at `server` (its API and its "videos/" folder).
inline std::vector<std::string> HeadlessVisitArgs(const std::string& binary,
                                                  const std::filesystem::path& script,
                                                  const std::filesystem::path& folder,
                                                  const std::string& server) {
    return {binary,
            "--headless",
            "--real-time",
            "--script",
            script.string(),
            "--data-dir",
            (folder / "data").string(),
            "--cache-dir",
            (folder / "cache").string(),
            "--set",
            "server_base=" + server,
            "--set",
            "videos_link=" + server + "/videos/"};
}

} // namespace apptest
