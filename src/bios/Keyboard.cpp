/*
 * Carries scan codes to the guest's IRQ 1 and answers ports 60h-63h. A key enters the ring queue,
 * which raises the interrupt only if it was empty; the guest reads the front key at port 60h, and
 * the end of the interrupt drops it, refills the ring from the overflow list and schedules the
 * next interrupt. The last functions serve a different ring, the key words in the BIOS data area.
 */
#include "bios/Keyboard.h"

#include "machine/BiosDataArea.h"
#include "machine/Machine.h"

namespace vemlo {
namespace {

uint8_t NextSlot(uint8_t index) {
    return uint8_t((index + 1) % KeyQueue::SLOTS);
}

// Where the tail goes once the next word is stored.
uint16_t NextTail(const uint8_t* memory) {
    // Both limits are read from guest memory, so a guest that changes them moves the buffer.
    const uint16_t next = uint16_t(ReadBiosWord(memory, BDA_KEY_TAIL) + 2);
    return next == ReadBiosWord(memory, BDA_KEY_BUFFER_END)
               ? ReadBiosWord(memory, BDA_KEY_BUFFER_START)
               : next;
}

uint8_t ReadSystemPort(Keyboard& keyboard, uint16_t port) {
    switch (port) {
    case KEYBOARD_DATA_PORT:
        // Reading does not take the key: the same code comes back until the interrupt ends.
        if (!keyboard.queue.Empty()) keyboard.lastScanCode = keyboard.queue.Front().scan;
        return keyboard.lastScanCode;
    case SYSTEM_CONTROL_PORT:
        return keyboard.SystemControlPort;
    case SYSTEM_SWITCHES_PORT: {
        // The planar switches: memory above 64 KB in 32 KB steps, read their
        // low nibble or the one bit above it as port 61h selects.
        constexpr int32_t FROM_KB = 64, STEP_KB = 32;
        constexpr uint8_t LOW_NIBBLE = 0x0F, BIT_ABOVE = 0x10;
        const int32_t base = int32_t(keyboard.machine.Memory.BaseMemoryKb());
        // With 640 KB this is (640 - 64) / 32 = 18 = 12h, read as 2 in the low half and 1 in the
        // other.
        const uint8_t switches = uint8_t((base - FROM_KB) / STEP_KB);
        const uint8_t low = (keyboard.SystemControlPort & SYSTEM_CONTROL_LOW_SWITCHES)
                                ? uint8_t(switches & LOW_NIBBLE)
                                : uint8_t((switches & BIT_ABOVE) != 0);
        const bool output = keyboard.machine.Timer.Channel2Output();
        return uint8_t(low | (output ? SYSTEM_SWITCHES_TIMER2_OUTPUT : 0));
    }
    default:
        return SYSTEM_PORT_LAST_VALUE;
    }
}

void WriteSystemPort(Keyboard& keyboard, uint16_t port, uint8_t value) {
    if (port == KEYBOARD_DATA_PORT) {
        // Character 0 leaves the byte to the scan code table, like a key without a host character.
        EnqueueKey(keyboard, value, 0);
    } else if (port == SYSTEM_CONTROL_PORT) {
        keyboard.SystemControlPort = uint8_t(value | SYSTEM_CONTROL_KEYBOARD_LINES);
        keyboard.machine.Timer.SetTimer2Gate(value & SYSTEM_CONTROL_TIMER2_GATE);
        keyboard.machine.Speaker.SetData(value & SYSTEM_CONTROL_SPEAKER_DATA);
    }
}

bool Full(const KeyQueue& queue) {
    // One slot stays free because equal indices already mean empty: with readIndex 0, the queue is
    // full at writeIndex 4.
    return NextSlot(queue.writeIndex) == queue.readIndex;
}

void Append(KeyQueue& queue, const KeyEntry& entry) {
    queue.entries[queue.writeIndex] = entry;
    queue.writeIndex = NextSlot(queue.writeIndex);
}

// The guest has taken the front key: drop it, let a key typed ahead take its
// place, and offer the next one a little later.
void EndKeyboardInterrupt(Keyboard& keyboard) {
    KeyQueue& queue = keyboard.queue;
    // Stepping readIndex in an empty ring would make it look as if four keys waited.
    if (queue.Empty()) return;
    queue.readIndex = NextSlot(queue.readIndex);
    if (!keyboard.typedAhead.empty()) {
        Append(queue, keyboard.typedAhead.front());
        keyboard.typedAhead.pop_front();
    }
    if (!queue.Empty()) keyboard.machine.ScheduleIrq(KEYBOARD_IRQ, KEYBOARD_IRQ_DELAY);
}

} // namespace

uint8_t Keyboard::PortRead(uint16_t port) {
    return ReadSystemPort(*this, port);
}

void Keyboard::PortWrite(uint16_t port, uint8_t value) {
    WriteSystemPort(*this, port, value);
}

bool Keyboard::InitDevice(Machine&) {
    return InitKeyboard(*this);
}

bool InitKeyboard(Keyboard& keyboard) {
    MachineLockGuard guard(keyboard.machine.Lock);
    keyboard.queue.Clear();
    keyboard.typedAhead.clear();
    keyboard.SystemControlPort = SYSTEM_CONTROL_PORT_RESET;
    keyboard.machine.Ports.Register(keyboard, "keyboard and system control", KEYBOARD_DATA_PORT,
                                    SYSTEM_PORT_LAST);
    keyboard.machine.Pic.RegisterIrqEnd([&keyboard](int) { EndKeyboardInterrupt(keyboard); },
                                        KEYBOARD_IRQ);
    return true;
}

bool EnqueueKey(Keyboard& keyboard, uint8_t scan, uint8_t character) {
    MachineLockGuard guard(keyboard.machine.Lock);
    KeyQueue& queue = keyboard.queue;
    if (Full(queue)) return false;
    const bool wasEmpty = queue.Empty();
    Append(queue, {scan, character});
    // With keys already waiting, EndKeyboardInterrupt offers this one in its turn.
    if (wasEmpty) keyboard.machine.RaiseIrq(KEYBOARD_IRQ);
    return true;
}

bool TypeKey(Keyboard& keyboard, uint8_t scan, uint8_t character) {
    MachineLockGuard guard(keyboard.machine.Lock);
    std::deque<KeyEntry>& ahead = keyboard.typedAhead;
    // A key may enter the ring directly only while nobody waits in typedAhead, or it would
    // overtake older keys. EnqueueKey takes the MachineLock again, so the lock must allow nesting
    // on one thread.
    if (ahead.empty() && !Full(keyboard.queue)) return EnqueueKey(keyboard, scan, character);
    if (ahead.size() >= TYPE_AHEAD_LIMIT) return false;
    ahead.push_back({scan, character});
    return true;
}

bool KeyBufferFull(const uint8_t* memory) {
    // A tail one word behind the head counts as full, so a buffer of 16 words holds 15 keys.
    return NextTail(memory) == ReadBiosWord(memory, BDA_KEY_HEAD);
}

bool StoreKeyWord(uint8_t* memory, uint16_t word) {
    if (KeyBufferFull(memory)) return false;
    const uint16_t tail = ReadBiosWord(memory, BDA_KEY_TAIL);
    const uint16_t next = NextTail(memory);
    // The tail is an offset in the BIOS data segment; the word goes in before the tail moves past
    // it.
    WriteBiosWord(memory, tail, word);
    WriteBiosWord(memory, BDA_KEY_TAIL, next);
    return true;
}

} // namespace vemlo
