// End to end: the serial transfer program under vemlo-run moves 64 KB each
// way through COM1 (FIFO, interrupts, 115200 baud) to a real pseudo-terminal;
// the host checks every byte the guest sends, the guest every byte it gets,
// and the terminal shows the guest's line settings.
#include "bios/SerialTransferPump.h"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace vemlo::test {
namespace {

constexpr size_t TRANSFER_BYTES = 65536;

TEST(SerialTransferTest, SixtyFourKilobytesEachWayThroughCom1) {
    test::PseudoTerminal pty;
    pty.HoldSlave();
    std::vector<std::string> args = {VEMLO_RUN,
                                     "--com1",
                                     pty.SlavePath(),
                                     "--load",
                                     std::string(VEMLO_SERIAL_TRANSFER) + "@1000:0000",
                                     "--exit-port",
                                     "F4",
                                     "--seconds",
                                     "240"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, VEMLO_RUN, nullptr, nullptr, argv.data(), environ), 0);

    int status = 0;
    bool ended = false;
    auto running = [&] {
        if (!ended && waitpid(child, &status, WNOHANG) == child) ended = true;
        return !ended;
    };
    const test::TransferOutcome outcome =
        test::PumpTransfer(pty, TRANSFER_BYTES, TRANSFER_BYTES, std::chrono::seconds(200), running);
    if (!ended) {
        // Bytes are missing: let the run end on its own time limit, not hang the test.
        if (outcome.sent < TRANSFER_BYTES || outcome.received < TRANSFER_BYTES)
            kill(child, SIGTERM);
        waitpid(child, &status, 0);
    }

    ASSERT_TRUE(outcome.lineSet) << "the guest's 115200 baud never reached the terminal";
    // One stop bit, no odd, mark or space parity (a pty keeps 8 data bits
    // and no parity check whatever it is told).
    EXPECT_EQ(outcome.mode.c_cflag & (CSTOPB | PARODD | CMSPAR), 0u);
    EXPECT_EQ(outcome.sent, TRANSFER_BYTES);
    EXPECT_EQ(outcome.received, TRANSFER_BYTES);
    EXPECT_EQ(outcome.wrong, 0u);
    EXPECT_TRUE(pty.Receive(1, 200).empty()) << "more than the guest sent";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the guest got a wrong byte; 2: time ran out";
}

} // namespace
} // namespace vemlo::test
