// The mouse driver's host side and event call: what the display window's
// messages do to the state, when IRQ 5 is raised, what the event service
// hands the guest's handler, and the display configuration's reset.
#include "bios/MouseDriver.h"
#include "bios/Bios.h"
#include "bios/BiosMachineFixture.h"
#include "bios/MouseMessages.h"

namespace vemlo::test {
namespace {

class MouseDriverTest : public BiosMachineTest {
  protected:
    // E100h is the offset of the INT 33h entry in the ROM segment, as the vector check further
    // down shows. The reset puts the pointer at 320, 100, where the tests expect to start.
    MouseDriverTest() {
        RegisterMouseServices(mouse, 0xE100);
        ResetMousePointer(mouse.state);
    }

    bool Irq5Raised() { return (machine.Pic.Irr() & (1 << MOUSE_IRQ)) != 0; }
    // MouseInput takes y before x. This wrapper turns them round so that the tests can write x
    // first.
    bool Input(uint32_t message, int x, int y, uint32_t flags = MK_LBUTTON) {
        MachineLockGuard lock(machine.Lock);
        return MouseInput(mouse, message, y, x, flags);
    }

    MouseDriver mouse{machine};
    // A reference into mouse, so it has to be declared after it: members are initialized in the
    // order of their declaration.
    MouseState& s = mouse.state;
};

TEST_F(MouseDriverTest, OnlyTheLeftButtonAndItsDragsMoveThePointer) {
    struct Case {
        uint32_t message, flags;
        bool handled, moves;
        uint16_t presses, releases;
    };
    const Case cases[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON, true, true, 1, 0},
        {WM_LBUTTONDBLCLK, MK_LBUTTON, true, true, 1, 0},
        {WM_LBUTTONDOWN, 0, true, true, 0, 0}, // no left button in the flags: no press
        {WM_LBUTTONUP, 0, true, true, 0, 1},
        {WM_MOUSEMOVE, MK_LBUTTON, true, true, 0, 0},
        {WM_MOUSEMOVE, MK_RBUTTON, false, false, 0, 0},
        {WM_MOUSEMOVE, 0, false, false, 0, 0},
        {WM_RBUTTONDOWN, MK_RBUTTON, false, false, 0, 0},
        {WM_RBUTTONUP, 0, false, false, 0, 0},
        {WM_RBUTTONDBLCLK, MK_RBUTTON, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.message << " flags " << c.flags);
        ResetMousePointer(s);
        // The point lies outside both ranges on purpose. A handled message clamps 700 to 640 and
        // -5 to 0, while an ignored one leaves the reset position 320, 100, so the two cannot be
        // confused.
        EXPECT_EQ(Input(c.message, 700, -5, c.flags), c.handled);
        EXPECT_EQ(s.x, c.moves ? 640 : 320); // held to the ranges
        EXPECT_EQ(s.y, c.moves ? 0 : 100);
        EXPECT_EQ(s.pressCount, c.presses);
        EXPECT_EQ(s.releaseCount, c.releases);
        // The pointer was reset just before, so the button reads 1 exactly in the rows that count
        // a press.
        EXPECT_EQ(s.buttons, c.presses);
    }
}

TEST_F(MouseDriverTest, Irq5FollowsInputOnlyOnceTrapF2HasRun) {
    Input(WM_LBUTTONDOWN, 10, 10);
    EXPECT_FALSE(Irq5Raised());
    EnableMouseService(mouse, cpu());
    // The vector for INT 33h sits at 33h * 4 = CCh, offset first. Until this service has run,
    // input updates the state without raising the interrupt.
    EXPECT_EQ(ReadWord(cpu(), 0x33 * 4), 0xE100);
    EXPECT_EQ(ReadWord(cpu(), 0x33 * 4 + 2), 0xF000);
    Input(WM_LBUTTONUP, 10, 10);
    EXPECT_TRUE(Irq5Raised());
    // A new ROM turns the events off and forgets the handlers.
    s.handler = {0x1000, 0x10, 6};
    s.alternateHandler = {0x1000, 0x20, 6};
    RegisterMouseServices(mouse, 0xE100);
    EXPECT_FALSE(s.eventsEnabled);
    EXPECT_EQ(s.handler.segment | s.alternateHandler.segment, 0);
}

TEST_F(MouseDriverTest, EventServiceCallsTheHandlerWithWhatChanged) {
    SetSegment(cpu(), SEG_SS, 0x3000);
    cpu().SP = 0x100;
    SetSegment(cpu(), SEG_CS, BIOS_SEGMENT);
    cpu().IP = 0xE200;
    // No handler: nothing happens, and nothing is taken as reported.
    Input(WM_MOUSEMOVE, 300, 90);
    MouseEventService(mouse, cpu());
    EXPECT_EQ(cpu().CS(), BIOS_SEGMENT);

    s.handler = {0x1000, 0x0020, 0x0006};
    Input(WM_MOUSEMOVE, 310, 95); // a move alone is masked out
    MouseEventService(mouse, cpu());
    EXPECT_EQ(cpu().CS(), BIOS_SEGMENT);
    EXPECT_EQ(s.eventX, 310);

    Input(WM_LBUTTONDOWN, 300, 100);
    MouseEventService(mouse, cpu());
    EXPECT_EQ(cpu().AX, 3); // moved and pressed
    EXPECT_EQ(cpu().BX, 1);
    EXPECT_EQ(cpu().CX, 300);
    EXPECT_EQ(cpu().DX, 100);
    EXPECT_EQ(cpu().DI, 0xFFB0); // 10 left: -10 x 8
    EXPECT_EQ(cpu().SI, 5 * 16);
    // The far call: CS:IP at the handler, the return address on the stack.
    EXPECT_EQ(cpu().CS(), 0x1000);
    EXPECT_EQ(cpu().IP, 0x0020);
    EXPECT_EQ(ReadWord(cpu(), Linear(0x3000, cpu().SP)), 0xE200);
    EXPECT_EQ(ReadWord(cpu(), Linear(0x3000, cpu().SP + 2)), BIOS_SEGMENT);
}

// The handler gets the motion as signed mickeys (8 per unit across, 16
// down), as a driver reports them; and a handler at offset 0 of its segment
// is called, only 0000:0000 meaning none.
TEST_F(MouseDriverTest, HandlerGetsSignedMickeysAndOffsetZeroIsAHandler) {
    struct Case {
        const char* name;
        int dx, dy;
        uint16_t di, si;
    } cases[] = {
        {"100 left, 40 up", -100, -40, 0xFCE0, 0xFD80},
        {"30 right, 20 down", 30, 20, 240, 320},
        {"5 left, 2 down", -5, 2, 0xFFD8, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetMousePointer(s);
        SetSegment(cpu(), SEG_SS, 0x3000);
        cpu().SP = 0x100;
        SetSegment(cpu(), SEG_CS, BIOS_SEGMENT);
        cpu().IP = 0xE200;
        s.handler = {0x1000, 0x0000, 0x0001};
        s.eventX = 320;
        s.eventY = 100;
        Input(WM_LBUTTONDOWN, 320, 100);
        Input(WM_MOUSEMOVE, 320 + c.dx, 100 + c.dy);
        MouseEventService(mouse, cpu());
        EXPECT_EQ(cpu().CS(), 0x1000);
        EXPECT_EQ(cpu().IP, 0x0000);
        EXPECT_EQ(cpu().AX & 1, 1);
        EXPECT_EQ(cpu().DI, c.di);
        EXPECT_EQ(cpu().SI, c.si);
    }
    // 0000:0000 is no handler at all.
    SetSegment(cpu(), SEG_CS, BIOS_SEGMENT);
    cpu().IP = 0xE200;
    s.handler = {0, 0, 0x0001};
    Input(WM_MOUSEMOVE, 10, 10);
    MouseEventService(mouse, cpu());
    EXPECT_EQ(cpu().CS(), BIOS_SEGMENT);
    EXPECT_EQ(cpu().IP, 0xE200);
}

TEST_F(MouseDriverTest, HandlerRegistersAreSavedAndRestoredAroundTheCall) {
    cpu().AX = 1, cpu().BX = 2, cpu().CX = 3, cpu().DX = 4, cpu().BP = 5, cpu().SI = 6,
    cpu().DI = 7;
    SetSegment(cpu(), SEG_ES, 0x1234);
    SetSegment(cpu(), SEG_DS, 0x2345);
    SaveHandlerRegisters(mouse, cpu());
    // Clears the registers in between, so that the values below can only come from the restore.
    cpu().AX = cpu().BX = cpu().CX = cpu().DX = cpu().BP = cpu().SI = cpu().DI = 0;
    SetSegment(cpu(), SEG_ES, 0);
    SetSegment(cpu(), SEG_DS, 0);
    RestoreHandlerRegisters(mouse, cpu());
    const uint16_t words[] = {cpu().AX, cpu().BX, cpu().CX, cpu().DX, cpu().BP, cpu().SI, cpu().DI};
    for (uint16_t i = 0; i < 7; ++i)
        EXPECT_EQ(words[i], i + 1);
    EXPECT_EQ(cpu().ES(), 0x1234);
    EXPECT_EQ(cpu().DS(), 0x2345);
    // The cached base address must follow DS: 2345h * 16 = 23450h. Restoring the selector alone
    // would leave memory accesses at the old base.
    EXPECT_EQ(cpu().DataBase, memory + 0x23450);
}

TEST_F(MouseDriverTest, PressDataCountsSinceTheLastReadAndEmptyFunctionsChangeNothing) {
    // Loads marker values before the call, so a register that a function leaves alone is
    // recognizable, and returns the CPU so that a result can be read in the same expression.
    auto call = [&](uint16_t ax) -> CpuState& {
        cpu().AX = ax, cpu().BX = 0x1111, cpu().CX = 0x2222, cpu().DX = 0x3333;
        MouseDriverService(mouse, cpu());
        return cpu();
    };
    Input(WM_LBUTTONDOWN, 10, 20);
    Input(WM_LBUTTONUP, 11, 21);
    Input(WM_LBUTTONDBLCLK, 30, 40);
    EXPECT_EQ(call(0x0005).AX, 1);
    EXPECT_EQ(cpu().BX, 2); // two presses since the start
    EXPECT_EQ(cpu().CX, 30);
    EXPECT_EQ(cpu().DX, 40);
    // Reading cleared the count, so AX and BX are now 0, but the stored position stays.
    EXPECT_EQ(call(0x0005).AX, 0);
    EXPECT_EQ(cpu().BX, 0);
    EXPECT_EQ(cpu().CX, 30); // the last press all the same
    EXPECT_EQ(call(0x0006).BX, 1);
    EXPECT_EQ(cpu().CX, 11);
    // A new handler starts the counts afresh.
    Input(WM_LBUTTONUP, 30, 40);
    call(0x000C);
    EXPECT_EQ(call(0x0006).AX, 0);

    for (uint16_t ax : {0x09, 0x0A, 0x0D, 0x13, 0x19, 0x1A, 0x1C, 0x20, 0x22, 0x25, 0xFFFF}) {
        SCOPED_TRACE(ax);
        call(ax);
        EXPECT_EQ(cpu().AX, ax);
        EXPECT_EQ(cpu().BX, 0x1111);
        EXPECT_EQ(cpu().CX, 0x2222);
        EXPECT_EQ(cpu().DX, 0x3333);
    }
    EXPECT_EQ(call(0x001B).DX, 64);
    EXPECT_EQ(cpu().CX, 16);
    EXPECT_EQ(call(0x001F).AX, 0xFFFF);
    EXPECT_EQ(call(0x0023).BX, 0);
}

TEST_F(MouseDriverTest, DisplayConfigurationResetsThePointerInsideThePreviousRanges) {
    // The middle, 320, 100, is outside these ranges and is pulled to 400, 50. Only then do the
    // ranges open to 640 and 200; in the other order the pointer would end at 320, 100.
    s.minX = 400, s.maxX = 500, s.minY = 0, s.maxY = 50;
    s.lastPressX = 10, s.lastReleaseY = 150;
    s.pressCount = s.releaseCount = 7;
    s.buttons = 1;
    s.visibility = 3;
    ResetMousePointer(s);
    EXPECT_EQ(s.x, 400);
    EXPECT_EQ(s.y, 50);
    // The last press and release positions take over the new pointer position, so the old 10 and
    // 150 are gone.
    EXPECT_EQ(s.lastPressX, 400);
    EXPECT_EQ(s.lastReleaseY, 50);
    EXPECT_EQ(s.pressCount + s.releaseCount + s.buttons, 0);
    EXPECT_EQ(s.maxX, 640);
    EXPECT_EQ(s.maxY, 200);
    EXPECT_EQ(s.visibility, -1);
}

} // namespace
} // namespace vemlo::test
