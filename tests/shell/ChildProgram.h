// Programs the desktop tests start (a second instance, a tool that prepares
// an image), through posix_spawn, which ThreadSanitizer follows. QProcess
// starts its child with a raw clone that shares the parent's memory
// (CLONE_VM | CLONE_VFORK): the child's calls before its exec then run the
// sanitizer's interceptors on the state of the parent's thread, which
// afterwards misses a mutex it holds and reports races that are not there.
#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <sys/wait.h>

namespace vemlo::test {

class ChildProgram {
  public:
    // Starts program (searched on PATH when it has no slash) with arguments
    // and this process's environment.
    ChildProgram(const QString& program, const QStringList& arguments);
    // A child still running is killed.
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool Started() const { return pid_ > 0; }
    // Whether the child has ended, without waiting for it.
    bool Ended() { return Collect(WNOHANG); }
    // Waits for the child's end.
    void Wait() { Collect(0); }
    // Its exit status once it has ended; -1 when it did not exit by itself.
    int ExitCode() const { return exitCode_; }

  private:
    bool Collect(int options);

    pid_t pid_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
};

// Runs the program to its end: its exit status, or -1.
int RunProgram(const QString& program, const QStringList& arguments);

} // namespace vemlo::test
