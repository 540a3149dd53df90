/*
 * Opens a terminal by path and wraps its descriptor in a serial device that owns it until
 * destroyed. Opening checks, locks and sets raw mode before the device object exists, and later
 * line settings start from the mode then in force, so the raw setup stays. The rate last accepted
 * also decides how long a write may wait for room.
 */
#include "host/TerminalSerialDevice.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace vemlo {

namespace {

struct TerminalSpeed {
    uint32_t baud;
    speed_t code;
};

// The rates a terminal can be set to; any other rate gets the nearest.
constexpr auto SPEEDS = std::to_array<TerminalSpeed>({
    {50, B50},
    {75, B75},
    {110, B110},
    {134, B134},
    {150, B150},
    {200, B200},
    {300, B300},
    {600, B600},
    {1200, B1200},
    {1800, B1800},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
});

// Scans the whole table for the smallest difference, in signed 64 bits so that a rate below the
// entry does not wrap. The comparison is strict, so a tie keeps the lower rate: 122 is 12 away
// from both 110 and 134 and gives B110. A rate of 0 gives B50.
speed_t NearestSpeed(uint32_t baud) {
    const TerminalSpeed* best = &SPEEDS.front();
    for (const TerminalSpeed& speed : SPEEDS) {
        if (std::abs(int64_t(speed.baud) - int64_t(baud)) <
            std::abs(int64_t(best->baud) - int64_t(baud)))
            best = &speed;
    }
    return best->code;
}

// A write waits for room in the device for about one character at the line
// rate and a little more for the host's scheduling, but never long enough to
// stall the machine: a byte refused is kept by the UART and tried again.
constexpr int WRITE_SLACK_MS = 20;
constexpr int WRITE_WAIT_MAX_MS = 50;
constexpr int BITS_PER_CHARACTER_MAX = 12; // start, 8 data, parity, two stop

class TerminalSerialDevice final : public HostSerialDevice {
  public:
    explicit TerminalSerialDevice(int fd) : fd_(fd) {}
    ~TerminalSerialDevice() override { close(fd_); }
    // A copy would close the same descriptor a second time.
    TerminalSerialDevice(const TerminalSerialDevice&) = delete;
    TerminalSerialDevice& operator=(const TerminalSerialDevice&) = delete;

    // An error and an empty line both come back as 0, so the caller can't tell them apart.
    size_t Read(uint8_t* buffer, size_t size) override {
        if (size == 0) return 0;
        ssize_t got = read(fd_, buffer, size);
        return got > 0 ? size_t(got) : 0;
    }

    // Tries, waits once for room, then tries a last time. A full buffer or an interrupted call
    // leads to the wait, while any other error gives up at once. False means that the byte was not
    // taken.
    bool WriteByte(uint8_t value) override {
        for (int attempt = 0; attempt < 2; ++attempt) {
            ssize_t written = write(fd_, &value, 1);
            if (written == 1) return true;
            if (written < 0 && errno != EAGAIN && errno != EINTR) return false;
            if (attempt == 0) {
                pollfd room{fd_, POLLOUT, 0};
                if (poll(&room, 1, WriteWaitMs()) <= 0 || !(room.revents & POLLOUT)) return false;
            }
        }
        return false;
    }

    void SetLineSettings(const SerialLineSettings& settings) override {
        termios mode{};
        if (tcgetattr(fd_, &mode) != 0) return;
        speed_t speed = NearestSpeed(settings.baud);
        cfsetispeed(&mode, speed);
        cfsetospeed(&mode, speed);
        static constexpr std::array<tcflag_t, 4> SIZES = {CS5, CS6, CS7, CS8};
        // The fields are cleared first because the new values are OR-ed in: bits left from CS8
        // would spoil a smaller size.
        mode.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
        // Sizes outside 5 to 8 are clamped, so the index stays in the table: 7 data bits give
        // index 2, CS7.
        mode.c_cflag |= SIZES[size_t(std::clamp(settings.dataBits, 5, 8) - 5)];
        switch (settings.parity) {
        case SerialParity::None:
            break;
        case SerialParity::Odd:
            mode.c_cflag |= PARENB | PARODD;
            break;
        case SerialParity::Even:
            mode.c_cflag |= PARENB;
            break;
        case SerialParity::Mark:
            // With CMSPAR the parity bit is constant: PARODD makes it 1 (mark), its absence 0
            // (space).
            mode.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case SerialParity::Space:
            mode.c_cflag |= PARENB | CMSPAR;
            break;
        }
        if (settings.extraStopBits) mode.c_cflag |= CSTOPB;
        // The requested rate is kept, not the nearest one, and only once the terminal has accepted
        // the mode.
        if (tcsetattr(fd_, TCSANOW, &mode) == 0) baud_ = settings.baud;
    }

