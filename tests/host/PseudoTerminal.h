// A real pseudo-terminal pair for the serial tests: the emulator opens the
// slave side by its path as a host serial device; the test plays the far end
// of the cable on the master side.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace vemlo::test {

class PseudoTerminal {
  public:
    PseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) std::abort();
        slavePath_ = ptsname(master_);
    }
    ~PseudoTerminal() {
        if (heldSlave_ >= 0) close(heldSlave_);
        close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    int Master() const { return master_; }

    // Keeps the slave open from this side too, so that the master never sees
    // a hang-up while the emulator closes and opens it.
    void HoldSlave() { heldSlave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC); }

    // Waits (up to two seconds) until count bytes wait on the slave side,
    // so that a poll of the emulator finds them all; needs HoldSlave.
    bool WaitUntilReadable(size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        int waiting = 0;
        while (ioctl(heldSlave_, FIONREAD, &waiting) == 0 && size_t(waiting) < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            usleep(1000);
        }
        return size_t(waiting) >= count;
    }

    bool Send(const std::vector<uint8_t>& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t written = write(master_, bytes.data() + done, bytes.size() - done);
            if (written > 0) {
                done += size_t(written);
            } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
                return false;
            } else {
                pollfd room{master_, POLLOUT, 0};
                if (poll(&room, 1, 2000) <= 0) return false;
            }
        }
        return true;
    }

    // What arrives until count bytes have come or nothing more comes for
    // quietMs.
    std::vector<uint8_t> Receive(size_t count, int quietMs = 2000) {
        std::vector<uint8_t> bytes;
        uint8_t chunk[4096];
        while (bytes.size() < count) {
            pollfd ready{master_, POLLIN, 0};
            if (poll(&ready, 1, quietMs) <= 0) break;
            ssize_t got = read(master_, chunk, std::min(sizeof chunk, count - bytes.size()));
            if (got <= 0) break;
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        return bytes;
    }

    // The slave's line settings, as the master sees them.
    termios Mode() const {
        termios mode{};
        tcgetattr(master_, &mode);
        return mode;
    }

  private:
    int master_ = -1;
    int heldSlave_ = -1;
    std::string slavePath_;
};

} // namespace vemlo::test
