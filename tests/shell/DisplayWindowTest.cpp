// The display window alone: Qt key events become the host key messages with
// the modifier record the translation reads, pointer events reach the mouse
// driver at guest positions, and surface copies reach the window scaled and
// through the colour table.
#include "shell/frame/DisplayWindow.h"
#include "bios/MouseDriver.h"
#include "bios/TranslateHostKey.h"
#include "host/Clock.h"
#include "host/MemorySettingsBackend.h"
#include "host/SettingsStore.h"
#include "machine/Machine.h"
#include "shell/ShellTestSupport.h"
#include "shell/app/QtUserInterface.h"
#include "shell/frame/HostKeyMap.h"
#include "video/ScreenRenderer.h"
#include "video/VideoBios.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <tuple>
#include <vector>

namespace vemlo::test {
namespace {

// One key message as the window sent it. The defaulted comparison includes the modifiers, so a
// list of expected messages also checks which keys counted as held at each step.
struct Message {
    uint32_t Kind, Code;
    KeyModifiers Modifiers;
    bool operator==(const Message&) const = default;
};

// Value-initialised: no modifier held.
constexpr KeyModifiers NONE{};

// Records what the window passes to its key handler, with no machine behind it. The display is
// attached but not configured; tests that copy pixels create a surface themselves.
class DisplayWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The handler's third number is left out of the record, so no test here depends on it.
        window_.Attach(&display_, [this](uint32_t kind, uint32_t code, uint32_t,
                                         const KeyModifiers& modifiers) {
            messages_.push_back({kind, code, modifiers});
            return consume_;
        });
        window_.show();
    }

    // Used where the native key matters: Qt gives the left and right Shift the same key code, and
    // only nativeKey tells them apart. sendEvent delivers at once, so messages_ is complete on
    // return.
    void Send(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, uint32_t nativeKey,
              const QString& text = {}) {
        QKeyEvent event(type, key, modifiers, 0, nativeKey, 0, text);
        QApplication::sendEvent(&window_, &event);
    }

    // Declared before the window, which is attached to it, so that it is destroyed after the
    // window.
    Display display_;
    DisplayWindow window_{nullptr};
    std::vector<Message> messages_;
    bool consume_ = true;
};

// One press gives two messages: the key itself as the virtual key 'V', then the character it
// types, here the small 'v'. The release gives only the key.
TEST_F(DisplayWindowTest, CharacterKeySendsDownCharacterUp) {
    QTest::keyClick(&window_, 'v');
    const std::vector<Message> expected = {
        {WM_KEYDOWN, 'V', NONE},
        {WM_CHAR, 'v', NONE},
        {WM_KEYUP, 'V', NONE},
    };
    EXPECT_EQ(messages_, expected);
}

// Qt's ShiftModifier says only that some Shift is held, so the window has to remember each side
// itself. The record sent with a press already includes that key, and the one sent with a release
// no longer does.
TEST_F(DisplayWindowTest, ShiftSidesAreTrackedAndSentWithTheMessage) {
    Send(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, 0xFFE1); // left
    Send(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, 0xFFE2); // right
    Send(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, 0xFFE1);
    Send(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, 0xFFE2);
    const std::vector<Message> expected = {
        {WM_KEYDOWN, VK_SHIFT, {.LeftShift = true}},
        {WM_KEYDOWN, VK_SHIFT, {.LeftShift = true, .RightShift = true}},
        {WM_KEYUP, VK_SHIFT, {.RightShift = true}}, // the right one is still held
        {WM_KEYUP, VK_SHIFT, NONE},
    };
    EXPECT_EQ(messages_, expected);
}