    void SetBreak(bool on) override { ioctl(fd_, on ? TIOCSBRK : TIOCCBRK); }
    void SetDtr(bool on) override { SetLine(TIOCM_DTR, on); }
    void SetRts(bool on) override { SetLine(TIOCM_RTS, on); }

    uint8_t ModemLines() override {
        int lines = 0;
        // Some terminals, pseudo-terminals among them, have no modem lines to query and get this
        // fixed answer.
        if (ioctl(fd_, TIOCMGET, &lines) != 0) return MODEM_LINES_TIED;
        return uint8_t(((lines & TIOCM_CTS) ? MODEM_CTS : 0) |
                       ((lines & TIOCM_DSR) ? MODEM_DSR : 0) | ((lines & TIOCM_RI) ? MODEM_RI : 0) |
                       ((lines & TIOCM_CD) ? MODEM_DCD : 0));
    }

    void Purge(bool receive, bool transmit) override {
        if (receive || transmit)
            tcflush(fd_, receive && transmit ? TCIOFLUSH : receive ? TCIFLUSH : TCOFLUSH);
    }

  private:
    // These requests change only the lines in the mask, so setting DTR leaves RTS as it was.
    void SetLine(int line, bool on) { ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line); }

    // One character's time, rounded down, plus the slack, up to the maximum: 2400 baud gives 5 +
    // 20 = 25 ms, and 300 baud gives 40 + 20, cut to 50. A rate of 0 counts as 1 to avoid dividing
    // by zero, and so also gives 50.
    int WriteWaitMs() const {
        uint32_t baud = baud_ == 0 ? 1 : baud_;
        return std::min(int(BITS_PER_CHARACTER_MAX * 1000 / baud) + WRITE_SLACK_MS,
                        WRITE_WAIT_MAX_MS);
    }

    int fd_;
    uint32_t baud_ = 2400;
};

} // namespace

std::unique_ptr<HostSerialDevice> OpenTerminalDevice(const std::string& path, std::string* why) {
    auto refuse = [why](std::string_view reason) {
        if (why) *why = reason;
        return nullptr;
    };
    // Non-blocking, so that neither the open (a line without carrier) nor a
    // read ever waits.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse(std::strerror(errno));
    // For failures once the descriptor is open; closing it also gives up the lock. The reason is
    // taken from errno before close can change it.
    auto refuseClosing = [&](std::string_view reason) {
        close(fd);
        return refuse(reason);
    };
    termios mode{};
    if (!isatty(fd)) return refuseClosing("not a terminal");
    // One user at a time: the lock keeps out other opens through this call
    // (the other guest port among them), TIOCEXCL other programs.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return refuseClosing("in use by another port or program");
    if (tcgetattr(fd, &mode) != 0) return refuseClosing(std::strerror(errno));
    ioctl(fd, TIOCEXCL);
    cfmakeraw(&mode);
    // CLOCAL ignores the carrier line, and CREAD turns the receiver on.
    mode.c_cflag |= CLOCAL | CREAD;
    mode.c_cflag &= ~CRTSCTS;
    mode.c_iflag &= ~(IXON | IXOFF | IXANY);
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &mode) != 0) return refuseClosing(std::strerror(errno));
    return std::make_unique<TerminalSerialDevice>(fd);
}

} // namespace vemlo
