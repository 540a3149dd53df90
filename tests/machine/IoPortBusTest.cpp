// The port bus: empty ports, ports beyond the bus, replacement, and word
// accesses split into two byte accesses by the CPU.
#include "MachineFixture.h"

namespace vemlo::test {
namespace {

TEST(IoPortBusTest, EmptyAndOutOfRangePorts) {
    MachineLock lock;
    IoPortBus bus(lock);
    int writes = 0;
    IoDevice device{[](uint16_t port) { return uint8_t(port); },
                    [&](uint16_t, uint8_t) { ++writes; }};
    EXPECT_EQ(bus.PortRead(0x80), 0xFF);
    bus.PortWrite(0x80, 1);
    EXPECT_FALSE(bus.RegisterPort(device, 0x400));
    EXPECT_TRUE(bus.RegisterPort(device, 0x3FF));
    EXPECT_EQ(bus.PortRead(0x3FF), 0xFF);
    EXPECT_EQ(bus.PortRead(0x7FF), 0xFF) << "ports alias nothing above 3FFh";
    bus.PortWrite(0x7FF, 1);
    EXPECT_EQ(writes, 0);
    bus.PortWrite(0x3FF, 1);
    EXPECT_EQ(writes, 1);

    IoDevice other{[](uint16_t) { return uint8_t(0x42); }, nullptr};
    bus.RegisterPort(other, 0x3FF);
    EXPECT_EQ(bus.PortRead(0x3FF), 0x42);
    bus.PortWrite(0x3FF, 1); // no write operation: ignored
    EXPECT_EQ(writes, 1);
    bus.Clear();
    EXPECT_EQ(bus.PortRead(0x3FF), 0xFF);
}

class PortInstructionTest : public MachineFixture {};

TEST_F(PortInstructionTest, InAxReadsTwoPorts) {
    BuildMachine();
    machine.Ports.PortWrite(0x20, 0x0B); // port 20h reads ISR (0)
    // IN AL,80h; MOV BL,AL; IN AX,20h; HLT
    LoadCode(0x2000, 0, {0xE4, 0x80, 0x88, 0xC3, 0xE5, 0x20, 0xF4});
    RunUntilHalt();
    EXPECT_EQ(machine.Cpu.BL(), 0xFF);
    EXPECT_EQ(machine.Cpu.AX, 0xC400);
}

} // namespace
} // namespace vemlo::test