// Six key events give eight messages, since X and 1 also type a character. The letter is sent with
// the left Alt marked, the digit typed under AltGr without it.
TEST_F(DisplayWindowTest, AltMakesSystemMessagesAndAltGrIsTheRightAlt) {
    Send(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier, 0xFFE9);
    Send(QEvent::KeyPress, Qt::Key_X, Qt::AltModifier, 0, QStringLiteral("x"));
    Send(QEvent::KeyRelease, Qt::Key_X, Qt::AltModifier, 0);
    Send(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier, 0xFFE9);
    // AltGr still makes system messages, but without the left Alt.
    Send(QEvent::KeyPress, Qt::Key_AltGr, Qt::NoModifier, 0xFE03);
    // Qt reports no modifier here, so the system message can only come from the window remembering
    // that AltGr is down.
    Send(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, 0, QStringLiteral("1"));
    constexpr KeyModifiers LEFT_ALT{.LeftAlt = true};
    const std::vector<Message> expected = {
        {WM_SYSKEYDOWN, VK_MENU, LEFT_ALT}, {WM_SYSKEYDOWN, 'X', LEFT_ALT},
        {WM_SYSCHAR, 'x', LEFT_ALT},        {WM_SYSKEYUP, 'X', LEFT_ALT},
        {WM_SYSKEYUP, VK_MENU, NONE},       {WM_SYSKEYDOWN, VK_MENU, NONE},
        {WM_SYSKEYDOWN, '1', NONE},         {WM_SYSCHAR, '1', NONE},
    };
    EXPECT_EQ(messages_, expected);
}

TEST_F(DisplayWindowTest, AltEnterIsTheWindowsOwnAndReachesNoGuest) {
    // Counts the signal over press and release together: the click with Alt must raise it once,
    // and Enter alone must not raise it again.
    int toggles = 0;
    QObject::connect(&window_, &DisplayWindow::FullScreenKey, [&] { ++toggles; });
    QTest::keyPress(&window_, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyClick(&window_, Qt::Key_Return, Qt::AltModifier);
    QTest::keyRelease(&window_, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(toggles, 1);
    // No message of whatever kind may carry Enter, the release included, or the guest would see a
    // key go up that never went down.
    for (const Message& m : messages_)
        EXPECT_NE(m.Code, uint32_t(VK_RETURN)) << m.Kind;
    messages_.clear();
    QTest::keyClick(&window_, Qt::Key_Return); // Enter alone is the guest's
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.front().Kind, uint32_t(WM_KEYDOWN));
    EXPECT_EQ(messages_.front().Code, uint32_t(VK_RETURN));
    EXPECT_EQ(toggles, 1);
}

// The host repeats a held key as pairs of release and press. The repeated release is dropped and
// the repeated press passed on, so the guest sees the key stay down: four events, three messages.
// The arrow types no character, so no WM_CHAR comes between them.
TEST_F(DisplayWindowTest, RepeatsSendOnlyKeyDowns) {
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

// The table gives the Qt key, its modifiers, the virtual key and the left or right variant. The
// modifiers decide where Qt's key code is ambiguous: 7 and * differ on the keypad, and a * typed
// with Shift is the 8 key. A key without a counterpart maps to 0.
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
        // The event carries no native key, so this also fixes the fallback: a Control of unknown
        // side counts as the left one.
        const QKeyEvent event(QEvent::KeyPress, key, modifiers);
        const HostKey mapped = MapHostKey(event);
        EXPECT_EQ(mapped.VirtualKey, vk) << "Qt key " << std::hex << key;
        EXPECT_EQ(mapped.SideKey, side) << "Qt key " << std::hex << key;
    }
}

// Checks the copy in two stages: the window's own picture right after the copy, then what is
// painted on the screen.
TEST_F(DisplayWindowTest, SurfaceCopiesAreScaledThroughTheColourTable) {
    display_.Surface = CreateDisplaySurface(CLIENT_HEIGHT, 8);
    DisplaySurface& s = display_.Surface;
    for (int x = 0; x < 16; ++x)
        s.Bits[size_t(x)] = uint8_t(x);                // row 0: colours 0-15
    // Bits is one run of rows, Stride bytes apart, so this is column 3 of row 1.
    s.Bits[size_t(s.Stride) + 3] = 14;                 // row 1: one yellow pixel
    // The rectangles are left, top, right, bottom. Two rows fill four, so row 0 lands on rows 0
    // and 1, and row 1 on rows 2 and 3.
    window_.CopySurface({0, 0, 16, 2}, {0, 0, 16, 4}); // doubled vertically
    const QImage image = window_.WindowImage();
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(image.pixel(x, 0) & 0xFFFFFF, s.ColourTable[size_t(x)]) << x;
        EXPECT_EQ(image.pixel(x, 1) & 0xFFFFFF, s.ColourTable[size_t(x)]) << x;
    }
    EXPECT_EQ(image.pixel(3, 2) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(image.pixel(3, 3) & 0xFFFFFF, 0xFFFF00u);
    // The pixel beside the yellow one is still colour 0, so the doubling went downwards only.
    EXPECT_EQ(image.pixel(4, 3) & 0xFFFFFF, 0u);
    // What the window shows once the queued update has been painted.
    QTest::qWait(20);
    const QImage shown = window_.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(15, 1) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(shown.pixel(3, 3) & 0xFFFFFF, 0xFFFF00u);
}

