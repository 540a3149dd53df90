// The native mouse driver: there is no mouse hardware, so the host's pointer
// in the display window drives the position and the left button, INT 33h
// answers guest programs, and IRQ 5 calls the event handler a program
// installed. Only the left button exists for the driver, and movement counts
// only while it is held, as with a pen on a touch screen. No pointer is drawn.
#pragma once

#include <cstdint>

namespace vemlo {

class Machine;
struct CpuState;

inline constexpr int MOUSE_IRQ = 5;

// Words in the state record of functions 16h and 17h.
inline constexpr uint16_t MOUSE_STATE_WORDS = 25;

struct MouseHandler {
    uint16_t segment = 0, offset = 0, mask = 0;
};

struct MouseState {
    uint16_t x = 320, y = 100;
    uint16_t minX = 0, maxX = 640, minY = 0, maxY = 200;
    uint16_t buttons = 0; // bit 0: left button down
    uint16_t pressCount = 0, releaseCount = 0;
    uint16_t lastPressX = 0, lastPressY = 0, lastReleaseX = 0, lastReleaseY = 0;
    uint16_t pressRead = 0, releaseRead = 0; // the counts functions 05h and 06h last reported
    uint16_t motionX = 0, motionY = 0;       // the position at the last function 0Bh
    int32_t visibility = -1;                 // the show/hide counter; nothing is drawn
    uint16_t displayPage = 0;
    MouseHandler handler;
    MouseHandler alternateHandler; // stored by function 18h, never called
    uint16_t eventX = 0, eventY = 0, eventPressCount = 0, eventReleaseCount = 0;
    bool eventsEnabled = false; // IRQ 5 follows mouse input
};

// What trap F0h keeps around the guest's event handler (not SP or the flags).
struct HandlerRegisters {
    uint16_t AX = 0, CX = 0, DX = 0, BX = 0, BP = 0, SI = 0, DI = 0, ES = 0, DS = 0;
};

struct MouseDriver {
    explicit MouseDriver(Machine& owner) : machine(owner) {}
    MouseDriver(const MouseDriver&) = delete;
    MouseDriver& operator=(const MouseDriver&) = delete;

    Machine& machine;
    MouseState state; // under the MachineLock
    HandlerRegisters saved;
    uint16_t driverStub = 0; // offset of the vector-33h stub in the BIOS segment
};

// The display window's mouse operation at guest position (gx, gy) with the
// host's button flags; true for the messages it handles. The caller holds
// the MachineLock.
bool MouseInput(MouseDriver& mouse, uint32_t message, int gy, int gx, uint32_t flags);

// The display configuration's reset: the pointer back to the middle of the
// previous ranges, the ranges to the whole screen, no button, hidden.
void ResetMousePointer(MouseState& state);

// ROM build: registers services 0Dh, 33h, F0h, F1h and F2h, clears both
// handlers and turns the IRQ 5 events off until a loader calls trap F2h.
void RegisterMouseServices(MouseDriver& mouse, uint16_t driverStub);

void MouseDriverService(MouseDriver& mouse, CpuState& cpu);      // INT 33h
void MouseEventService(MouseDriver& mouse, CpuState& cpu);       // trap 0Dh
void SaveHandlerRegisters(MouseDriver& mouse, CpuState& cpu);    // trap F0h
void RestoreHandlerRegisters(MouseDriver& mouse, CpuState& cpu); // trap F1h
void EnableMouseService(MouseDriver& mouse, CpuState& cpu);      // trap F2h

} // namespace vemlo
