// The display window alone: Qt key events become the host key messages with
// the host key state the translation reads, and surface copies reach the
// window scaled and through the colour table.
#include "shell/DisplayWindow.h"
#include "ShellTestSupport.h"
#include "bios/TranslateHostKey.h"
#include "shell/HostKeyMap.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <tuple>
#include <vector>

namespace vemlo {
namespace {

struct Message {
    uint32_t Kind, Code;
    bool ShiftDown, LeftShiftDown, RightShiftDown;
    bool operator==(const Message&) const = default;
};

class DisplayWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window_.Attach(&display_, [this](uint32_t kind, uint32_t code) {
            messages_.push_back({kind, code, window_.KeyState(VK_SHIFT).Down,
                                 window_.KeyState(VK_LSHIFT).Down,
                                 window_.KeyState(VK_RSHIFT).Down});
            return consume_;
        });
        window_.show();
    }

    void Send(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, uint32_t nativeKey,
              const QString& text = {}) {
        QKeyEvent event(type, key, modifiers, 0, nativeKey, 0, text);
        QApplication::sendEvent(&window_, &event);
    }

    Display display_;
    DisplayWindow window_{nullptr};
    std::vector<Message> messages_;
    bool consume_ = true;
};

TEST_F(DisplayWindowTest, CharacterKeySendsDownCharacterUp) {
    QTest::keyClick(&window_, 'v');
    const std::vector<Message> expected = {
        {WM_KEYDOWN, 'V', false, false, false},
        {WM_CHAR, 'v', false, false, false},
        {WM_KEYUP, 'V', false, false, false},
    };
    EXPECT_EQ(messages_, expected);
}

TEST_F(DisplayWindowTest, ShiftSidesAreTrackedAndSeenDuringTheMessage) {
    Send(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, 0xFFE1); // left
    Send(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, 0xFFE2); // right
    Send(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, 0xFFE1);
    EXPECT_TRUE(window_.KeyState(VK_RSHIFT).Down);
    EXPECT_FALSE(window_.KeyState(VK_LSHIFT).Down);
    Send(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, 0xFFE2);
    const std::vector<Message> expected = {
        {WM_KEYDOWN, VK_SHIFT, true, true, false},
        {WM_KEYDOWN, VK_SHIFT, true, true, true},
        {WM_KEYUP, VK_SHIFT, true, false, true}, // the right one is still held
        {WM_KEYUP, VK_SHIFT, false, false, false},
    };
    EXPECT_EQ(messages_, expected);
}

TEST_F(DisplayWindowTest, AltMakesSystemMessagesAndAltGrIsTheRightAlt) {
    Send(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier, 0xFFE9);
    EXPECT_TRUE(window_.KeyState(VK_LMENU).Down);
    Send(QEvent::KeyPress, Qt::Key_X, Qt::AltModifier, 0, QStringLiteral("x"));
    Send(QEvent::KeyRelease, Qt::Key_X, Qt::AltModifier, 0);
    Send(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier, 0xFFE9);
    Send(QEvent::KeyPress, Qt::Key_AltGr, Qt::NoModifier, 0xFE03);
    EXPECT_TRUE(window_.KeyState(VK_RMENU).Down);
    EXPECT_FALSE(window_.KeyState(VK_LMENU).Down);
    std::vector<std::pair<uint32_t, uint32_t>> kinds;
    for (const Message& m : messages_)
        kinds.emplace_back(m.Kind, m.Code);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'X'},   {WM_SYSCHAR, 'x'},
        {WM_SYSKEYUP, 'X'},       {WM_SYSKEYUP, VK_MENU}, {WM_SYSKEYDOWN, VK_MENU},
    };
    EXPECT_EQ(kinds, expected);
}

TEST_F(DisplayWindowTest, LockKeysToggleAndRepeatsSendOnlyKeyDowns) {
    QTest::keyClick(&window_, Qt::Key_CapsLock);
    EXPECT_TRUE(window_.KeyState(VK_CAPITAL).Toggled);
    EXPECT_FALSE(window_.KeyState(VK_CAPITAL).Down);
    QTest::keyClick(&window_, Qt::Key_CapsLock);
    EXPECT_FALSE(window_.KeyState(VK_CAPITAL).Toggled);
    messages_.clear();
    QTest::keyPress(&window_, Qt::Key_Left);
    QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&window_, &repeatUp);
    QKeyEvent repeatDown(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&window_, &repeatDown);
    QTest::keyRelease(&window_, Qt::Key_Left);
    std::vector<uint32_t> kinds;
    for (const Message& m : messages_)
        kinds.push_back(m.Kind);
    EXPECT_EQ(kinds, (std::vector<uint32_t>{WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP}));
}