// At 2 bits a pixel, four pixels share a byte with the leftmost in the highest bits. The copy
// starts in the middle of the first byte and ends in the second, which catches both a wrong bit
// order and a wrong start.
TEST_F(DisplayWindowTest, PackedGreySurfacesAreUnpackedFromTheHighBits) {
    display_.Surface = CreateDisplaySurface(CLIENT_HEIGHT, 2);
    display_.Surface.Bits[0] = 0b00'01'10'11;            // pixels 0-3: values 0, 1, 2, 3
    display_.Surface.Bits[1] = 0b11'00'00'00;            // pixel 4: value 3
    window_.CopySurface({1, 0, 5, 1}, {10, 10, 14, 11}); // from the second pixel on
    const QImage image = window_.WindowImage();
    // Source pixels 1 to 4 have the values 1, 2, 3, 3, and each value stands for one grey.
    const std::vector<Rgb> expected = {Grey(0x7F), Grey(0xAF), Grey(0xFF), Grey(0xFF)};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(image.pixel(10 + x, 10) & 0xFFFFFF, expected[size_t(x)]);
}

// The display has no surface here, so a repaint has nothing to copy and fills the window instead:
// black at a host depth of 8, white at 4.
TEST_F(DisplayWindowTest, DisplayNotReadyPaintsBlackOrWhiteByHostDepth) {
    display_.Window = &window_;
    for (const auto& [depth, colour] : {std::pair{8, 0x000000u}, std::pair{4, 0xFFFFFFu}}) {
        display_.HostDepth = depth;
        // A colour that is neither of the expected ones, so the check passes only after the
        // repaint has really happened.
        window_.FillWindow({0, 0, CLIENT_WIDTH, CLIENT_HEIGHT}, 0x123456);
        window_.RequestRepaint({0, 0, CLIENT_WIDTH, CLIENT_HEIGHT});
        EXPECT_TRUE(test::WaitFor(
            [&] { return (window_.WindowImage().pixel(100, 100) & 0xFFFFFF) == colour; }, 2000))
            << depth;
    }
}

// The window over a configured display whose normal mouse operation is the
// mouse driver of a machine, as the desktop program binds them.
class DisplayPointerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The video and the machine share one lock, set before the display is configured with this
        // video.
        video_.Lock = &machine_.Lock;
        ASSERT_TRUE(ConfigureDisplay(display_, video_, CLIENT_WIDTH, CLIENT_HEIGHT, 8, &window_));
        ASSERT_TRUE(InitVideo(video_, memory_.data()));
        // The driver takes y before x, in the same order as the window hands them over.
        display_.Mouse.Normal = [this](uint32_t message, int y, int x, uint32_t flags) {
            return MouseInput(mouse_, message, y, x, flags);
        };
        // Puts the pointer in the middle of the guest screen, at 320, 100, which a later test
        // relies on.
        ResetMousePointer(mouse_.state);
        // No key handler: these tests send only the mouse.
        window_.Attach(&display_, {});
        window_.show();
    }

    // Switches the video to the mode, then sets that mode's zoom and applies it. The mode fits in
    // AL and leaves AH at 0, which is the video BIOS call to set a mode.
    void Zoom(uint8_t mode, int state) {
        VideoCpu_.AX = mode;
        VideoService(video_, VideoCpu_);
        display_.Options.Zoom[mode] = state;
        ApplyZoom(display_, true);
    }

    const MouseState& Mouse() const { return mouse_.state; }

    // The order of the members matters: the machine is built from the three before it and the
    // mouse driver from the machine, and they are destroyed in reverse.
    SettingsStore settings_{std::make_unique<MemorySettingsBackend>()};
    SystemClock clock_;
    QtUserInterface ui_;
    Machine machine_{settings_, clock_, ui_};
    MouseDriver mouse_{machine_};
    std::vector<uint8_t> memory_ = std::vector<uint8_t>(GUEST_MEMORY_SIZE);
    Video video_;
    CpuState VideoCpu_;
    Display display_;
    DisplayWindow window_{nullptr};
};

