// Native services 09h and 16h: scan codes from port 60h become shift state
// and BIOS buffer entries; INT 16h's extended functions are folded onto the
// ROM's three basic ones.
#include "bios/BiosTables.h"
#include "bios/KeyTables.h"
#include "bios/Keyboard.h"
#include "machine/BiosDataArea.h"
#include "machine/Machine.h"

namespace vemlo {
namespace {

// Shift flags (40:17h) and second shift flags (40:18h).
constexpr uint8_t RIGHT_SHIFT = 0x01, LEFT_SHIFT = 0x02, CTRL = 0x04, ALT = 0x08;
constexpr uint8_t SCROLL_LOCK = 0x10, NUM_LOCK = 0x20, CAPS_LOCK = 0x40, INSERT = 0x80;
constexpr uint8_t PAUSED = 0x08; // in 40:18h; the lock bits there mean "held"

// Translates one scan code for service 09h. What must last from one code to the next is kept in
// the guest's BIOS data area and not in the object, so a new object for each code is enough, and a
// guest that rewrites the shift flags changes how the next key is translated.
class KeyEvent {
  public:
    KeyEvent(Keyboard& keyboard, CpuState& cpu)
        : keyboard_(keyboard), cpu_(cpu), memory_(cpu.GuestMemoryBase) {}

    void Handle(uint8_t code);

  private:
    uint8_t Flags() const { return ReadBiosByte(memory_, BDA_SHIFT_FLAGS); }
    uint8_t Flags2() const { return ReadBiosByte(memory_, BDA_SHIFT_FLAGS_2); }
    void SetFlags(uint8_t value) { WriteBiosByte(memory_, BDA_SHIFT_FLAGS, value); }
    void SetFlags2(uint8_t value) { WriteBiosByte(memory_, BDA_SHIFT_FLAGS_2, value); }
    bool Shift() const { return Flags() & (RIGHT_SHIFT | LEFT_SHIFT); }
    bool Ctrl() const { return Flags() & CTRL; }
    bool Alt() const { return Flags() & ALT; }
    bool NumLock() const { return Flags() & NUM_LOCK; }

    void Store(uint16_t word) {
        if (!StoreKeyWord(memory_, word)) keyboard_.machine.Ui.Beep(BEEP_SIMPLE);
    }
    // A lock key: toggles once per press, however long it is held.
    bool Press(uint8_t heldBit) {
        // A held key repeats its make code without a break code; the held bit swallows the repeats
        // until Release clears it.
        if (Flags2() & heldBit) return false;
        SetFlags2(Flags2() | heldBit);
        return true;
    }
    void Release(uint8_t heldBit) { SetFlags2(Flags2() & ~heldBit); }
    // A key that types ends a pause instead of typing.
    bool EndsPause() {
        if (!(Flags2() & PAUSED)) return false;
        SetFlags2(Flags2() & ~PAUSED);
        return true;
    }
    uint8_t Column(const ScanRow& row) const {
        // Alt wins over Ctrl, and Ctrl over Shift: Ctrl+Shift with a key takes the Ctrl column.
        return Alt() ? row.alt : Ctrl() ? row.ctrl : Shift() ? row.shift : row.normal;
    }
    void AddKeypadDigit(uint8_t digit) {
        // The cast keeps the number modulo 256: the digits 3, 0, 0 give 300, stored as 44.
        WriteBiosByte(memory_, BDA_ALT_KEYPAD,
                      uint8_t(ReadBiosByte(memory_, BDA_ALT_KEYPAD) * 10 + digit));
    }
    void Restart() { keyboard_.machine.RequestRestart(); }
    void Typewriter(uint8_t code);
    void Keypad(uint8_t code);
    void ScrollLock();

