// End to end: the serial transfer program under vemlo-run moves 64 KB each
// way through COM1 (FIFO, interrupts, 115200 baud) to a real pseudo-terminal;
// the host checks every byte the guest sends, the guest every byte it gets,
// and the terminal shows the guest's line settings.
#include "bios/SerialTransferPump.h"

#include <gtest/gtest.h>

#include <string>

namespace vemlo::test {
namespace {

constexpr size_t TRANSFER_BYTES = 65536;

TEST(SerialTransferTest, SixtyFourKilobytesEachWayThroughCom1) {
    test::PseudoTerminal pty;
    pty.HoldSlave();
    const std::vector<std::string> args = {VEMLO_RUN,
                                           "--com1",
                                           pty.SlavePath(),
                                           "--load",
                                           std::string(VEMLO_SERIAL_TRANSFER) + "@1000:0000",
                                           "--exit-port",
                                           "F4",
                                           "--seconds",
                                           "240"};
    int status = 0;
    const test::TransferOutcome outcome =
        test::SpawnAndPump(args, pty, TRANSFER_BYTES, std::chrono::seconds(200), status);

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
