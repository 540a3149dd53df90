// Host terminals as serial devices, on real pseudo-terminals: which devices
// are refused, bytes both ways without waiting for input, the modem lines of
// a device that has none, and a write that gives up when nobody reads.
#include "host/TerminalSerialDevice.h"
#include "host/PseudoTerminal.h"
#include "host/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vemlo::test {
namespace {

using test::PseudoTerminal;

TEST(TerminalSerialDeviceTest, RefusesMissingBusyAndNonTerminalDevices) {
    test::TempDir dir;
    PseudoTerminal pty;
    auto first = OpenTerminalDevice(pty.SlavePath());
    ASSERT_NE(first, nullptr);
    // The last case is refused only while first holds the device open, so first must outlive the
    // loop.
    const std::string cases[] = {dir / "missing", dir.Write("plain", "x"), dir.Path().string(),
                                 "/dev/null", pty.SlavePath() /* busy: opened above */};
    for (const std::string& path : cases)
        EXPECT_EQ(OpenTerminalDevice(path), nullptr) << path;
    first.reset();
    EXPECT_NE(OpenTerminalDevice(pty.SlavePath()), nullptr) << "free again once closed";
}

TEST(TerminalSerialDeviceTest, MovesBytesBothWaysAndNeverWaitsForInput) {
    PseudoTerminal pty;
    auto device = OpenTerminalDevice(pty.SlavePath());
    ASSERT_NE(device, nullptr);
    uint8_t buffer[16];
    EXPECT_EQ(device->Read(buffer, sizeof buffer), 0u);

    // A terminal in its usual line mode would turn 0x0D into 0x0A and could take 0x11 as flow
    // control, so these bytes arrive unchanged only in raw mode.
    ASSERT_TRUE(pty.Send({0x00, 0x0D, 0x0A, 0x11, 0xFF})); // raw: nothing translated or eaten
    std::vector<uint8_t> got;
    // Read returns 0 at once when nothing has arrived, so the test polls: 200 tries 5 ms apart,
    // about a second at most.
    for (int tries = 0; tries < 200 && got.size() < 5; ++tries) {
        size_t n = device->Read(buffer, sizeof buffer);
        got.insert(got.end(), buffer, buffer + n);
        if (n == 0) usleep(5000);
    }
    EXPECT_EQ(got, (std::vector<uint8_t>{0x00, 0x0D, 0x0A, 0x11, 0xFF}));

    // With output processing on, 0x0A would leave as 0x0D 0x0A, and the three bytes received would
    // be 0D 0A 13.
    for (uint8_t value : {0x0A, 0x13, 0x80})
        EXPECT_TRUE(device->WriteByte(value));
    EXPECT_EQ(pty.Receive(3), (std::vector<uint8_t>{0x0A, 0x13, 0x80}));
}

TEST(TerminalSerialDeviceTest, APseudoTerminalCountsAsTiedHandshakeLines) {
    PseudoTerminal pty;
    auto device = OpenTerminalDevice(pty.SlavePath());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->ModemLines(), MODEM_LINES_TIED);
}

TEST(TerminalSerialDeviceTest, AWriteNobodyReadsGivesUpInsteadOfBlocking) {
    PseudoTerminal pty;
    auto device = OpenTerminalDevice(pty.SlavePath());
    ASSERT_NE(device, nullptr);
    device->SetLineSettings({115200, 8, SerialParity::None, false});
    size_t accepted = 0;
    // Nobody reads the master side, so the terminal's buffer fills until WriteByte returns false.
    // The cap of 4194304 bytes ends the loop if that never happens, and the assertion below then
    // fails.
    while (accepted < (1u << 22) && device->WriteByte(uint8_t(accepted)))
        ++accepted;
    ASSERT_LT(accepted, 1u << 22) << "the terminal never filled up";
    const auto start = std::chrono::steady_clock::now();
    // The buffer is already full here, so this times one refused write on its own.
    EXPECT_FALSE(device->WriteByte(0x55));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

} // namespace
} // namespace vemlo::test
