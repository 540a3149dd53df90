// The emulated keyboard towards the guest: the queue of keys waiting for
// IRQ 1, the system port (60h-63h), and the two native services that turn
// scan codes into BIOS buffer entries (09h) and serve INT 16h (16h).
#pragma once

#include "cpu/CpuState.h"
#include "machine/IoPortBus.h"
#include "machine/MachineDevice.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace vemlo {

class Machine;

struct KeyEntry {
    uint8_t scan = 0;
    uint8_t character = 0; // 0: the scan code is translated by the table
};

// Five slots, one always free: at most four keys wait.
struct KeyQueue {
    static constexpr uint8_t SLOTS = 5;
    std::array<KeyEntry, SLOTS> entries{};
    uint8_t readIndex = 0;
    uint8_t writeIndex = 0;

    bool Empty() const { return readIndex == writeIndex; }
    const KeyEntry& Front() const { return entries[readIndex]; }
    void Clear() { readIndex = writeIndex = 0; }
};

// The system port: the keyboard's scan code, the speaker and timer-gate
// control, the planar switches, and one unused address.
inline constexpr uint16_t KEYBOARD_DATA_PORT = 0x60;
inline constexpr uint16_t SYSTEM_CONTROL_PORT = 0x61;
inline constexpr uint16_t SYSTEM_SWITCHES_PORT = 0x62;
inline constexpr uint16_t SYSTEM_PORT_LAST = 0x63;
inline constexpr uint8_t SYSTEM_CONTROL_PORT_RESET = 0xC4;
// Port 61h bits: the gate of timer channel 2, the speaker's data line, which
// half of the switches port 62h shows, and the keyboard's clock and clear
// lines, which read back set.
inline constexpr uint8_t SYSTEM_CONTROL_TIMER2_GATE = 0x01;
inline constexpr uint8_t SYSTEM_CONTROL_SPEAKER_DATA = 0x02;
inline constexpr uint8_t SYSTEM_CONTROL_LOW_SWITCHES = 0x04;
inline constexpr uint8_t SYSTEM_CONTROL_KEYBOARD_LINES = 0xC0;
// Port 62h: bit 5 is timer channel 2's output beside the switches' bits.
inline constexpr uint8_t SYSTEM_SWITCHES_TIMER2_OUTPUT = 0x20;
// What the unused port 63h reads.
inline constexpr uint8_t SYSTEM_PORT_LAST_VALUE = 0x89;
// The vectors the keyboard service enters: Shift+PrtSc, Ctrl+Break, Ctrl+Alt+Break.
inline constexpr uint8_t PRINT_SCREEN_VECTOR = 0x05;
inline constexpr uint8_t CTRL_BREAK_VECTOR = 0x1B;
inline constexpr uint8_t CTRL_ALT_BREAK_VECTOR = 0x18;
inline constexpr int KEYBOARD_IRQ = 1;
inline constexpr uint32_t KEYBOARD_IRQ_DELAY = 256;
// Scan codes the user may type ahead of a paused or busy guest: far more
// than anyone types in the pause after the program is activated again.
inline constexpr size_t TYPE_AHEAD_LIMIT = 256;

// Ports 60h-63h: the scan code, the system control port and the switches.
struct Keyboard final : PortDevice, MachineDevice {
    explicit Keyboard(Machine& owner) : machine(owner) {}
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    Machine& machine;
    KeyQueue queue; // under the MachineLock
    // What the user typed while the queue was full, in order; it moves into
    // the queue as the guest takes keys. Under the MachineLock.
    std::deque<KeyEntry> typedAhead;
    uint8_t SystemControlPort = SYSTEM_CONTROL_PORT_RESET;
    uint8_t lastScanCode = 0; // what port 60h shows once the queue is empty
    // Where the ROM's wait loop of INT 16h AH = 0 is, while a guest waits in it.
    uint16_t waitLoopSegment = 0;
    uint16_t waitLoopStart = 0;

    uint8_t PortRead(uint16_t port) override;
    void PortWrite(uint16_t port, uint8_t value) override;
    bool InitDevice(Machine&) override; // InitKeyboard
};

// Hardware initialisation: empty queue, port 61h reset, ports 60h-63h and the
// IRQ 1 end handler registered. Always succeeds.
bool InitKeyboard(Keyboard& keyboard);

// Queues a key (takes the MachineLock) and raises IRQ 1 when the queue was
// empty; false when the queue is full and the key is dropped.
bool EnqueueKey(Keyboard& keyboard, uint8_t scan, uint8_t character);
// A key the user typed: queued as by EnqueueKey, or behind the keys typed
// ahead while the queue is full or they still wait, so that none is lost
// while the guest does not take keys. False when TYPE_AHEAD_LIMIT codes wait
// already and the key is dropped.
bool TypeKey(Keyboard& keyboard, uint8_t scan, uint8_t character);

// Native service 09h, called by the IRQ 1 stub with AL = the port-60h code.
void KeyboardInterruptService(Keyboard& keyboard, CpuState& cpu);
// Native service 16h, before the ROM's INT 16h code. A poll that finds the
// buffer empty is an idle call, and AH = 0 on an empty buffer lets the run
// loop idle while the guest is in the ROM's wait loop (GuestIdle).
void KeyboardBiosService(Keyboard& keyboard, CpuState& cpu);
// Of its functions only 05h (store a key) stores into guest memory.
ServiceStores KeyboardBiosServiceStores(const CpuState& cpu);
// The idle part of service 16h alone, for a replacement service that lets
// the ROM's INT 16h code run.
void WatchKeyWait(Keyboard& keyboard, CpuState& cpu);

// Stores a key word in the BIOS keyboard buffer; false when it is full.
bool StoreKeyWord(uint8_t* memory, uint16_t word);
// The BIOS keyboard buffer has no room for another word.
bool KeyBufferFull(const uint8_t* memory);

} // namespace vemlo