// Window sizes, scalings and where the 640 x 400 picture goes.
struct PictureCase {
    QSize Window;
    PictureScaling Scaling;
    QRect Expected;
};

// For 1600 x 1000 at 4:3 the height allows a width of 1000 * 4 / 3 = 1333, which leaves (1600 -
// 1333) / 2 = 133 on the left. Whole multiples fit twice, as 1280 x 800, with margins of 160 and
// 100.
const PictureCase PICTURE_CASES[] = {
    {{640, 400}, PictureScaling::STRETCH, {0, 0, 640, 400}},     // 1:1
    {{640, 480}, PictureScaling::ASPECT_4_3, {0, 0, 640, 480}},  // the default window
    {{1600, 1000}, PictureScaling::STRETCH, {0, 0, 1600, 1000}}, // 2.5 times
    {{1600, 1000}, PictureScaling::ASPECT_4_3, {133, 0, 1333, 1000}},
    {{1600, 1000}, PictureScaling::INTEGER, {160, 100, 1280, 800}},
};

// Too small: shrunk, keeping its shape (every second pixel shown).
const PictureCase SHRUNK = {{330, 200}, PictureScaling::INTEGER, {5, 0, 320, 200}};

TEST_F(DisplayPointerTest, PressAndDragReachTheDriverInGuestCoordinatesAtEachSizeAndZoom) {
    // Text at full height, text stretched from 640 x 200, 640 x 200 graphics
    // doubled, the stretched one: each shows the 640 x 200 guest screen in
    // the 640 x 400 picture, which the window scales.
    const std::tuple<uint8_t, int> zooms[] = {{3, 0}, {3, 3}, {6, 1}, {6, 2}, {4, 1}};
    const QSize picture(CLIENT_WIDTH, CLIENT_HEIGHT);
    for (const PictureCase& c : PICTURE_CASES) {
        window_.resize(c.Window);
        window_.SetScaling(c.Scaling, false);
        // The positions below hold only if the window really took the size and placed the picture
        // as expected, so either failure ends the test.
        ASSERT_EQ(window_.size(), c.Window);
        ASSERT_EQ(window_.PictureRect(), c.Expected)
            << c.Window.width() << "x" << c.Window.height();
        for (const auto& [mode, state] : zooms) {
            SCOPED_TRACE(testing::Message() << c.Window.width() << "x" << c.Window.height()
                                            << " mode " << int(mode) << " zoom " << state);
            Zoom(mode, state);
            // The counter runs on through the rounds, so each round compares with its own start.
            const uint16_t presses = Mouse().pressCount;
            QTest::mousePress(&window_, Qt::LeftButton, Qt::NoModifier,
                              test::Showing(c.Expected, picture, 100, 51));
            // The 400 picture rows show 200 guest rows, so row 51 is guest row 25 while column 100
            // stays 100.
            EXPECT_EQ(Mouse().pressCount, presses + 1);
            EXPECT_EQ(Mouse().x, 100);
            EXPECT_EQ(Mouse().y, 25);
            EXPECT_EQ(Mouse().buttons, 1);
            QTest::mouseMove(&window_, test::Showing(c.Expected, picture, 638, 398));
            EXPECT_EQ(Mouse().x, 638);
            EXPECT_EQ(Mouse().y, 199);
            // Beyond the picture, in the band, the pointer stays at its edge.
            QTest::mouseMove(&window_, QPoint(0, c.Window.height() - 1));
            EXPECT_EQ(Mouse().x, 0);
            EXPECT_EQ(Mouse().y, 199);
            QTest::mouseRelease(&window_, Qt::LeftButton, Qt::NoModifier,
                                test::Showing(c.Expected, picture, 300, 200));
            EXPECT_EQ(Mouse().lastReleaseX, 300);
            EXPECT_EQ(Mouse().lastReleaseY, 100);
            EXPECT_EQ(Mouse().buttons, 0);
        }
    }
    // Shrunk, every second picture pixel is there to point at.
    window_.resize(SHRUNK.Window);
    // At 330 x 200 not even one whole multiple fits. The picture is halved to 320 x 200 and
    // centred, with 5 pixels to its left.
    window_.SetScaling(SHRUNK.Scaling, false);
    Zoom(3, 0);
    QTest::mouseClick(&window_, Qt::LeftButton, Qt::NoModifier,
                      test::Showing(SHRUNK.Expected, picture, 101, 51));
    // Column 101 is among those still shown and must come back exactly; row 51 halves to 25 as
    // before.
    EXPECT_EQ(Mouse().lastReleaseX, 101);
    EXPECT_EQ(Mouse().lastReleaseY, 25);
}

