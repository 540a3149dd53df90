// The host's end of the serial transfer program (guest/serial/transfer.asm)
// on the master side of a pseudo-terminal: it waits for the guest to set
// 115200 baud, then sends the host's byte sequence and checks every byte of
// the guest's, both at once.
#pragma once

#include "host/PseudoTerminal.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vemlo::test {

// Byte n is the counter's value XOR bits 8-15 of n; the counter steps after each byte.
struct TransferSequence {
    uint8_t multiplier, increment;
    uint8_t state = 0;
    uint32_t n = 0;

    uint8_t Next() {
        const uint8_t value = uint8_t(state ^ (n >> 8));
        state = uint8_t(state * multiplier + increment);
        ++n;
        return value;
    }
};
inline TransferSequence GuestToHost() {
    return {5, 1};
}
inline TransferSequence HostToGuest() {
    return {13, 7};
}

struct TransferOutcome {
    bool lineSet = false; // the guest's 115200 baud reached the terminal
    termios mode{};       // the terminal's settings once they had
    size_t sent = 0, received = 0, wrong = 0;
    double sendSeconds = 0, receiveSeconds = 0; // first byte to last byte
};

// Gives up at the time limit or once guestRunning says the guest has ended.
inline TransferOutcome PumpTransfer(PseudoTerminal& pty, size_t toGuest, size_t fromGuest,
                                    std::chrono::seconds limit,
                                    const std::function<bool()>& guestRunning) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limit;
    TransferOutcome outcome;
    while (Clock::now() < deadline && guestRunning()) {
        outcome.mode = pty.Mode();
        if (cfgetospeed(&outcome.mode) == B115200) {
            outcome.lineSet = true;
            break;
        }
        usleep(2000);
    }
    if (!outcome.lineSet) return outcome;

    TransferSequence out = HostToGuest(), in = GuestToHost();
    uint8_t chunk[4096];
    Clock::time_point sendStart{}, sendEnd{}, receiveStart{}, receiveEnd{};
    while ((outcome.sent < toGuest || outcome.received < fromGuest) && Clock::now() < deadline) {
        pollfd ready{pty.Master(), short(POLLIN | (outcome.sent < toGuest ? POLLOUT : 0)), 0};
        if (poll(&ready, 1, 100) <= 0) {
            if (!guestRunning()) break;
            continue;
        }
        if (ready.revents & POLLIN) {
            ssize_t got = read(pty.Master(), chunk, sizeof chunk);
            if (got > 0 && outcome.received == 0) receiveStart = Clock::now();
            for (ssize_t i = 0; i < got; ++i) {
                if (chunk[i] != in.Next()) ++outcome.wrong;
            }
            if (got > 0) {
                outcome.received += size_t(got);
                receiveEnd = Clock::now();
            }
        }
        if ((ready.revents & POLLOUT) && outcome.sent < toGuest) {
            size_t count = std::min(sizeof chunk, toGuest - outcome.sent);
            TransferSequence attempt = out;
            for (size_t i = 0; i < count; ++i)
                chunk[i] = attempt.Next();
            ssize_t written = write(pty.Master(), chunk, count);
            if (written > 0) {
                if (outcome.sent == 0) sendStart = Clock::now();
                for (ssize_t i = 0; i < written; ++i)
                    out.Next();
                outcome.sent += size_t(written);
                sendEnd = Clock::now();
            }
        }
    }
    outcome.sendSeconds = std::chrono::duration<double>(sendEnd - sendStart).count();
    outcome.receiveSeconds = std::chrono::duration<double>(receiveEnd - receiveStart).count();
    return outcome;
}

// Runs the program args (args[0] its path) while pumping a transfer of size
// bytes each way through pty, at most limit; its exit status in status
// (killed when bytes are missing once the pump gives up).
inline TransferOutcome SpawnAndPump(std::vector<std::string> args, PseudoTerminal& pty, size_t size,
                                    std::chrono::seconds limit, int& status) {
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    status = -1;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {};
    bool ended = false;
    auto running = [&] {
        if (!ended && waitpid(child, &status, WNOHANG) == child) ended = true;
        return !ended;
    };
    const TransferOutcome outcome = PumpTransfer(pty, size, size, limit, running);
    if (!ended) {
        // Bytes are missing: let the run end on its own time limit, not hang the test.
        if (outcome.sent < size || outcome.received < size) kill(child, SIGTERM);
        waitpid(child, &status, 0);
    }
    return outcome;
}

} // namespace vemlo::test