    Keyboard& keyboard_;
    CpuState& cpu_;
    uint8_t* memory_;
};

bool IsKeypadKey(uint8_t code) {
    // The gaps at 4Ah and 4Eh are the keypad's minus and plus, which Handle stores itself, as it
    // does 52h and 53h.
    return (code >= 0x47 && code <= 0x49) || (code >= 0x4B && code <= 0x4D) ||
           (code >= 0x4F && code <= 0x51);
}
bool IsFunctionKey(uint8_t code) {
    return (code >= 0x3B && code <= 0x44) || code == 0x57 || code == 0x58;
}

void KeyEvent::Typewriter(uint8_t code) {
    if (EndsPause()) return;
    // The index is not checked here: Handle passes 0Eh or a code it has tested against the table's
    // size.
    uint8_t character = Column(SCAN_TABLE[code]);
    if (character == NO_KEY) return;
    // Under Alt the table gives an extended code, except where the Alt entry
    // is the key's own character (Space): that key types it with its scan code.
    if (Alt() && character != SCAN_TABLE[code].normal) return Store(uint16_t(character << 8));
    // Clearing bit 5 folds small letters onto capitals for the range test, and flipping it swaps
    // the case. Caps Lock with Shift therefore types small letters: 41h becomes 61h. Digits and
    // control codes fall outside A-Z and stay as they are.
    const uint8_t upper = character & ~0x20;
    if ((Flags() & CAPS_LOCK) && upper >= 'A' && upper <= 'Z') character ^= 0x20;
    Store(uint16_t(code << 8 | character));
}

void KeyEvent::Keypad(uint8_t code) {
    if (EndsPause()) return;
    const ScanRow& row = SCAN_TABLE[code];
    // The low nibble of an ASCII digit is its value: 37h, the character 7, adds 7 to the number
    // being entered.
    if (Alt()) return AddKeypadDigit(row.shift & 0x0F);
    // These words carry the character alone, with 0 in the scan code byte.
    if (NumLock()) return Store(row.shift);
    const uint8_t extended = Ctrl() ? row.ctrl : row.normal;
    if (extended != NO_KEY) Store(uint16_t(extended << 8));
}

void KeyEvent::ScrollLock() {
    // Repeats of a held key stop here, so they neither toggle the lock nor enter a break vector
    // again.
    if (!Press(SCROLL_LOCK)) return;
    if (!Ctrl() && !Alt()) SetFlags(Flags() ^ SCROLL_LOCK);
    if (!Ctrl()) return;
    // Ctrl+Break: the interrupt is ended here, since the guest's handler may never return.
    keyboard_.machine.Pic.EndInterrupt(KEYBOARD_IRQ);
    if (Alt()) return EnterInterruptFromService(cpu_, CTRL_ALT_BREAK_VECTOR);
    // The flag is set before the vector is entered, so the guest's handler already finds it. The
    // Ctrl+Alt path has returned by now and leaves the flag alone.
    WriteBiosByte(memory_, BDA_BREAK_FLAG, 0x80);
    EnterInterruptFromService(cpu_, CTRL_BREAK_VECTOR);
}

// A break code is the make code with bit 7 set, so 1Dh presses Ctrl and 9Dh releases it. Codes
// with a case of their own are finished in the switch; the rest fall through to the table lookups
// below it.
void KeyEvent::Handle(uint8_t code) {
    switch (code) {
    case 0x1D:
        return SetFlags(Flags() | CTRL);
    case 0x2A:
        return SetFlags(Flags() | LEFT_SHIFT);
    case 0x36:
        return SetFlags(Flags() | RIGHT_SHIFT);
    case 0x9D:
        return SetFlags(Flags() & ~CTRL);
    case 0xAA:
        return SetFlags(Flags() & ~LEFT_SHIFT);
    case 0xB6:
        return SetFlags(Flags() & ~RIGHT_SHIFT);
    case 0x38:
        SetFlags(Flags() | ALT);
        // Each press of Alt starts a new number; digits typed while it is down build it up.
        return WriteBiosByte(memory_, BDA_ALT_KEYPAD, 0);
    case 0xB8: {
        SetFlags(Flags() & ~ALT);
        const uint8_t entered = ReadBiosByte(memory_, BDA_ALT_KEYPAD);
        // Alt with 6 and 5 stores 0041h on release. Zero means that no number was entered, so
        // tapping Alt alone types nothing.
        if (entered != 0) Store(entered);
        return;
    }
    case 0x3A:
        if (Press(CAPS_LOCK)) SetFlags(Flags() ^ CAPS_LOCK);
        return;
    case 0xBA:
        return Release(CAPS_LOCK);
    case 0x45:
        if (Press(NUM_LOCK)) SetFlags(Flags() ^ NUM_LOCK);
        // The pause is only a flag here; the next key that calls EndsPause clears it and is itself
        // swallowed.
        if (Ctrl()) SetFlags2(Flags2() | PAUSED);
        return;
    case 0xC5:
        return Release(NUM_LOCK);
    case 0x46:
        return ScrollLock();
    case 0xC6:
        return Release(SCROLL_LOCK);
    case 0x52:
        if (Alt()) return AddKeypadDigit(0);
        if (Press(INSERT)) SetFlags(Flags() ^ INSERT);
        // Num Lock and Shift cancel each other out: both or neither give the extended code 5200h,
        // and just one of them gives the digit 0 as 5230h.
        return Store(NumLock() == Shift() ? 0x5200 : 0x5230);
    case 0xD2:
        return Release(INSERT);
    case 0x53:
        if (Ctrl() && Alt()) return Restart();
        return Store(NumLock() == Shift() ? 0x5300 : 0x532E);
    case 0x0E:
        // Backspace ends a pause before anything else, the restart chord too.
        if (EndsPause()) return;
        if (Ctrl() && Alt()) return Restart();
        return Typewriter(code);
    case 0x0F:
        if (EndsPause()) return;
        return Store(Shift() ? 0x0F00 : 0x0F09);
    case 0x37:
        if (EndsPause()) return;
        if (Ctrl()) return Store(0x7200);
        if (Shift()) return EnterInterruptFromService(cpu_, PRINT_SCREEN_VECTOR);
        return Store(0x372A);
    case 0x4A:
        if (!EndsPause()) Store(0x4A2D);
        return;
    case 0x4E:
        if (!EndsPause()) Store(0x4E2B);
        return;
    default:
        break;
    }
    // The table has 89 rows, so 58h is the last code that may index it.
    if (code & 0x80 || code >= SCAN_TABLE.size()) return; // other breaks, unknown makes
    if (IsFunctionKey(code)) {
        if (EndsPause()) return;
        const uint8_t extended = Column(SCAN_TABLE[code]);
        if (extended != NO_KEY) Store(uint16_t(extended << 8));
        return;
    }
    if (IsKeypadKey(code)) return Keypad(code);
    Typewriter(code);
}

bool BufferEmpty(const uint8_t* memory) {
    return ReadBiosWord(memory, BDA_KEY_HEAD) == ReadBiosWord(memory, BDA_KEY_TAIL);
}

// Judges an armed key wait for the idle logic. A word in the buffer ends the wait wherever the
// guest is; with the buffer still empty, a guest outside the loop, as in an interrupt handler, is
// away and the wait stays open.
RomWait LookAtKeyWait(void* context, const CpuState& cpu) {
    const Keyboard& keyboard = *static_cast<const Keyboard*>(context);
    if (!BufferEmpty(cpu.GuestMemoryBase)) return RomWait::Over;
    // The unsigned 16-bit difference checks both ends of the loop at once: an IP one byte before
    // the start gives FFFFh, far beyond the length.
    const bool inLoop =
        cpu.SegmentRegisters[SEG_CS] == keyboard.waitLoopSegment &&
        uint16_t(cpu.IP - keyboard.waitLoopStart) < KEY_WAIT_LOOP_END - KEY_WAIT_LOOP_START;
    return inLoop ? RomWait::Waiting : RomWait::Away;
}

} // namespace

void KeyboardInterruptService(Keyboard& keyboard, CpuState& cpu) {
    Machine& machine = keyboard.machine;
    machine.InputDelivered();
    // With carry clear on entry the code is not translated, and the interrupt is only ended.
    if (cpu.CF) {
        KeyEntry front;
        bool waiting = false;
        {
            MachineLockGuard guard(machine.Lock);
            waiting = !keyboard.queue.Empty();
            // The key is copied and stays in the queue; the handler that InitKeyboard registered
            // for the end of IRQ 1 removes it.
            if (waiting) front = keyboard.queue.Front();
        }
        // A key typed on the host carries its character: the layout's, not the table's.
        if (waiting && front.character != 0) {
            // Scan code 1Eh with character 61h is stored as 1E61h; the shift flags play no part on
            // this path.
            if (!StoreKeyWord(cpu.GuestMemoryBase, uint16_t(cpu.AL() << 8 | front.character)))
                machine.Ui.Beep(BEEP_SIMPLE);
        } else {
            KeyEvent(keyboard, cpu).Handle(cpu.AL());
        }
    }
    // End of interrupt, unless a Ctrl+Break already ended it.
    machine.Pic.EndInterrupt(KEYBOARD_IRQ);
}

void WatchKeyWait(Keyboard& keyboard, CpuState& cpu) {
    const uint8_t function = cpu.AH();
    if ((function == 0x00 || function == 0x10) && BufferEmpty(cpu.GuestMemoryBase)) {
        // The trap is the first thing of the stub; its wait loop follows.
        keyboard.waitLoopSegment = cpu.SegmentRegisters[SEG_CS];
        // IP already stands behind the trap, so stepping back by the trap's size gives the start
        // of the stub, from which the loop's offset counts.
        keyboard.waitLoopStart = uint16_t(cpu.IP - SERVICE_TRAP_SIZE + KEY_WAIT_LOOP_START);
        keyboard.machine.Idle.ArmRomWait({LookAtKeyWait, &keyboard});
    } else if ((function == 0x01 || function == 0x11) && BufferEmpty(cpu.GuestMemoryBase)) {
        keyboard.machine.Idle.EmptyKeyPoll(keyboard.machine.InstructionsSeen());
    }
}

ServiceStores KeyboardBiosServiceStores(const CpuState& cpu) {
    // Function 05h writes the word at whatever tail offset guest memory holds, then the tail
    // itself.
    return cpu.AX >> 8 == 0x05 ? STORES_ANYWHERE : STORES_NOTHING;
}

void KeyboardBiosService(Keyboard& keyboard, CpuState& cpu) {
    const uint8_t function = cpu.AH();
    WatchKeyWait(keyboard, cpu);
    if (function == 0x05) {
        // CX is the key word, with the scan code in CH and the character in CL; AL answers 0 when
        // it was stored and 1 when the buffer was full.
        cpu.AL() = StoreKeyWord(cpu.GuestMemoryBase, cpu.CX) ? 0 : 1;
    } else if (function >= 0x10 && function <= 0x12) {
        // Functions 10h-12h become 00h-02h, the numbers the ROM's code knows.
        cpu.AH() = uint8_t(function - 0x10);
    }
}

} // namespace vemlo
