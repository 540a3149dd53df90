/*
 * Splits a command line into arguments and starts the program they name through a short-lived
 * child, whose exit status tells the parent whether the start worked.
 */
#include "host/ProcessStart.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vemlo {

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> args;
    size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (true) {
        while (i < line.size() && blank(line[i]))
            ++i;
        if (i >= line.size()) break;
        // Reaching a non-blank character is enough to produce an argument, so a bare "" yields an
        // empty one. An unclosed quote runs to the end of the line.
        std::string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || !blank(line[i]))) {
            if (line[i] == '\\') {
                size_t run = 0;
                while (i < line.size() && line[i] == '\\')
                    ++run, ++i;
                if (i < line.size() && line[i] == '"') {
                    // Three backslashes and a quote give one backslash and a literal quote. Two
                    // give one backslash and leave the quote unread, so the next round treats it
                    // as a delimiter.
                    arg.append(run / 2, '\\');
                    if (run % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(run, '\\');
                }
            } else if (line[i] == '"') {
                // Doubling counts only inside quotes, and the part stays quoted afterwards: "a""b"
                // becomes a"b. Outside, the same two characters open and close an empty part.
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += line[i++];
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

bool StartProcess(std::string_view commandLine) {
    std::vector<std::string> args = SplitCommandLine(commandLine);
    if (args.empty() || args.front().empty()) return false;
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    // argv points into the strings of args, which must stay unchanged until the program has been
    // spawned.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // An intermediate child starts the program and exits at once, so the
    // program is adopted by init and never lingers as our zombie; its exit
    // status carries whether the start succeeded. Everything is allocated
    // before the fork.
    pid_t middle = fork();
    if (middle < 0) return false;
    if (middle == 0) {
        // A freshly forked child is not a process group leader, so setsid can succeed; the program
        // inherits the new session.
        setsid();
        pid_t program = 0;
        int rc = posix_spawnp(&program, argv[0], nullptr, nullptr, argv.data(), environ);
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be flushed twice.
        _exit(rc == 0 ? 0 : 1);
    }
    int status = 0;
    while (waitpid(middle, &status, 0) < 0) {
        // A signal may interrupt the wait, which is then simply repeated.
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace vemlo