TEST(HostKeyMap, KeysAndTheirVirtualKeyCodes) {
    const std::vector<std::tuple<int, Qt::KeyboardModifiers, uint32_t, uint32_t>> cases = {
        {Qt::Key_A, Qt::NoModifier, 'A', 0},
        {Qt::Key_7, Qt::NoModifier, '7', 0},
        {Qt::Key_7, Qt::KeypadModifier, VK_NUMPAD0 + 7, 0},
        {Qt::Key_Asterisk, Qt::KeypadModifier, VK_MULTIPLY, 0},
        {Qt::Key_Asterisk, Qt::ShiftModifier, '8', 0},
        {Qt::Key_F5, Qt::NoModifier, VK_F1 + 4, 0},
        {Qt::Key_F12, Qt::NoModifier, VK_F12, 0},
        {Qt::Key_Return, Qt::NoModifier, VK_RETURN, 0},
        {Qt::Key_Enter, Qt::KeypadModifier, VK_RETURN, 0},
        {Qt::Key_Backtab, Qt::ShiftModifier, VK_TAB, 0},
        {Qt::Key_Semicolon, Qt::NoModifier, 0xBA, 0},
        {Qt::Key_Control, Qt::ControlModifier, VK_CONTROL, VK_LCONTROL},
        {Qt::Key_AltGr, Qt::NoModifier, VK_MENU, VK_RMENU},
        {Qt::Key_Menu, Qt::NoModifier, VK_APPS, 0},
        {Qt::Key_VolumeUp, Qt::NoModifier, 0, 0},
    };
    for (const auto& [key, modifiers, vk, side] : cases) {
        const QKeyEvent event(QEvent::KeyPress, key, modifiers);
        const HostKey mapped = MapHostKey(event);
        EXPECT_EQ(mapped.VirtualKey, vk) << "Qt key " << std::hex << key;
        EXPECT_EQ(mapped.SideKey, side) << "Qt key " << std::hex << key;
    }
}

TEST_F(DisplayWindowTest, SurfaceCopiesAreScaledThroughTheColourTable) {
    display_.Surface = CreateDisplaySurface(CLIENT_HEIGHT, 8);
    DisplaySurface& s = display_.Surface;
    for (int x = 0; x < 16; ++x)
        s.Bits[size_t(x)] = uint8_t(x);                // row 0: colours 0-15
    s.Bits[size_t(s.Stride) + 3] = 14;                 // row 1: one yellow pixel
    window_.CopySurface({0, 0, 16, 2}, {0, 0, 16, 4}); // doubled vertically
    const QImage image = window_.WindowImage();
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(image.pixel(x, 0) & 0xFFFFFF, s.ColourTable[size_t(x)]) << x;
        EXPECT_EQ(image.pixel(x, 1) & 0xFFFFFF, s.ColourTable[size_t(x)]) << x;
    }
    EXPECT_EQ(image.pixel(3, 2) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(image.pixel(3, 3) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(image.pixel(4, 3) & 0xFFFFFF, 0u);
    // What the window shows once the queued update has been painted.
    QTest::qWait(20);
    const QImage shown = window_.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(15, 1) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(shown.pixel(3, 3) & 0xFFFFFF, 0xFFFF00u);
}

TEST_F(DisplayWindowTest, PackedGreySurfacesAreUnpackedFromTheHighBits) {
    display_.Surface = CreateDisplaySurface(CLIENT_HEIGHT, 2);
    display_.Surface.Bits[0] = 0b00'01'10'11;            // pixels 0-3: values 0, 1, 2, 3
    display_.Surface.Bits[1] = 0b11'00'00'00;            // pixel 4: value 3
    window_.CopySurface({1, 0, 5, 1}, {10, 10, 14, 11}); // from the second pixel on
    const QImage image = window_.WindowImage();
    const std::vector<Rgb> expected = {Grey(0x7F), Grey(0xAF), Grey(0xFF), Grey(0xFF)};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(image.pixel(10 + x, 10) & 0xFFFFFF, expected[size_t(x)]);
}

TEST_F(DisplayWindowTest, DisplayNotReadyPaintsBlackOrWhiteByHostDepth) {
    display_.Window = &window_;
    for (const auto& [depth, colour] : {std::pair{8, 0x000000u}, std::pair{4, 0xFFFFFFu}}) {
        display_.HostDepth = depth;
        window_.FillWindow({0, 0, CLIENT_WIDTH, CLIENT_HEIGHT}, 0x123456);
        window_.RequestRepaint({0, 0, CLIENT_WIDTH, CLIENT_HEIGHT});
        EXPECT_TRUE(test::WaitFor(
            [&] { return (window_.WindowImage().pixel(100, 100) & 0xFFFFFF) == colour; }, 2000))
            << depth;
    }
}

} // namespace
} // namespace vemlo
