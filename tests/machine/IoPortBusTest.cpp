// The port bus: empty ports, ports beyond the bus, replacement, the names
// ports are followed to, and word accesses split into two byte accesses by
// the CPU.
#include "machine/MachineFixture.h"

namespace vemlo::test {
namespace {

TEST(IoPortBusTest, EmptyAndOutOfRangePorts) {
    MachineLock lock;
    IoPortBus bus(lock);
    int writes = 0;
    WritePort device;
    device.Reads = 0x42;
    device.Write = [&](uint16_t, uint8_t) { ++writes; };
    EXPECT_EQ(bus.PortRead(0x80), 0xFF);
    bus.PortWrite(0x80, 1);
    EXPECT_FALSE(bus.Register(device, "beyond", 0x400));
    EXPECT_FALSE(bus.Register(device, "reaching beyond", 0x3FE, 0x400));
    EXPECT_FALSE(bus.Register(device, "backwards", 0x3FF, 0x3FE));
    EXPECT_EQ(bus.PortRead(0x3FE), 0xFF) << "a refused range registers nothing";
    EXPECT_TRUE(bus.Register(device, "last", 0x3FF));
    EXPECT_EQ(bus.PortRead(0x3FF), 0x42);
    EXPECT_EQ(bus.PortRead(0x7FF), 0xFF) << "ports alias nothing above 3FFh";
    bus.PortWrite(0x7FF, 1);
    EXPECT_EQ(writes, 0);
    bus.PortWrite(0x3FF, 1);
    EXPECT_EQ(writes, 1);

    WritePort other;
    bus.Register(other, "other", 0x3FF);
    bus.PortWrite(0x3FF, 1);
    EXPECT_EQ(writes, 1) << "the later registration replaces the earlier";
    EXPECT_EQ(bus.DeviceName(0x3FF), "other");
    bus.Clear();
    EXPECT_EQ(bus.PortRead(0x3FF), 0xFF);
    EXPECT_EQ(bus.DeviceName(0x3FF), "");
    EXPECT_TRUE(bus.PortMap().empty());
}

TEST(IoPortBusTest, PortMapRunsByDeviceName) {
    MachineLock lock;
    IoPortBus bus(lock);
    WritePort a, b;
    bus.Register(a, "A", 0x3F8, 0x3FF);
    bus.Register(b, "B", 0x3FA); // in the middle of A's run
    bus.Register(b, "B", 0x3FB); // continues B's run
    bus.Register(a, "A", 0x20);
    bus.Register(a, "other name", 0x21); // one device, two names: two runs
    const std::vector<PortRange> expected = {{0x20, 0x20, "A"},
                                             {0x21, 0x21, "other name"},
                                             {0x3F8, 0x3F9, "A"},
                                             {0x3FA, 0x3FB, "B"},
                                             {0x3FC, 0x3FF, "A"}};
    EXPECT_EQ(bus.PortMap(), expected);
    EXPECT_EQ(bus.DeviceName(0x3FB), "B");
    EXPECT_EQ(PortMapText(bus.PortMap()), "0020       A\n"
                                          "0021       other name\n"
                                          "03F8-03F9  A\n"
                                          "03FA-03FB  B\n"
                                          "03FC-03FF  A\n");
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
