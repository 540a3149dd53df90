/*
 * Emulates an INT 33h mouse driver for the guest. Window messages enter through MouseInput, which
 * updates the shared MouseState and raises the mouse interrupt; MouseEventService then compares
 * that state with what it last reported and calls the guest's handler if the mask asks for one of
 * the events. Guest programs read and change the same state through the function table.
 * RegisterMouseServices comes first, and no interrupt is raised until EnableMouseService has set
 * the guest's vector.
 */
#include "bios/MouseDriver.h"

#include "bios/Bios.h"
#include "bios/MouseMessages.h"
#include "cpu/CpuState.h"
#include "machine/Machine.h"
#include "machine/NativeServices.h"

#include <array>

namespace vemlo {
namespace {

constexpr uint16_t MIDDLE_X = 320, MIDDLE_Y = 100;
constexpr uint16_t SCREEN_X = 640, SCREEN_Y = 200;

// Ranges restored from a record may be inverted; the lower limit wins then.
uint16_t Clamp(int value, uint16_t low, uint16_t high) {
    // The lower limit is tested last: with low 300 and high 100, a value of 200 becomes 100 and
    // then 300.
    if (value > high) value = high;
    if (value < low) value = low;
    return uint16_t(value);
}

void SetHandler(MouseState& s, MouseHandler& slot, const CpuState& cpu) {
    // ES:DX is the handler's address and CX its event mask, with the bits that MouseEventService
    // builds: 1 for movement, 2 for a press, 4 for a release.
    slot = {cpu.ES(), cpu.DX, cpu.CX};
    // Presses and releases before the new handler are not reported to it.
    s.pressRead = s.pressCount;
    s.releaseRead = s.releaseCount;
}

// The guest's 16-bit words at ES:DX + 2 * index.
uint32_t RecordWord(const CpuState& cpu, uint16_t index) {
    // The offset wraps inside the segment: DX = FFFEh with index 1 gives offset 0.
    return Linear(cpu.ES(), uint16_t(cpu.DX + 2 * index));
}

// The state record of functions 16h and 17h, in record order.
std::array<uint16_t, MOUSE_STATE_WORDS> StateRecord(const MouseState& s) {
    // This order is the record's layout in guest memory. RestoreState picks the words by index, so
    // a change here needs the same change there.
    return {s.x,
            s.y,
            s.lastPressX,
            s.lastPressY,
            s.lastReleaseX,
            s.lastReleaseY,
            s.pressCount,
            s.releaseCount,
            s.minX,
            s.minY,
            s.maxX,
            s.maxY,
            s.buttons,
            uint16_t(s.visibility),
            s.pressRead,
            s.releaseRead,
            s.motionX,
            s.motionY,
            s.displayPage,
            s.handler.segment,
            s.handler.offset,
            s.handler.mask,
            s.alternateHandler.segment,
            s.alternateHandler.offset,
            s.alternateHandler.mask};
}

// The marks of the last reported event are not in the record, so a restored position that differs
// from them counts as movement at the next mouse interrupt.
void RestoreState(MouseState& s, const std::array<uint16_t, MOUSE_STATE_WORDS>& w) {
    // Positions are held to the ranges in force before the record's own.
    s.x = Clamp(w[0], s.minX, s.maxX);
    s.y = Clamp(w[1], s.minY, s.maxY);
    s.lastPressX = Clamp(w[2], s.minX, s.maxX);
    s.lastPressY = Clamp(w[3], s.minY, s.maxY);
    s.lastReleaseX = Clamp(w[4], s.minX, s.maxX);
    s.lastReleaseY = Clamp(w[5], s.minY, s.maxY);
    s.pressCount = w[6];
    s.releaseCount = w[7];
    // Each limit as it is taken keeps the position inside it.
    s.minX = w[8];
    if (s.x < s.minX) s.x = s.minX;
    s.minY = w[9];
    if (s.y < s.minY) s.y = s.minY;
    s.maxX = w[10];
    if (s.x > s.maxX) s.x = s.maxX;
    s.maxY = w[11];
    if (s.y > s.maxY) s.y = s.maxY;
    s.buttons = w[12];
    s.visibility = int16_t(w[13]);
    s.pressRead = w[14];
    s.releaseRead = w[15];
    s.motionX = w[16];
    s.motionY = w[17];
    s.displayPage = w[18];
    s.handler = {w[19], w[20], w[21]};
    s.alternateHandler = {w[22], w[23], w[24]};
}

// Press (05h) and release (06h) data.
void ReportButton(CpuState& cpu, uint16_t count, uint16_t& read, uint16_t x, uint16_t y) {
    // With 5 presses counted and 3 already read, BX becomes 2 and the next call finds nothing new.
    // The last position is returned in either case.
    if (read < count) {
        cpu.AX = 1;
        cpu.BX = uint16_t(count - read);
        read = count;
    } else {
        cpu.AX = 0;
        cpu.BX = 0;
    }
    cpu.CX = x;
    cpu.DX = y;
}

using DriverFunction = void (*)(MouseState&, CpuState&);

// INT 33h by AX; an empty entry changes nothing.
constexpr std::array<DriverFunction, 0x25> DRIVER_FUNCTIONS = [] {
    std::array<DriverFunction, 0x25> f{};
    f[0x00] = [](MouseState&, CpuState& c) {
        c.AX = 0xFFFF;
        c.BX = 1;
    };
    // Visibility is a counter, so calls nest: two hides take it from 0 to -2, and two shows are
    // needed to bring it back.
    f[0x01] = [](MouseState& s, CpuState&) { ++s.visibility; };
    f[0x02] = [](MouseState& s, CpuState&) { --s.visibility; };
    f[0x03] = [](MouseState& s, CpuState& c) {
        c.BX = s.buttons;
        c.CX = s.x;
        c.DX = s.y;
    };
    f[0x04] = [](MouseState& s, CpuState& c) {
        s.x = Clamp(c.CX, s.minX, s.maxX);
        s.y = Clamp(c.DX, s.minY, s.maxY);
    };
    f[0x05] = [](MouseState& s, CpuState& c) {
        ReportButton(c, s.pressCount, s.pressRead, s.lastPressX, s.lastPressY);
    };
    f[0x06] = [](MouseState& s, CpuState& c) {
        ReportButton(c, s.releaseCount, s.releaseRead, s.lastReleaseX, s.lastReleaseY);
    };
    f[0x07] = [](MouseState& s, CpuState& c) {
        // The guest may pass the limits in either order; the smaller one becomes the minimum, and
        // the pointer is then pulled into the new range.
        s.minX = c.CX < c.DX ? c.CX : c.DX;
        s.maxX = c.CX < c.DX ? c.DX : c.CX;
        s.x = Clamp(s.x, s.minX, s.maxX);
    };
    f[0x08] = [](MouseState& s, CpuState& c) {
        s.minY = c.CX < c.DX ? c.CX : c.DX;
        s.maxY = c.CX < c.DX ? c.DX : c.CX;
        s.y = Clamp(s.y, s.minY, s.maxY);
    };
    f[0x0B] = [](MouseState& s, CpuState& c) {
        // The movement since the last call, in mickeys: 8 per position across and 16 down.
        // Negative values go out in two's complement, so 3 positions to the left give -24 = FFE8h.
        // Moving the marks afterwards starts the next count at zero.
        c.CX = uint16_t((s.x - s.motionX) * 8);
        c.DX = uint16_t((s.y - s.motionY) * 16);
        s.motionX = s.x;
        s.motionY = s.y;
    };
    f[0x0C] = [](MouseState& s, CpuState& c) { SetHandler(s, s.handler, c); };
    f[0x14] = [](MouseState& s, CpuState& c) {
        // The old handler is copied first because SetHandler overwrites the slot; ES, DX and CX
        // may be replaced only after SetHandler has read the new handler from them.
        const MouseHandler previous = s.handler;
        SetHandler(s, s.handler, c);
        SetSegment(c, SEG_ES, previous.segment);
        c.DX = previous.offset;
        c.CX = previous.mask;
    };
    // The size is given in bytes, two for each word of the record.
    f[0x15] = [](MouseState&, CpuState& c) { c.BX = MOUSE_STATE_WORDS * 2; };
    f[0x16] = [](MouseState& s, CpuState& c) {
        const auto record = StateRecord(s);
        for (uint16_t i = 0; i < MOUSE_STATE_WORDS; ++i)
            WriteWord(c, RecordWord(c, i), record[i]);
    };
    f[0x17] = [](MouseState& s, CpuState& c) {
        std::array<uint16_t, MOUSE_STATE_WORDS> record{};
        for (uint16_t i = 0; i < MOUSE_STATE_WORDS; ++i)
            record[i] = ReadWord(c, RecordWord(c, i));
        RestoreState(s, record);
    };
    f[0x18] = [](MouseState& s, CpuState& c) { SetHandler(s, s.alternateHandler, c); };
    f[0x1B] = [](MouseState&, CpuState& c) {
        c.BX = 8;
        c.CX = 16;
        c.DX = 64;
    };
    f[0x1D] = [](MouseState& s, CpuState& c) { s.displayPage = c.BX; };
    f[0x1E] = [](MouseState& s, CpuState& c) { c.BX = s.displayPage; };
    f[0x1F] = [](MouseState&, CpuState& c) { c.AX = 0xFFFF; };
    f[0x21] = [](MouseState& s, CpuState& c) {
        // The centre is held to the old ranges, which are widened only afterwards: with an old
        // maxX of 200 the pointer ends at 200 and not at 320.
        s.x = Clamp(MIDDLE_X, s.minX, s.maxX);
        s.y = Clamp(MIDDLE_Y, s.minY, s.maxY);
        s.minX = 0;
        s.maxX = SCREEN_X;
        s.minY = 0;
        s.maxY = SCREEN_Y;
        if (s.x > SCREEN_X) s.x = SCREEN_X;
        if (s.y > SCREEN_Y) s.y = SCREEN_Y;
        // Clearing the mask is enough to silence the handler, since no event can match it; the
        // address stays in the slot.
        s.handler.mask = 0;
        c.AX = 0xFFFF;
        c.BX = 2;
        s.pressRead = s.pressCount;
        s.releaseRead = s.releaseCount;
    };
    f[0x23] = [](MouseState&, CpuState& c) { c.BX = 0; };
    f[0x24] = [](MouseState&, CpuState& c) {
        c.BX = 0x0100; // version 1.00
        c.CX = 0x0105; // bus mouse on IRQ 5
    };
    return f;
}();

} // namespace

// The vertical position comes before the horizontal one in the parameters. A message that is not
// handled returns false and leaves the state untouched.
bool MouseInput(MouseDriver& mouse, uint32_t message, int gy, int gx, uint32_t flags) {
    MouseState& s = mouse.state;
    // Movement counts only while the left button is held: the right button,
    // which the window also reports drags for, never moves the pointer.
    const bool handled = message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK ||
                         message == WM_LBUTTONUP ||
                         (message == WM_MOUSEMOVE && (flags & MK_LBUTTON));
    if (!handled) return false;
    s.x = Clamp(gx, s.minX, s.maxX);
    s.y = Clamp(gy, s.minY, s.maxY);
    if (message == WM_LBUTTONUP) {
        ++s.releaseCount;
        s.lastReleaseX = s.x;
        s.lastReleaseY = s.y;
        s.buttons &= uint16_t(~1);
    } else if (message != WM_MOUSEMOVE && (flags & MK_LBUTTON)) {
        ++s.pressCount;
        s.lastPressX = s.x;
        s.lastPressY = s.y;
        s.buttons |= 1;
    }
    if (s.eventsEnabled) mouse.machine.RaiseIrq(MOUSE_IRQ);
    // The guest's answer to the pointer (its cursor drawn anew) is shown as
    // soon as it is made, as a key's echo is.
    mouse.machine.InputDelivered();
    return true;
}

void ResetMousePointer(MouseState& s) {
    // As in function 21h, the positions are held to the old ranges before these are reset to the
    // full screen.
    s.x = Clamp(MIDDLE_X, s.minX, s.maxX);
    s.y = Clamp(MIDDLE_Y, s.minY, s.maxY);
    s.lastPressX = Clamp(s.lastPressX, s.minX, s.maxX);
    s.lastPressY = Clamp(s.lastPressY, s.minY, s.maxY);
    s.lastReleaseX = Clamp(s.lastReleaseX, s.minX, s.maxX);
    s.lastReleaseY = Clamp(s.lastReleaseY, s.minY, s.maxY);
    s.pressCount = s.releaseCount = 0;
    s.minX = 0;
    s.maxX = SCREEN_X;
    s.minY = 0;
    s.maxY = SCREEN_Y;
    s.buttons = 0;
    // The pointer starts hidden; one call of function 01h brings the counter to 0.
    s.visibility = -1;
}

void RegisterMouseServices(MouseDriver& mouse, uint16_t driverStub) {
    BiosServiceTable& table = mouse.machine.Services;
    MachineLockGuard lock(mouse.machine.Lock);
    mouse.driverStub = driverStub;
    // MouseInput still records messages while this is false, but raises no interrupt for them.
    mouse.state.eventsEnabled = false;
    mouse.state.handler = {};
    mouse.state.alternateHandler = {};
    RegisterBiosService(table, MOUSE_ENABLE_TRAP, ServiceOf<EnableMouseService>(mouse));
    RegisterBiosService(table, MOUSE_EVENT_TRAP, ServiceOf<MouseEventService>(mouse));
    RegisterBiosService(table, MOUSE_DRIVER_TRAP, ServiceOf<MouseDriverService>(mouse));
    RegisterBiosService(table, MOUSE_RESTORE_TRAP, ServiceOf<RestoreHandlerRegisters>(mouse));
    RegisterBiosService(table, MOUSE_SAVE_TRAP, ServiceOf<SaveHandlerRegisters>(mouse));
}

void MouseDriverService(MouseDriver& mouse, CpuState& cpu) {
    MachineLockGuard lock(mouse.machine.Lock);
    // Function numbers beyond the table and null entries return with the registers unchanged.
    if (cpu.AX < DRIVER_FUNCTIONS.size() && DRIVER_FUNCTIONS[cpu.AX])
        DRIVER_FUNCTIONS[cpu.AX](mouse.state, cpu);
}

void MouseEventService(MouseDriver& mouse, CpuState& cpu) {
    MachineLockGuard lock(mouse.machine.Lock);
    MouseState& s = mouse.state;
    // Only 0000:0000 means no handler: a handler at offset 0 of its own
    // segment is as good a far pointer as any.
    if (s.handler.segment == 0 && s.handler.offset == 0) return;
    uint16_t events = 0, di = 0, si = 0;
    // The comparison is with the last event and not with a single message, so one interrupt can
    // report several changes: a movement and a press together give 3.
    if (s.x != s.eventX || s.y != s.eventY) {
        events |= 1;
        // Signed mickeys, as function 0Bh counts them: left and up are negative.
        di = uint16_t((s.x - s.eventX) * 8);
        si = uint16_t((s.y - s.eventY) * 16);
        s.eventX = s.x;
        s.eventY = s.y;
    }
    if (s.eventPressCount < s.pressCount) {
        events |= 2;
        s.eventPressCount = s.pressCount;
    }
    if (s.eventReleaseCount < s.releaseCount) {
        events |= 4;
        s.eventReleaseCount = s.releaseCount;
    }
    // The marks above have moved even if the mask wants none of these events, so they are not
    // delivered late when the mask changes.
    if ((events & s.handler.mask) == 0) return;
    cpu.AX = events;
    cpu.BX = s.buttons;
    cpu.CX = s.x;
    cpu.DX = s.y;
    cpu.SI = si;
    cpu.DI = di;
    // The handler's far return lands on trap F1h, next in the IRQ 5 stub.
    CallGuestFar(cpu, s.handler.segment, s.handler.offset);
}

void SaveHandlerRegisters(MouseDriver& mouse, CpuState& cpu) {
    // The values follow the field order of HandlerRegisters. There is one saved set, so a second
    // save before the restore would overwrite the first.
    mouse.saved = {cpu.AX, cpu.CX, cpu.DX, cpu.BX, cpu.BP, cpu.SI, cpu.DI, cpu.ES(), cpu.DS()};
}

void RestoreHandlerRegisters(MouseDriver& mouse, CpuState& cpu) {
    const HandlerRegisters& r = mouse.saved;
    cpu.AX = r.AX;
    cpu.CX = r.CX;
    cpu.DX = r.DX;
    cpu.BX = r.BX;
    cpu.BP = r.BP;
    cpu.SI = r.SI;
    cpu.DI = r.DI;
    SetSegment(cpu, SEG_ES, r.ES);
    SetSegment(cpu, SEG_DS, r.DS);
}

void EnableMouseService(MouseDriver& mouse, CpuState& cpu) {
    // A vector takes four bytes, the offset before the segment, so the one for INT 33h lies at 33h
    // * 4 = CCh.
    const uint32_t vector = uint32_t(MOUSE_DRIVER_TRAP) * 4;
    WriteWord(cpu, vector, mouse.driverStub);
    WriteWord(cpu, vector + 2, BIOS_SEGMENT);
    MachineLockGuard lock(mouse.machine.Lock);
    // Set after the vector is written, so the first mouse interrupt comes when the driver's entry
    // is already in place.
    mouse.state.eventsEnabled = true;
}

} // namespace vemlo
