/*
 * Starts a child process with posix_spawnp and collects its exit status with waitpid. Collect does
 * the waiting for both Ended and Wait and remembers the result, because a child can be collected
 * only once. The destructor kills and collects a child that still runs, so no zombie is left.
 */
#include "shell/ChildProgram.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <string>
#include <vector>

extern char** environ;

namespace vemlo::test {

ChildProgram::ChildProgram(const QString& program, const QStringList& arguments) {
    std::vector<std::string> words{program.toStdString()};
    for (const QString& argument : arguments)
        words.push_back(argument.toStdString());
    // Points into the strings of words, which must not change or grow until the spawn has
    // returned.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) pid_ = pid;
}

ChildProgram::~ChildProgram() {
    // Ended collects a child that has already finished, so the kill below cannot hit a process
    // that has since been given the same number.
    if (!Started() || Ended()) return;
    kill(pid_, SIGKILL);
    Wait();
}

bool ChildProgram::Collect(int options) {
    if (!Started() || ended_) return ended_;
    int status = 0;
    pid_t collected;
    while ((collected = waitpid(pid_, &status, options)) < 0 && errno == EINTR) {
    }
    // With WNOHANG waitpid returns 0 while the child runs; a failed call gives -1. Both leave the
    // child counted as not ended.
    if (collected != pid_) return false;
    ended_ = true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

int RunProgram(const QString& program, const QStringList& arguments) {
    ChildProgram child(program, arguments);
    child.Wait();
    return child.ExitCode();
}

} // namespace vemlo::test
