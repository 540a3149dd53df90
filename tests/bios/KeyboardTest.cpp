// Host key messages through the translation, the key queue and IRQ 1 into the
// BIOS keyboard buffer; the system port; INT 16h's native part.
#include "bios/BiosMachineFixture.h"
#include "bios/HostGraphicsKeys.h"
#include "bios/KeyModifiers.h"
#include "bios/TranslateHostKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace vemlo::test {
namespace {

// One host event: a key going down or up (with the side-specific key the host
// reports down with it) or a character message.
struct HostEvent {
    uint32_t message;
    uint32_t code;
    uint32_t side = 0;
};
HostEvent Down(uint32_t vk, uint32_t side = 0) {
    return {WM_KEYDOWN, vk, side};
}
HostEvent Up(uint32_t vk, uint32_t side = 0) {
    return {WM_KEYUP, vk, side};
}
HostEvent SysDown(uint32_t vk, uint32_t side = 0) {
    return {WM_SYSKEYDOWN, vk, side};
}
HostEvent SysUp(uint32_t vk, uint32_t side = 0) {
    return {WM_SYSKEYUP, vk, side};
}
HostEvent Char(uint32_t ch) {
    return {WM_CHAR, ch};
}
HostEvent SysChar(uint32_t ch) {
    return {WM_SYSCHAR, ch};
}

// One row for KeySequenceTest. The events go through Send in order, and words is everything the
// BIOS buffer must then hold, oldest first. The high byte of a word is the scan code and the low
// byte the character: 1E61h is scan code 1Eh with 'a' (61h). An empty list means that no word may
// be stored at all.
struct SequenceCase {
    const char* name;
    std::vector<HostEvent> events;
    std::vector<uint16_t> words;
    uint8_t shiftFlags = 0;
};

// googletest picks this up by overload lookup, so a failing row shows its name rather than the raw
// bytes of the struct.
void PrintTo(const SequenceCase& c, std::ostream* out) {
    *out << c.name;
}

class KeyboardTest : public test::BiosMachineTest {
  protected:
    // Sends the events as the display window would, with the modifiers of
    // the keys held, letting the guest take
    // each key before the next message, as a guest does at typing speed; or,
    // without guestTakesEach, only once every message has been sent.
    void Send(const std::vector<HostEvent>& events, bool guestTakesEach = true) {
        for (const HostEvent& e : events) {
            const bool down = e.message == WM_KEYDOWN || e.message == WM_SYSKEYDOWN;
            const bool up = e.message == WM_KEYUP || e.message == WM_SYSKEYUP;
            if (down) {
                held.insert(e.code);
                if (e.side) held.insert(e.side);
            } else if (up) {
                held.erase(e.code);
                if (e.side) held.erase(e.side);
            }
            MachineLockGuard lock(machine.Lock);
            TranslateHostKey(translation, keyboard, e.message, e.code, ModifiersOf(held));
            if (guestTakesEach) DeliverKeys();
        }
        DeliverKeys();
    }
    void Scans(std::initializer_list<uint8_t> scans) {
        for (uint8_t scan : scans) {
            EnqueueKey(keyboard, scan, 0);
            DeliverKeys();
        }
    }
    KeyTranslation translation;
    std::set<uint32_t> held; // the host keys down
};

// The expected words follow from the keys. Alt with keypad 6 and 5 enters 6 * 10 + 5 = 65, stored
// as 0041h with scan code 0 when Alt goes up. Where a character message follows its key press, the
// two together must give one word, not two.
const SequenceCase SEQUENCES[] = {
    {"PlainLetter", {Down('A'), Char('a'), Up('A')}, {0x1E61}},
    {"ShiftOne",
     {Down(VK_SHIFT, VK_LSHIFT), Down('1'), Char('!'), Up('1'), Up(VK_SHIFT, VK_LSHIFT)},
     {0x0221}},
    {"LeftAltOneIsKeypadEntry",
     {SysDown(VK_MENU, VK_LMENU), SysDown('1'), SysChar('1'), SysUp('1'), SysUp(VK_MENU, VK_LMENU)},
     {0x0001}},
    {"AltKeypadSixFive",
     {SysDown(VK_MENU, VK_LMENU), SysDown(VK_NUMPAD0 + 6), SysUp(VK_NUMPAD0 + 6),
      SysDown(VK_NUMPAD0 + 5), SysUp(VK_NUMPAD0 + 5), SysUp(VK_MENU, VK_LMENU)},
     {0x0041}},
    {"CtrlC",
     {Down(VK_CONTROL, VK_LCONTROL), Down('C'), Char(0x03), Up('C'), Up(VK_CONTROL, VK_LCONTROL)},
     {0x2E03}},
    // AltGr: only the character arrives, as guest character 82h with no key of its own.
    {"RightAltIsNotPassedOn",
     {SysDown(VK_MENU, VK_RMENU), Char(0xE9), SysUp(VK_MENU, VK_RMENU)},
     {0x8082}},
    {"WindowsOneIsF1", {Down(VK_LWIN), Down('1'), Char('1'), Up('1'), Up(VK_LWIN)}, {0x3B00}},
    {"WindowsArrowsAreTheEditingBlock",
     {Down(VK_LWIN), Down(VK_LEFT), Up(VK_LEFT), Down(VK_UP), Up(VK_UP), Down(VK_RIGHT),
      Up(VK_RIGHT), Down(VK_DOWN), Up(VK_DOWN), Up(VK_LWIN)},
     {0x4700, 0x4900, 0x4F00, 0x5100}},
    {"HostCapsLockTypesTheHostCharacter",
     {Down(VK_CAPITAL), Up(VK_CAPITAL), Down('A'), Char('A'), Up('A')},
     {0x1E41},
     0x40},
    {"EnterAndItsCharacter", {Down(VK_RETURN), Char(0x0D), Up(VK_RETURN)}, {0x1C0D}},
    {"EscBackspaceTab",
     {Down(VK_ESCAPE), Char(0x1B), Up(VK_ESCAPE), Down(VK_BACK), Char(0x08), Up(VK_BACK),
      Down(VK_TAB), Char(0x09), Up(VK_TAB)},
     {0x011B, 0x0E08, 0x0F09}},
    {"FunctionKeys",
     {Down(VK_F1), Up(VK_F1), Down(VK_SHIFT, VK_RSHIFT), Down(VK_F1 + 1), Up(VK_F1 + 1),
      Up(VK_SHIFT, VK_RSHIFT), Down(VK_F12), Up(VK_F12)},
     {0x3B00, 0x5500, 0x8600}},
    {"NumLockKeypadDigit",
     {Down(VK_NUMLOCK), Up(VK_NUMLOCK), Down(VK_NUMPAD0 + 7), Char('7'), Up(VK_NUMPAD0 + 7)},
     {0x0037},
     0x20},
    // Each host auto-repeat is a make code of its own.
    {"HeldKeyRepeats",
     {Down(VK_F1), Down(VK_F1), Down(VK_F1), Up(VK_F1)},
     {0x3B00, 0x3B00, 0x3B00}},
    {"KeypadArrowWithoutNumLock", {Down(VK_NUMPAD0 + 8), Up(VK_NUMPAD0 + 8)}, {0x4800}},
    {"InsertTogglesAndTypes", {Down(VK_INSERT), Up(VK_INSERT)}, {0x5200}, 0x80},
    {"BothShiftsReleasedInAnyOrder",
     {Down(VK_SHIFT, VK_LSHIFT), Down(VK_SHIFT, VK_RSHIFT), Up(VK_SHIFT, VK_LSHIFT),
      Up(VK_SHIFT, VK_RSHIFT)},
     {}},
    {"UnknownKeyWithoutCtrlStaysWithTheWindow", {Down(0xBA), Up(0xBA)}, {}},
};

// WithParamInterface adds the parameter without a second googletest base class, so the same
// fixture serves both these rows and the plain TEST_F cases.
class KeySequenceTest : public KeyboardTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(KeySequenceTest, StoresTheKeyWords) {
    Send(GetParam().events);
    EXPECT_EQ(TakeBuffer(), GetParam().words);
    // Comparing the whole byte also catches a modifier that stays down after its release, which
    // the key words alone would not show.
    EXPECT_EQ(ShiftFlags(), GetParam().shiftFlags);
    EXPECT_TRUE(keyboard.queue.Empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, KeySequenceTest, ::testing::ValuesIn(SEQUENCES),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(KeyboardTest, MessagesThatAreNotForTheGuest) {
    MachineLockGuard lock(machine.Lock);
    EXPECT_FALSE(TranslateHostKey(translation, keyboard, WM_KEYDOWN, 0, {}));
    EXPECT_FALSE(TranslateHostKey(translation, keyboard, WM_KEYDOWN, 0xFF, {}));
    // A release whose press the window never saw.
    EXPECT_FALSE(TranslateHostKey(translation, keyboard, WM_KEYUP, VK_RETURN, {}));
    EXPECT_FALSE(TranslateHostKey(translation, keyboard, 0x0200, 'A', {}));
    EXPECT_TRUE(keyboard.queue.Empty());
    EXPECT_TRUE(TranslateHostKey(translation, keyboard, WM_KEYDOWN, VK_RETURN, {}));
    EXPECT_TRUE(TranslateHostKey(translation, keyboard, WM_KEYUP, VK_RETURN, {}));
    EXPECT_EQ(translation.KeyDownCount, 0);
}

// The modifier record alone decides, with no host key state to ask: each
// message carries the record it was sent with.
struct RecordedMessage {
    uint32_t message;
    uint32_t code;
    KeyModifiers modifiers;
};

constexpr KeyModifiers NONE{};
constexpr KeyModifiers LEFT_SHIFT{.LeftShift = true};
constexpr KeyModifiers RIGHT_SHIFT{.RightShift = true};
constexpr KeyModifiers CTRL{.Ctrl = true};
constexpr KeyModifiers LEFT_ALT{.LeftAlt = true};
constexpr KeyModifiers WINDOWS{.Windows = true};

struct RecordCase {
    const char* name;
    std::vector<RecordedMessage> messages;
    std::vector<uint16_t> words;
    uint8_t shiftFlags = 0;
};

void PrintTo(const RecordCase& c, std::ostream* out) {
    *out << c.name;
}

const RecordCase RECORDS[] = {
    {"LeftShiftMakesTheLeftShift", {{WM_KEYDOWN, VK_SHIFT, LEFT_SHIFT}}, {}, 0x02},
    {"RightShiftMakesTheRightShift", {{WM_KEYDOWN, VK_SHIFT, RIGHT_SHIFT}}, {}, 0x01},
    {"RightShiftLetterReleasesTheRightShift",
     {{WM_KEYDOWN, VK_SHIFT, RIGHT_SHIFT},
      {WM_KEYDOWN, 'A', RIGHT_SHIFT},
      {WM_CHAR, 'A', RIGHT_SHIFT},
      {WM_KEYUP, 'A', RIGHT_SHIFT},
      {WM_KEYUP, VK_SHIFT, NONE}},
     {0x1E41}},
    {"CtrlLetter",
     {{WM_KEYDOWN, VK_CONTROL, CTRL},
      {WM_KEYDOWN, 'C', CTRL},
      {WM_CHAR, 0x03, CTRL},
      {WM_KEYUP, 'C', CTRL},
      {WM_KEYUP, VK_CONTROL, NONE}},
     {0x2E03}},
    // Ctrl held on the host but never made for the guest: the key alone.
    {"CtrlRecordSendsTheLetterKey",
     {{WM_KEYDOWN, 'C', CTRL}, {WM_CHAR, 0x03, CTRL}, {WM_KEYUP, 'C', CTRL}},
     {0x2E63}},
    {"WithoutCtrlAControlCharacterHasNoKey",
     {{WM_KEYDOWN, 'C', NONE}, {WM_CHAR, 0x03, NONE}, {WM_KEYUP, 'C', NONE}},
     {}},
    {"AltLetter",
     {{WM_SYSKEYDOWN, VK_MENU, LEFT_ALT},
      {WM_SYSKEYDOWN, 'X', LEFT_ALT},
      {WM_SYSCHAR, 'x', LEFT_ALT},
      {WM_SYSKEYUP, 'X', LEFT_ALT},
      {WM_SYSKEYUP, VK_MENU, NONE}},
     {0x2D00}},
    {"AltDigitsAreKeypadEntry",
     {{WM_SYSKEYDOWN, VK_MENU, LEFT_ALT},
      {WM_SYSCHAR, '6', LEFT_ALT},
      {WM_SYSCHAR, '5', LEFT_ALT},
      {WM_SYSKEYUP, VK_MENU, NONE}},
     {0x0041}},
    // The right Alt is AltGr: no Alt for the guest, the digit is a digit.
    {"RightAltDigitIsTheDigit",
     {{WM_SYSKEYDOWN, VK_MENU, NONE}, {WM_SYSCHAR, '1', NONE}, {WM_SYSKEYUP, VK_MENU, NONE}},
     {0x0231}},
    {"WindowsDigitIsAFunctionKey",
     {{WM_KEYDOWN, '1', WINDOWS}, {WM_CHAR, '1', WINDOWS}, {WM_KEYUP, '1', WINDOWS}},
     {0x3B00}},
};

class KeyRecordTest : public KeyboardTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(KeyRecordTest, TranslatesByTheRecordAlone) {
    for (const RecordedMessage& m : GetParam().messages) {
        {
            MachineLockGuard lock(machine.Lock);
            TranslateHostKey(translation, keyboard, m.message, m.code, m.modifiers);
        }
        DeliverKeys();
    }
    EXPECT_EQ(TakeBuffer(), GetParam().words);
    EXPECT_EQ(ShiftFlags(), GetParam().shiftFlags);
    EXPECT_TRUE(keyboard.queue.Empty());
}

INSTANTIATE_TEST_SUITE_P(Records, KeyRecordTest, ::testing::ValuesIn(RECORDS),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(KeyboardTest, WindowsLayerCommands) {
    // The expected result of one combination with the Windows key: bits in the machine's pending
    // work, or a command to the user interface. A 0 in either field means that this way is not
    // used.
    struct Case {
        uint32_t key;
        bool ctrl;
        uint16_t pending;
        uint32_t command;
    };
    const Case cases[] = {
        {VK_TAB, false, 0, COMMAND_SUSPEND}, {VK_ESCAPE, false, PENDING_CLOSE, 0},
        {VK_BACK, true, PENDING_RESTART, 0}, {VK_DELETE, true, PENDING_RESTART, 0},
        {VK_RETURN, false, PENDING_ZOOM, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Both records outlast a row, so they are emptied first; otherwise the restart bit from
        // Backspace would already be set when Delete is tried.
        machine.ClearPendingWork(0xFFFF);
        ui.commands.clear();
        std::vector<HostEvent> events = {Down(VK_LWIN)};
        if (c.ctrl) events.push_back(Down(VK_CONTROL, VK_LCONTROL));
        events.push_back(Down(c.key));
        // Nothing happens on the press, only on the release.
        Send(events);
        EXPECT_EQ(machine.PendingWork() & c.pending, 0);
        Send({Up(c.key)});
        // Only the low nine bits are compared, and they must equal the expected value exactly, so
        // a second request among them fails the row too.
        EXPECT_EQ(machine.PendingWork() & 0x1FF, c.pending);
        EXPECT_EQ(ui.commands,
                  c.command ? std::vector<uint32_t>{c.command} : std::vector<uint32_t>{});
        // Releases what the row pressed, Ctrl before the Windows key, so that the next row starts
        // with no modifier held.
        Send(c.ctrl ? std::vector<HostEvent>{Up(VK_CONTROL, VK_LCONTROL), Up(VK_LWIN)}
                    : std::vector<HostEvent>{Up(VK_LWIN)});
        TakeBuffer();
    }
}

TEST_F(KeyboardTest, FifthWaitingKeyIsDropped) {
    {
        // All five calls run without a delivery between them, so nothing leaves the queue and the
        // fifth finds four keys waiting. It is the new key that is refused: the words below are a
        // to d in order, without e.
        MachineLockGuard lock(machine.Lock);
        EXPECT_TRUE(EnqueueKey(keyboard, 0x1E, 'a'));
        EXPECT_TRUE(EnqueueKey(keyboard, 0x30, 'b'));
        EXPECT_TRUE(EnqueueKey(keyboard, 0x2E, 'c'));
        EXPECT_TRUE(EnqueueKey(keyboard, 0x20, 'd'));
        EXPECT_FALSE(EnqueueKey(keyboard, 0x12, 'e'));
    }
    DeliverKeys();
    EXPECT_EQ(TakeBuffer(), (std::vector<uint16_t>{0x1E61, 0x3062, 0x2E63, 0x2064}));
}

// A guest that takes no keys for a while (paused after the program is
// activated again, or busy) still gets every key the user typed meanwhile,
// in order; a restart forgets what was typed ahead.
TEST_F(KeyboardTest, KeysTypedWhileTheGuestTakesNoneArriveInOrder) {
    std::vector<HostEvent> typing;
    for (char c : std::string("echo 012345678")) {
        const uint32_t key = c == ' ' ? uint32_t(VK_SPACE) : uint32_t(std::toupper(c));
        typing.insert(typing.end(), {Down(key), Char(uint32_t(c)), Up(key)});
    }
    Send(typing);
    const std::vector<uint16_t> typedSlowly = TakeBuffer();
    ASSERT_EQ(typedSlowly.size(), 14u);

    Send(typing, false);
    EXPECT_EQ(TakeBuffer(), typedSlowly);

    {
        MachineLockGuard lock(machine.Lock);
        for (char c : std::string("abcdef"))
            TypeKey(keyboard, 0x1E, uint8_t(c));
    }
    InitKeyboard(keyboard);
    DeliverKeys();
    EXPECT_TRUE(TakeBuffer().empty());
}

TEST_F(KeyboardTest, NextWaitingKeyIsOfferedAfter256Passes) {
    {
        MachineLockGuard lock(machine.Lock);
        EXPECT_TRUE(EnqueueKey(keyboard, 0x1E, 'a'));
        EXPECT_TRUE(EnqueueKey(keyboard, 0x30, 'b'));
    }
    // Takes the interrupt by hand instead of through DeliverKeys, to look at the state between the
    // first key and the second. IRQ 1 arrives as vector 08h + 1 = 09h.
    ASSERT_EQ(machine.Pic.Choose(), 0x09) << "the first key interrupts at once";
    cpu().AL() = machine.Ports.PortRead(0x60);
    // Carry set means that the INT 15h hook lets the key through; with carry clear the service
    // drops it.
    cpu().CF = 1;
    KeyboardInterruptService(keyboard, cpu());
    // Bit 1 (02h) stands for IRQ 1. The second key does not request it at once but is noted in
    // DeferredIrqs, with the countdown at its full 256.
    EXPECT_FALSE(machine.Pic.Irr() & 0x02) << "the second waits";
    EXPECT_EQ(machine.Run.DeferredIrqs, 0x02);
    EXPECT_EQ(machine.Run.DeferredIrqCountdown, 256u);
    DeliverKeys();
    EXPECT_EQ(TakeBuffer(), (std::vector<uint16_t>{0x1E61, 0x3062}));
}

TEST_F(KeyboardTest, ScanCodesWithoutCharacters) {
    struct Case {
        const char* name;
        std::vector<uint8_t> scans;
        std::vector<uint16_t> words;
    };
    const Case cases[] = {
        {"CtrlOneGivesNothing", {0x1D, 0x02, 0x82, 0x9D}, {}},
        {"AltEscGivesNothing", {0x38, 0x01, 0x81, 0xB8}, {}},
        {"CtrlTwoIsNul", {0x1D, 0x03, 0x83, 0x9D}, {0x0300}},
        {"AltLetterIsExtended", {0x38, 0x1E, 0x9E, 0xB8}, {0x1E00}},
        {"AltSpaceKeepsItsScanCode", {0x38, 0x39, 0xB9, 0xB8}, {0x3920}},
        {"CapsLockLettersOnly", {0x3A, 0xBA, 0x1E, 0x9E, 0x02, 0x82, 0x3A, 0xBA}, {0x1E41, 0x0231}},
        {"CapsLockHeldTogglesOnce", {0x3A, 0x3A, 0x3A, 0xBA, 0x1E}, {0x1E41}},
        {"ShiftTabAndDel", {0x2A, 0x0F, 0x53, 0xAA, 0x53}, {0x0F00, 0x532E, 0x5300}},
        {"GreyKeys", {0x4A, 0x4E, 0x37, 0x1D, 0x37, 0x9D}, {0x4A2D, 0x4E2B, 0x372A, 0x7200}},
        {"CtrlNumLockPausesUntilAKey", {0x1D, 0x45, 0xC5, 0x9D, 0x1E, 0x1E}, {0x1E61}},
        {"MakeCodesPastTheTable", {0x59, 0x7F, 0x54}, {}},
        {"F11WithAlt", {0x38, 0x57, 0xB8}, {0x8B00}},
    };
    // The rows share one machine, so the flag bytes are cleared after each.
    // CapsLockHeldTogglesOnce, for one, ends with Caps Lock on, and the letters of later rows
    // would change. In the Num Lock row the first 1Eh only ends the pause and the second is
    // stored, hence a single word.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint8_t scan : c.scans) {
            EnqueueKey(keyboard, scan, 0);
            DeliverKeys();
        }
        EXPECT_EQ(TakeBuffer(), c.words);
        WriteBiosByte(memory, BDA_SHIFT_FLAGS, 0);
        WriteBiosByte(memory, BDA_SHIFT_FLAGS_2, 0);
    }
}

TEST_F(KeyboardTest, WriteToPort60IsAKeyPress) {
    // The write carries a scan code and no character; the 61h in the expected word comes from the
    // guest side's own translation.
    machine.Ports.PortWrite(0x60, 0x1E);
    DeliverKeys();
    EXPECT_EQ(TakeBuffer(), std::vector<uint16_t>{0x1E61});
    // Once the queue is empty the port keeps showing the last code.
    EXPECT_EQ(machine.Ports.PortRead(0x60), 0x1E);
}

TEST_F(KeyboardTest, KeysRejectedByTheInt15HookAreDropped) {
    EnqueueKey(keyboard, 0x1E, 'a');
    ASSERT_EQ(machine.Pic.Choose(), 0x09);
    cpu().AL() = machine.Ports.PortRead(0x60);
    cpu().CF = 0;
    KeyboardInterruptService(keyboard, cpu());
    EXPECT_TRUE(keyboard.queue.Empty());
    // A dropped key must still end its interrupt. If IRQ 1 stayed in service, the controller would
    // hold back further keys and the lower-priority interrupts.
    EXPECT_EQ(machine.Pic.Isr(), 0);
    EXPECT_TRUE(TakeBuffer().empty());
}

TEST_F(KeyboardTest, FullBufferBeepsOncePerDroppedKey) {
    // The buffer has 16 word slots, but head equal to tail means empty, so one slot stays free and
    // 15 words fit. Of 17 presses the last two are dropped, with one beep each.
    for (int i = 0; i < 17; ++i)
        Scans({0x1E});
    EXPECT_EQ(TakeBuffer().size(), 15u);
    EXPECT_EQ(ui.beeps, 2);
}

TEST_F(KeyboardTest, CtrlAltDelRestarts) {
    Scans({0x1D, 0x38, 0x53});
    EXPECT_EQ(ui.commands, std::vector<uint32_t>{COMMAND_RESTART});
    ui.commands.clear();
    // Ctrl and Alt still count as held, since their release codes were never sent, so this one
    // code completes the combination.
    Scans({0x0E}); // Ctrl+Alt+Backspace
    EXPECT_EQ(ui.commands, std::vector<uint32_t>{COMMAND_RESTART});
}

TEST_F(KeyboardTest, CtrlAltBackspaceOnlyEndsAPause) {
    Scans({0x1D, 0x45, 0xC5, 0x38}); // Ctrl+Num Lock pauses; Alt joins Ctrl
    // Bit 3 (08h) is the pause flag. That it is still set shows that pressing Alt does not end the
    // pause as an ordinary key would.
    ASSERT_TRUE(ReadBiosByte(memory, BDA_SHIFT_FLAGS_2) & 0x08);
    Scans({0x0E});
    EXPECT_TRUE(ui.commands.empty());
    EXPECT_FALSE(ReadBiosByte(memory, BDA_SHIFT_FLAGS_2) & 0x08);
    EXPECT_TRUE(TakeBuffer().empty());
}

TEST_F(KeyboardTest, CtrlBreakEntersInterrupt1B) {
    // The guest's break handler at 1234:5678.
    WriteWord(cpu(), 0x1B * 4, 0x5678);
    // A vector is four bytes, offset first and then segment: 1Bh * 4 = 6Ch holds the offset and
    // 6Eh the segment.
    WriteWord(cpu(), 0x1B * 4 + 2, 0x1234);
    Scans({0x1D});
    EnqueueKey(keyboard, 0x46, 0);
    // The service is called directly so that CS:IP can be checked right after it, before the guest
    // runs an instruction at the new address.
    ASSERT_EQ(machine.Pic.Choose(), 0x09);
    cpu().AL() = machine.Ports.PortRead(0x60);
    cpu().CF = 1;
    KeyboardInterruptService(keyboard, cpu());
    EXPECT_EQ(cpu().CS(), 0x1234);
    EXPECT_EQ(cpu().IP, 0x5678);
    EXPECT_EQ(ReadBiosByte(memory, BDA_BREAK_FLAG), 0x80);
    EXPECT_EQ(machine.Pic.Isr(), 0);   // ended before the guest's handler runs
    EXPECT_EQ(ShiftFlags() & 0x10, 0); // Scroll Lock itself is not toggled
}

TEST_F(KeyboardTest, SystemPort) {
    EXPECT_EQ(machine.Ports.PortRead(0x61), 0xC4);
    // 736 KB: (736 - 64) / 32 = 21 = 10101b, low nibble with bit 2 of port 61h set.
    EXPECT_EQ(machine.Ports.PortRead(0x62) & 0x0F, 0x05);
    machine.Ports.PortWrite(0x61, 0x00);
    // Bits 7 and 6 read as set whatever was written, and the low bits follow the write: 00h reads
    // C0h and 03h reads C3h.
    EXPECT_EQ(machine.Ports.PortRead(0x61), 0xC0);
    EXPECT_EQ(machine.Ports.PortRead(0x62) & 0x0F, 0x01); // bit 4 of 21
    EXPECT_EQ(machine.Ports.PortRead(0x63), 0x89);
    machine.Ports.PortWrite(0x63, 0x12);
    EXPECT_EQ(machine.Ports.PortRead(0x63), 0x89);
    // Channel 2 gated on and programmed for mode 3: its output shows in bit 5.
    machine.Ports.PortWrite(0x61, 0x03);
    machine.Ports.PortWrite(0x43, 0xB6);
    // The count goes in low byte first, then high byte: 1000h. The output alternates between high
    // and low, so the port bit is compared with the timer's current level and not with a fixed
    // value.
    machine.Ports.PortWrite(0x42, 0x00);
    machine.Ports.PortWrite(0x42, 0x10);
    EXPECT_EQ((machine.Ports.PortRead(0x62) >> 5) & 1, machine.Timer.Channel2Output());
    EXPECT_EQ(machine.Ports.PortRead(0x61), 0xC3);
}

TEST_F(KeyboardTest, BiosServiceStoresAndFoldsExtendedFunctions) {
    cpu().AX = 0x0500;
    cpu().CX = 0x1E41;
    KeyboardBiosService(keyboard, cpu());
    EXPECT_EQ(cpu().AL(), 0);
    EXPECT_EQ(TakeBuffer(), std::vector<uint16_t>{0x1E41});
    // CX still holds 1E41h from the first call and the buffer was just emptied, so these fifteen
    // calls fill it exactly.
    for (int i = 0; i < 15; ++i) {
        cpu().AX = 0x0500;
        KeyboardBiosService(keyboard, cpu());
        EXPECT_EQ(cpu().AL(), 0);
    }
    cpu().AX = 0x0500;
    KeyboardBiosService(keyboard, cpu());
    EXPECT_EQ(cpu().AL(), 1); // the sixteenth does not fit
    EXPECT_EQ(ui.beeps, 0);
    // Functions 10h to 12h lose 10h from AH and become 00h to 02h, so the older functions can
    // serve them. 13h lies past that range and keeps its value.
    for (uint8_t function : {0x10, 0x11, 0x12}) {
        cpu().AH() = function;
        KeyboardBiosService(keyboard, cpu());
        EXPECT_EQ(cpu().AH(), function - 0x10);
    }
    cpu().AH() = 0x13;
    KeyboardBiosService(keyboard, cpu());
    EXPECT_EQ(cpu().AH(), 0x13);
}

// What the service's entry tells the translation tier: every function but 05h
// leaves guest memory as it was, with the buffer empty and with a key in it.
TEST_F(KeyboardTest, BiosServiceStoresOnlyWhereItsEntrySays) {
    for (const bool keyWaiting : {false, true}) {
        if (keyWaiting) StoreKeyWord(memory, 0x1E41);
        for (int function = 0; function < 256; ++function) {
            cpu().AX = uint16_t(function << 8 | 0x41);
            cpu().CX = 0x2062;
            const bool mayStore = KeyboardBiosServiceStores(cpu()).Anywhere;
            EXPECT_EQ(mayStore, function == 0x05);
            const std::vector<uint8_t> before(memory, memory + GUEST_MEMORY_SIZE);
            KeyboardBiosService(keyboard, cpu());
            if (!mayStore) {
                EXPECT_TRUE(std::equal(before.begin(), before.end(), memory))
                    << "function " << function << (keyWaiting ? ", a key waiting" : "");
            }
        }
    }
}

// A click types its key with the modifiers the last key message left: here
// the Windows key, still held after Windows+Tab ended its layer.
TEST_F(KeyboardTest, HostGraphicsClickIsTypedWithTheHeldModifiers) {
    Send({Down(VK_LWIN), Down(VK_TAB), Up(VK_TAB)});
    EXPECT_FALSE(translation.WindowsKeyHeld);
    HostGraphicsKeys keys;
    {
        MachineLockGuard lock(machine.Lock);
        EXPECT_TRUE(ClickToKey(keys, translation, keyboard, WM_LBUTTONDOWN, 300, 0));
    }
    DeliverKeys();
    EXPECT_EQ(TakeBuffer(), (std::vector<uint16_t>{0x5200})); // Space in the layer: Insert
}

TEST_F(KeyboardTest, HostGraphicsClicksAreKeys) {
    HostGraphicsKeys keys;
    auto click = [&](uint32_t message, int x, int y) {
        MachineLockGuard lock(machine.Lock);
        const bool handled = ClickToKey(keys, translation, keyboard, message, x, y);
        DeliverKeys();
        return handled;
    };
    EXPECT_FALSE(click(0x0200, 10, 10)); // a move is the window's
    EXPECT_TRUE(click(WM_LBUTTONDOWN, 300, 26));
    EXPECT_TRUE(keys.topClickPending);
    EXPECT_TRUE(click(WM_LBUTTONDBLCLK, 300, 0)); // still pending: no second Space
    EXPECT_TRUE(click(WM_LBUTTONDOWN, 130, 190)); // the third key of the bottom row
    EXPECT_TRUE(click(WM_LBUTTONDOWN, 300, 100)); // the middle does nothing
    // Reads the words in place, because TakeBuffer would remove the Space that the service below
    // has to find. Head and tail are offsets and each word takes two bytes, so a tail of head + 4
    // proves that the double click and the middle click stored nothing.
    const uint16_t head = ReadBiosWord(memory, BDA_KEY_HEAD);
    EXPECT_EQ(ReadBiosWord(memory, head), 0x3920);
    EXPECT_EQ(ReadBiosWord(memory, head + 2), 0x3D00);
    EXPECT_EQ(ReadBiosWord(memory, BDA_KEY_TAIL), head + 4);

    // INT 16h AH = 0 takes the Space out and returns C800h straight to the caller.
    SetSegment(cpu(), SEG_SS, 0x3000);
    cpu().SP = 0x100;
    Push(cpu(), 0x0202); // the flags, CS and IP the INT pushed
    Push(cpu(), 0x1234);
    Push(cpu(), 0x5678);
    cpu().AX = 0x0000;
    // The service returns for the caller itself: it pops the three pushed words, which brings SP
    // from FAh back to 100h.
    HostGraphicsKeyboardService(keys, keyboard, cpu());
    EXPECT_EQ(cpu().AX, TOP_CLICK_KEY);
    EXPECT_EQ(cpu().CS(), 0x1234);
    EXPECT_EQ(cpu().IP, 0x5678);
    EXPECT_EQ(cpu().SP, 0x100);
    EXPECT_FALSE(keys.topClickPending);
    EXPECT_EQ(TakeBuffer(), std::vector<uint16_t>{0x3D00});
    // Without a pending click the ROM code serves the call as usual.
    cpu().AX = 0x0000;
    HostGraphicsKeyboardService(keys, keyboard, cpu());
    EXPECT_EQ(cpu().AX, 0x0000);
    EXPECT_EQ(cpu().IP, 0x5678);
}

} // namespace
} // namespace vemlo::test