TEST_F(DisplayWindowTest, ThePictureIsScaledToTheWindowWithSharpOrSmoothPixels) {
    // Neighbouring pixels of the picture differ everywhere.
    display_.Surface = CreateDisplaySurface(CLIENT_HEIGHT, 8);
    DisplaySurface& s = display_.Surface;
    // Colours step by 1 along a row and by 3 from row to row, modulo 16, so a picture shifted by a
    // single pixel does not match.
    for (int y = 0; y < CLIENT_HEIGHT; ++y)
        for (int x = 0; x < CLIENT_WIDTH; ++x)
            s.SetPixel(x, y, uint16_t((x + 3 * y) % 16));
    window_.CopySurface({0, 0, CLIENT_WIDTH, CLIENT_HEIGHT}, {0, 0, CLIENT_WIDTH, CLIENT_HEIGHT});
    // The picture before it is scaled to the window, used as the reference for each size.
    const QImage picture = window_.WindowImage();
    std::vector<PictureCase> cases(std::begin(PICTURE_CASES), std::end(PICTURE_CASES));
    cases.push_back(SHRUNK);
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Window.width() << "x" << c.Window.height()
                                        << " scaling " << int(c.Scaling));
        window_.resize(c.Window);
        window_.SetScaling(c.Scaling, false);
        const QImage shown = window_.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), c.Window);
        // Not one pixel may be off: sharp scaling only repeats or drops pixels and never mixes
        // them.
        EXPECT_EQ(test::MisdrawnPixels(shown, c.Expected, picture), 0);
    }
    // Smoothed, the seams blend colours the picture does not have.
    window_.resize(1600, 1000);
    window_.SetScaling(PictureScaling::STRETCH, true);
    const QImage smooth = window_.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A tenth of the 1,600,000 window pixels is the least that must differ. This also shows that
    // the comparison above can fail at all.
    EXPECT_GT(test::MisdrawnPixels(smooth, {0, 0, 1600, 1000}, picture), 1600 * 100);
}

TEST_F(DisplayPointerTest, RightButtonAndHoveringChangeNothingAndDoubleClicksPress) {
    window_.resize(CLIENT_WIDTH, CLIENT_HEIGHT);
    window_.SetScaling(PictureScaling::STRETCH, false);
    Zoom(3, 0);
    QTest::mouseMove(&window_, QPoint(10, 10)); // no button held
    QTest::mousePress(&window_, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseMove(&window_, QPoint(30, 30));
    QTest::mouseRelease(&window_, Qt::RightButton, Qt::NoModifier, QPoint(40, 40));
    // Still the position after the reset: without the left button neither movement nor the right
    // button reaches the driver.
    EXPECT_EQ(Mouse().x, 320);
    EXPECT_EQ(Mouse().y, 100);
    // The counts cannot be negative, so a sum of 0 means that both are 0.
    EXPECT_EQ(Mouse().pressCount + Mouse().releaseCount, 0);

    // The host's order: press, release, double click, release.
    QTest::mouseClick(&window_, Qt::LeftButton, Qt::NoModifier, QPoint(64, 64));
    // Qt sends a double-click event in place of the second press. The driver must count it as a
    // press, or the guest would see two releases for one press.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(64, 64), QPointF(64, 64),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window_, &doubleClick);
    QTest::mouseRelease(&window_, Qt::LeftButton, Qt::NoModifier, QPoint(64, 64));
    EXPECT_EQ(Mouse().pressCount, 2); // the press and the double click
    EXPECT_EQ(Mouse().releaseCount, 2);
    // Window row 64 at 640 x 400 is guest row 32.
    EXPECT_EQ(Mouse().lastPressY, 32);
}

} // namespace
} // namespace vemlo::test
