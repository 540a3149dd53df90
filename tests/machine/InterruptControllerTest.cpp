// The interrupt controller: priority, in-service blocking, end-of-interrupt
// order, masking, the OCW3 reads, the initialisation words and both handler
// tables.
#include "machine/MachineFixture.h"

namespace vemlo::test {
namespace {

class InterruptControllerTest : public MachineFixture {
  protected:
    void SetUp() override { machine.Pic.Init(machine.Ports); }
    InterruptController& pic = machine.Pic;
    void Out(uint16_t port, uint8_t value) { machine.Ports.PortWrite(port, value); }
    uint8_t In(uint16_t port) { return machine.Ports.PortRead(port); }
};

TEST_F(InterruptControllerTest, MaskedLineWaitsUntilUnmasked) {
    EXPECT_EQ(In(0x21), 0xC4);
    pic.RaiseIrq(6);
    EXPECT_EQ(pic.Choose(), -1);
    Out(0x21, 0x84); // unmask IRQ 6
    EXPECT_EQ(pic.Choose(), 0x0E);
    EXPECT_EQ(pic.Irr(), 0);
    EXPECT_EQ(pic.Isr(), 0x40);
}

TEST_F(InterruptControllerTest, PriorityAndEndOfInterruptOrder) {
    pic.RaiseIrq(1);
    pic.RaiseIrq(0);
    EXPECT_EQ(pic.Choose(), 0x08);
    EXPECT_EQ(pic.Choose(), -1) << "IRQ 1 waits while IRQ 0 is in service";
    Out(0x20, 0x20);
    EXPECT_EQ(pic.Choose(), 0x09);
    // While IRQ 1 is in service a new IRQ 1 waits, but IRQ 0 comes at once.
    pic.RaiseIrq(1);
    EXPECT_EQ(pic.Choose(), -1);
    pic.RaiseIrq(0);
    EXPECT_EQ(pic.Choose(), 0x08);
    // Non-specific EOIs end the most recent level first.
    Out(0x20, 0x20);
    EXPECT_EQ(pic.Isr(), 0x02);
    Out(0x20, 0x20);
    EXPECT_EQ(pic.Isr(), 0x00);
    EXPECT_EQ(pic.Choose(), 0x09);
}

TEST_F(InterruptControllerTest, EndOfInterruptEdgeCases) {
    Out(0x20, 0x20); // nothing in service
    EXPECT_EQ(pic.Isr(), 0);
    pic.RaiseIrq(3);
    pic.RaiseIrq(4);
    EXPECT_EQ(pic.Choose(), 0x0B);
    Out(0x20, 0x64); // specific EOI of IRQ 4: not in service, changes nothing
    EXPECT_EQ(pic.Isr(), 0x08);
    Out(0x20, 0x63); // specific EOI of IRQ 3
    EXPECT_EQ(pic.Isr(), 0x00);
    Out(0x20, 0xA0); // rotation command: ignored
    EXPECT_EQ(pic.Choose(), 0x0C);
}

// A native service ends its own interrupt without touching the ports: only
// when its line is in service, and with the guest's read selection kept.
TEST_F(InterruptControllerTest, ServiceEndsItsInterruptOnlyWhileInService) {
    int ended = -1;
    pic.RegisterIrqEnd([&](int irq) { ended = irq; }, 1);
    Out(0x20, 0x0A); // OCW3: read IRR
    pic.EndInterrupt(1);
    EXPECT_EQ(ended, -1);
    pic.RaiseIrq(1);
    EXPECT_EQ(pic.Choose(), 0x09);
    pic.EndInterrupt(0); // not in service
    EXPECT_EQ(pic.Isr(), 0x02);
    pic.EndInterrupt(1);
    EXPECT_EQ(pic.Isr(), 0x00);
    EXPECT_EQ(ended, 1);
    pic.RaiseIrq(1);
    EXPECT_EQ(In(0x20), 0x02) << "still reads IRR";
}

TEST_F(InterruptControllerTest, Ocw3SelectsWhatPort20Reads) {
    pic.RaiseIrq(0);
    pic.RaiseIrq(3);
    ASSERT_EQ(pic.Choose(), 0x08);
    struct Case {
        uint8_t command, expected;
    };
    for (Case c : {Case{0x0B, 0x01}, Case{0x0A, 0x08}, Case{0x08, 0x00}}) {
        Out(0x20, c.command);
        EXPECT_EQ(In(0x20), c.expected) << "OCW3 " << int(c.command);
    }
}

TEST_F(InterruptControllerTest, SpecialMaskLetsLowerLevelsThrough) {
    pic.RaiseIrq(0);
    ASSERT_EQ(pic.Choose(), 0x08);
    pic.RaiseIrq(3);
    EXPECT_EQ(pic.Choose(), -1);
    Out(0x20, 0x68); // set special mask
    EXPECT_EQ(pic.Choose(), 0x0B);
}

TEST_F(InterruptControllerTest, StandardInitialisationKeepsTheMask) {
    Out(0x20, 0x11);
    Out(0x21, 0x08);
    Out(0x21, 0x04);
    Out(0x21, 0x01);
    EXPECT_EQ(In(0x21), 0xC4);
    EXPECT_EQ(pic.VectorBase(), 0x08);
    Out(0x21, 0xFE);
    EXPECT_EQ(In(0x21), 0xFE);
}

TEST_F(InterruptControllerTest, AutoEoiLeavesNothingInService) {
    Out(0x20, 0x13); // single, ICW4 needed: no ICW3
    Out(0x21, 0x08);
    Out(0x21, 0x03); // auto-EOI
    Out(0x21, 0x00);
    pic.RaiseIrq(0);
    EXPECT_EQ(pic.Choose(), 0x08);
    EXPECT_EQ(pic.Isr(), 0);
}

TEST_F(InterruptControllerTest, HandlerTables) {
    std::vector<int> acknowledged, ended;
    pic.RegisterIrqAcknowledge([&](int irq) { acknowledged.push_back(irq); }, 4);
    pic.RegisterIrqEnd([&](int irq) { ended.push_back(irq); }, 4);
    Out(0x21, 0x00);
    pic.RaiseIrq(4);
    EXPECT_EQ(pic.Choose(), 0x0C);
    Out(0x20, 0x20);
    EXPECT_EQ(acknowledged, std::vector<int>{4});
    EXPECT_EQ(ended, std::vector<int>{4});

    // Reprogrammed away from 08h-0Fh, the acknowledge handlers stay silent.
    Out(0x20, 0x11);
    Out(0x21, 0x50);
    Out(0x21, 0x04);
    Out(0x21, 0x01);
    pic.RaiseIrq(4);
    EXPECT_EQ(pic.Choose(), 0x54);
    EXPECT_EQ(acknowledged.size(), 1u);

    // A hardware initialisation empties the end handlers but not the acknowledge ones.
    BuildMachine();
    Out(0x21, 0x00);
    pic.RaiseIrq(4);
    EXPECT_EQ(pic.Choose(), 0x0C);
    Out(0x20, 0x20);
    EXPECT_EQ(acknowledged.size(), 2u);
    EXPECT_EQ(ended.size(), 1u);
}

} // namespace
} // namespace vemlo::test
