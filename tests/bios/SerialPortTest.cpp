// The serial ports through their registers, INT 14h and the configuration
// services, with COM1 connected to a real pseudo-terminal where a host is
// needed: reset values, line settings on the host terminal, loopback, the
// transmitter-empty interrupt with and without CTS, FIFO trigger levels and
// the character time-out, the BIOS time-out, and connections that fail.
#include "bios/BiosMachineFixture.h"
#include "bios/SerialPorts.h"
#include "host/HostSerialDevice.h"
#include "host/PseudoTerminal.h"
#include "host/SettingsTable.h"
#include "host/TestSupport.h"
#include "machine/BiosDataArea.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>

namespace vemlo::test {
namespace {

constexpr uint16_t COM1 = 0x3F8, COM2 = 0x2F8;
constexpr uint16_t DATA = 0, IER = 1, IIR = 2, FCR = 2, LCR = 3, MCR = 4, LSR = 5, MSR = 6;
constexpr uint8_t IRQ4_BIT = 0x10;
constexpr int COM1_VECTOR = 0x0C;

// A device that keeps what it is told and shows the modem lines it is given.
class RecordingDevice final : public HostSerialDevice {
  public:
    explicit RecordingDevice(uint8_t modemLines) : lines(modemLines) {}
    size_t Read(uint8_t*, size_t) override { return 0; }
    bool WriteByte(uint8_t value) override {
        if (accepting) written.push_back(value);
        return accepting;
    }
    void SetLineSettings(const SerialLineSettings& settings) override { line = settings; }
    void SetBreak(bool on) override { breakOn = on; }
    void SetDtr(bool) override {}
    void SetRts(bool) override {}
    uint8_t ModemLines() override { return lines; }
    void Purge(bool, bool) override {}

    uint8_t lines;
    bool accepting = true;
    std::vector<uint8_t> written;
    SerialLineSettings line;
    bool breakOn = false;
};

class SerialPortTest : public ::testing::Test {
  protected:
    SerialPortTest()
        : settings(std::make_unique<MemorySettingsBackend>()), machine(settings, clock, ui),
          serial(machine) {
        EXPECT_TRUE(machine.Memory.Reserve(736, 192));
        InitCpu(machine.Cpu, machine.Memory.Base(), 736);
        machine.Pic.Init(machine.Ports);
        // Only the test's own devices exist as host ports.
        for (const StringSetting& device : settings::HOST_COM_DEVICE)
            WriteSetting(settings, device, "");
        serial.InitSerialPorts();
        serial.RegisterSerialPorts();
        pty.HoldSlave();
    }

    uint8_t In(uint16_t base, uint16_t offset) { return machine.Ports.PortRead(base + offset); }
    void Out(uint16_t base, uint16_t offset, uint8_t value) {
        machine.Ports.PortWrite(base + offset, value);
    }

    // COM1 on the pseudo-terminal as host COM port 3.
    void ConnectCom1() {
        WriteSetting(settings, settings::HOST_COM_DEVICE[2], pty.SlavePath());
        ASSERT_TRUE(serial.ConnectHostPort(0, 3));
    }
    void SetDivisor(uint16_t base, uint16_t divisor, uint8_t lcr) {
        Out(base, LCR, 0x80);
        Out(base, DATA, uint8_t(divisor));
        Out(base, IER, uint8_t(divisor >> 8));
        Out(base, LCR, lcr);
    }
    // Past the receive back-off, so every update asks the host.
    void Update() {
        clock.AdvanceMs(20);
        serial.SerialUpdate(clock.NowMs());
    }
    // The host sends bytes and the next update finds them all.
    void HostSends(const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(pty.Send(bytes));
        ASSERT_TRUE(pty.WaitUntilReadable(bytes.size()));
    }
    bool Irq4() const { return machine.Pic.Irr() & IRQ4_BIT; }
    std::vector<uint8_t> ReadWhileDataReady(uint16_t base) {
        std::vector<uint8_t> bytes;
        while ((In(base, LSR) & 0x01) && bytes.size() < 200)
            bytes.push_back(In(base, DATA));
        return bytes;
    }
    CpuState& Int14(uint8_t ah, uint8_t al, uint8_t dl) {
        machine.Cpu.AH() = ah;
        machine.Cpu.AL() = al;
        machine.Cpu.DX = dl;
        serial.SerialBiosService(machine.Cpu);
        return machine.Cpu;
    }

    ManualClock clock;
    test::HeldKeysUi ui;
    SettingsStore settings;
    Machine machine;
    SerialPorts serial;
    test::PseudoTerminal pty;
};

TEST_F(SerialPortTest, BothPortsStartWithTheirResetValuesAndBiosData) {
    const uint8_t* memory = machine.Memory.Base();
    for (int index = 0; index < 2; ++index) {
        const uint16_t base = index == 0 ? COM1 : COM2;
        SCOPED_TRACE(base);
        EXPECT_EQ(In(base, LSR), 0x60);
        EXPECT_EQ(In(base, IIR), 0x01);
        EXPECT_EQ(In(base, LCR), 0x03);
        EXPECT_EQ(In(base, IER), 0x00);
        EXPECT_EQ(In(base, MCR), 0x00);
        EXPECT_EQ(In(base, MSR), 0x00); // nothing connected: every line off
        EXPECT_EQ(ReadBiosWord(memory, uint16_t(2 * index)), base);
        EXPECT_EQ(ReadBiosByte(memory, uint16_t(0x7C + index)), 1);
    }
    EXPECT_TRUE(ReadBiosByte(memory, 0x11) & 0x04);
}

TEST_F(SerialPortTest, GuestLineSettingsReachTheHost) {
    // COM1 on the pseudo-terminal shows what a terminal keeps (a pty always
    // has 8 data bits and no parity check); COM2 records every setting.
    ConnectCom1();
    auto owned = std::make_unique<RecordingDevice>(MODEM_LINES_TIED);
    RecordingDevice& recorder = *owned;
    serial.ConnectHostDevice(1, std::move(owned));
    using P = SerialParity;
    struct Case {
        uint16_t divisor;
        uint8_t lcr;
        SerialLineSettings line;
        speed_t speed;
        tcflag_t ptyFlags; // of PARODD | CMSPAR | CSTOPB
        bool breakOn;
    } cases[] = {
        {0x000C, 0x03, {9600, 8, P::None, false}, B9600, 0, false},
        {0x0001, 0x1A, {115200, 7, P::Even, false}, B115200, 0, false},
        {0x0180, 0x0F, {300, 8, P::Odd, true}, B300, PARODD | CSTOPB, false},
        {0x0030, 0x2B, {2400, 8, P::Mark, false}, B2400, PARODD | CMSPAR, false},
        {0x0000, 0x38, {115200, 5, P::Space, false}, B115200, CMSPAR, false}, // divisor 0 is 1
        {0x0417, 0x46, {110, 7, P::None, true}, B110, CSTOPB, true},
        {0x0007, 0x03, {16457, 8, P::None, false}, B19200, 0, false}, // the nearest rate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lcr);
        SetDivisor(COM1, c.divisor, c.lcr);
        SetDivisor(COM2, c.divisor, c.lcr);
        EXPECT_EQ(recorder.line, c.line);
        EXPECT_EQ(recorder.breakOn, c.breakOn);
        termios mode = pty.Mode();
        EXPECT_EQ(cfgetospeed(&mode), c.speed);
        EXPECT_EQ(mode.c_cflag & (PARODD | CMSPAR | CSTOPB), c.ptyFlags);
        EXPECT_EQ(In(COM1, LCR), c.lcr);
    }
    // The divisor latch reads back while DLAB is set, and a new divisor
    // reaches the host only once DLAB is cleared.
    Out(COM1, LCR, 0x83);
    Out(COM1, DATA, 0x30);
    Out(COM1, IER, 0x00);
    EXPECT_EQ(In(COM1, DATA), 0x30);
    termios mode = pty.Mode();
    EXPECT_EQ(cfgetospeed(&mode), B19200);
    Out(COM1, LCR, 0x03);
    mode = pty.Mode();
    EXPECT_EQ(cfgetospeed(&mode), B2400);
}

TEST_F(SerialPortTest, ConnectingPassesTheSettingsTheGuestAlreadyMade) {
    SetDivisor(COM1, 0x000C, 0x07); // 9600 baud, two stop bits, while unconnected
    ConnectCom1();
    termios mode = pty.Mode();
    EXPECT_EQ(cfgetospeed(&mode), B9600);
    EXPECT_EQ(mode.c_cflag & CSTOPB, tcflag_t(CSTOPB));
}

TEST_F(SerialPortTest, HostModemLineChangesRaiseTheModemStatusInterrupt) {
    auto owned = std::make_unique<RecordingDevice>(0);
    RecordingDevice& device = *owned;
    serial.ConnectHostDevice(0, std::move(owned));
    Out(COM1, MCR, 0x08);
    Out(COM1, IER, 0x08);
    Update();
    EXPECT_FALSE(Irq4()) << "no line has changed";
    device.lines = MODEM_CTS | MODEM_DCD;
    for (int i = 0; i < 3 && !Irq4(); ++i)
        Update(); // the lines are polled every 33 ms
    ASSERT_TRUE(Irq4());
    EXPECT_EQ(machine.Pic.Choose(), COM1_VECTOR);
    EXPECT_EQ(In(COM1, IIR), 0x00);
    EXPECT_EQ(In(COM1, MSR), 0x99); // CTS and DCD on, both changed
    EXPECT_EQ(In(COM1, MSR), 0x90);
}

TEST_F(SerialPortTest, LoopbackReturnsWhatIsSentCutToTheWordLengthAndNotToTheHost) {
    ConnectCom1();
    Out(COM1, MCR, 0x10);
    Out(COM1, DATA, 0x41);
    EXPECT_EQ(In(COM1, LSR) & 0x01, 0x01);
    EXPECT_EQ(In(COM1, DATA), 0x41);
    EXPECT_EQ(In(COM1, LSR) & 0x01, 0x00);
    Out(COM1, LCR, 0x02); // 7 data bits
    Out(COM1, DATA, 0xC1);
    EXPECT_EQ(In(COM1, DATA), 0x41);
    // The looped-back modem lines, and not the host's (the pty's are tied
    // on): DTR to DSR, RTS to CTS, OUT1 to RI, OUT2 to DCD.
    Out(COM1, MCR, 0x14);
    EXPECT_EQ(In(COM1, MSR), 0x40); // a rising ring indicator is no delta
    Out(COM1, MCR, 0x1F);
    EXPECT_EQ(In(COM1, MSR), 0xFB); // the other three lines came on: their deltas
    EXPECT_EQ(In(COM1, MSR), 0xF0);
    EXPECT_TRUE(pty.Receive(1, 100).empty());
}

TEST_F(SerialPortTest, TransmitterEmptyInterruptNeedsCtsFromTheHost) {
    struct Case {
        const char* name;
        bool pty;
        bool noCts;
        bool interrupt;
    } cases[] = {
        {"pseudo-terminal, lines tied on", true, false, true},
        {"unconnected", false, false, false},
        {"device without CTS", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serial.CloseHostPorts();
        serial.InitSerialPorts();
        machine.Pic.Init(machine.Ports);
        if (c.pty) ConnectCom1();
        if (c.noCts)
            serial.ConnectHostDevice(0, std::make_unique<RecordingDevice>(MODEM_DSR | MODEM_DCD));
        Out(COM1, MCR, 0x0B); // DTR, RTS, OUT2
        Out(COM1, IER, 0x02);
        Out(COM1, DATA, 0x55);
        EXPECT_FALSE(Irq4()) << "before the byte has gone";
        for (int i = 0; i < 3; ++i)
            Update();
        EXPECT_EQ(Irq4(), c.interrupt);
        EXPECT_EQ(In(COM1, LSR) & 0x60, 0x60);
        if (!c.interrupt) continue;
        EXPECT_EQ(machine.Pic.Choose(), COM1_VECTOR);
        EXPECT_EQ(In(COM1, IIR), 0x02);
        EXPECT_EQ(In(COM1, IIR), 0x01);
        EXPECT_EQ(pty.Receive(1), (std::vector<uint8_t>{0x55}));
    }
}

TEST_F(SerialPortTest, AByteTheHostRefusedKeepsItsPlaceInTheOrder) {
    auto owned = std::make_unique<RecordingDevice>(MODEM_LINES_TIED);
    RecordingDevice& device = *owned;
    serial.ConnectHostDevice(0, std::move(owned));
    SetDivisor(COM1, 1, 0x03); // 115200 baud: an update's 20 ms send them all
    Out(COM1, FCR, 0x01);
    device.accepting = false;
    // 64 bytes fill the transmit FIFO; the 65th finds the host refusing.
    for (int i = 0; i <= 64; ++i)
        Out(COM1, DATA, uint8_t(i));
    device.accepting = true;
    Update();
    std::vector<uint8_t> expected(65);
    for (int i = 0; i <= 64; ++i)
        expected[size_t(i)] = uint8_t(i);
    EXPECT_EQ(device.written, expected);
    // Refused again after part of the FIFO has gone: the next byte written
    // still follows the refused one.
    device.written.clear();
    for (int i = 0; i < 64; ++i)
        Out(COM1, DATA, uint8_t(100 + i));
    device.accepting = false;
    Out(COM1, DATA, 164);
    device.accepting = true;
    Out(COM1, DATA, 165); // the FIFO is full again: its oldest byte goes first
    Update();
    expected.clear();
    for (int i = 0; i <= 65; ++i)
        expected.push_back(uint8_t(100 + i));
    EXPECT_EQ(device.written, expected);
}

// A character takes its time on the line: start, data, parity and stop bits
// at the divisor's rate. The first byte goes at once, the next waits in the
// holding register (no room, THRE clear) until the line is free, and the
// transmitter is empty (TEMT) once the last character has gone.
TEST_F(SerialPortTest, BytesLeaveAtTheCharacterTimeOfTheProgrammedRate) {
    struct Case {
        const char* name;
        uint16_t divisor;
        uint8_t lcr;
        uint64_t characterUs; // bits x divisor / 115200 s, rounded down
    } cases[] = {
        {"9600 baud, 8N1: 10 bits", 12, 0x03, 1041},
        {"115200 baud, 7E2: 11 bits", 1, 0x1E, 95},
        {"1200 baud, 5 bits, odd, 1.5 stop bits: 8.5 bits", 96, 0x0C, 7083},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto owned = std::make_unique<RecordingDevice>(MODEM_LINES_TIED);
        RecordingDevice& device = *owned;
        serial.ConnectHostDevice(0, std::move(owned));
        SetDivisor(COM1, c.divisor, c.lcr);
        const uint64_t start = clock.NowUs();
        auto at = [&](uint64_t us) { clock.SetNowUs(start + us); };
        Out(COM1, DATA, 'a');
        EXPECT_EQ(device.written.size(), 1u) << "an idle line starts at once";
        EXPECT_EQ(In(COM1, LSR) & 0x60, 0x20);
        Out(COM1, DATA, 'b');
        EXPECT_EQ(In(COM1, LSR) & 0x60, 0x00);
        // Just before and after, by more than one bit unit (8.7 us).
        at(c.characterUs - 10);
        EXPECT_EQ(In(COM1, LSR) & 0x60, 0x00);
        EXPECT_EQ(device.written.size(), 1u);
        at(c.characterUs + 10);
        EXPECT_EQ(In(COM1, LSR) & 0x60, 0x20);
        EXPECT_EQ(device.written, (std::vector<uint8_t>{'a', 'b'}));
        at(2 * c.characterUs + 20);
        EXPECT_EQ(In(COM1, LSR) & 0x60, 0x60);
        clock.AdvanceMs(1000); // the line stays quiet
    }
}

// In FIFO mode the FIFO drains one character time a byte, and the
// transmitter-empty interrupt comes once it has drained, not before.
TEST_F(SerialPortTest, FifoDrainsAtTheLineRateAndThenInterrupts) {
    auto owned = std::make_unique<RecordingDevice>(MODEM_LINES_TIED);
    RecordingDevice& device = *owned;
    serial.ConnectHostDevice(0, std::move(owned));
    SetDivisor(COM1, 12, 0x03); // 9600 baud: 1041.7 us a character
    Out(COM1, FCR, 0x07);
    Out(COM1, MCR, 0x0B);
    const uint64_t start = clock.NowUs();
    for (int i = 0; i < 20; ++i)
        Out(COM1, DATA, uint8_t(i));
    Out(COM1, IER, 0x02);
    EXPECT_EQ(In(COM1, LSR) & 0x60, 0x20); // room in the FIFO
    for (int k = 1; k < 20; ++k) {
        clock.SetNowUs(start + uint64_t(k) * 1042);
        serial.SerialUpdate(clock.NowMs());
        ASSERT_EQ(device.written.size(), size_t(k + 1)) << k;
        ASSERT_EQ(Irq4(), k == 19) << k << " characters' time";
    }
}

TEST_F(SerialPortTest, FifoInterruptComesAtTheTriggerLevel) {
    ConnectCom1();
    Out(COM1, MCR, 0x08);
    Out(COM1, IER, 0x01);
    uint8_t next = 0;
    for (auto [fcr, level] : {std::pair{0x01, 1}, {0x41, 4}, {0x81, 8}, {0xC1, 14}}) {
        SCOPED_TRACE(level);
        Out(COM1, FCR, uint8_t(fcr));
        std::vector<uint8_t> bytes;
        for (int i = 0; i < level; ++i)
            bytes.push_back(next++);
        if (level > 1) {
            HostSends({bytes.begin(), bytes.end() - 1});
            Update();
            EXPECT_FALSE(Irq4()) << "below the trigger level";
        }
        HostSends({bytes.back()});
        Update();
        ASSERT_TRUE(Irq4());
        EXPECT_EQ(machine.Pic.Choose(), COM1_VECTOR);
        EXPECT_EQ(In(COM1, IIR), 0xC4);
        EXPECT_EQ(ReadWhileDataReady(COM1), bytes);
        EXPECT_EQ(In(COM1, IIR), 0xC1);
        machine.Ports.PortWrite(PIC_COMMAND_PORT, OCW2_EOI);
    }
}

TEST_F(SerialPortTest, BytesBelowTheTriggerComeWithTheCharacterTimeout) {
    ConnectCom1();
    Out(COM1, MCR, 0x08);
    Out(COM1, IER, 0x01);
    Out(COM1, FCR, 0xC7); // trigger 14
    HostSends({1, 2, 3});
    Update();
    Update();
    EXPECT_FALSE(Irq4());
    Update();
    ASSERT_TRUE(Irq4());
    EXPECT_EQ(machine.Pic.Choose(), COM1_VECTOR);
    EXPECT_EQ(In(COM1, IIR), 0xCC);
    EXPECT_EQ(ReadWhileDataReady(COM1), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(In(COM1, IIR), 0xC1);
}

TEST_F(SerialPortTest, FifoOverrunSetsTheLineStatus) {
    Out(COM1, FCR, 0x01);
    Out(COM1, MCR, 0x10);
    for (int i = 0; i < 17; ++i)
        Out(COM1, DATA, uint8_t(i));
    EXPECT_EQ(In(COM1, LSR) & 0x03, 0x03);
    EXPECT_EQ(In(COM1, LSR) & 0x02, 0x00) << "read once";
    std::vector<uint8_t> expected(16);
    for (int i = 0; i < 16; ++i)
        expected[size_t(i)] = uint8_t(i);
    EXPECT_EQ(ReadWhileDataReady(COM1), expected);
}

TEST_F(SerialPortTest, Int14ReceiveOnAnUnconnectedPortTimesOutAfterAboutASecond) {
    const auto start = std::chrono::steady_clock::now();
    CpuState& cpu = Int14(0x02, 0x00, 1);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(cpu.AH() & 0x80);
    EXPECT_GE(elapsed, std::chrono::milliseconds(900));
    EXPECT_LT(elapsed, std::chrono::seconds(10));
}

TEST_F(SerialPortTest, Int14WaitEndsWhenTheRunLoopIsStopped) {
    WriteBiosByte(machine.Memory.Base(), 0x7D, 255); // a guest's longest time-out
    machine.StopRunLoop();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Int14(0x02, 0x00, 1).AH() & 0x80);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(SerialPortTest, Int14SendsAndReceivesThroughTheHostInOrder) {
    ConnectCom1();
    CpuState& cpu = Int14(0x01, 'H', 0);
    EXPECT_EQ(cpu.AH() & 0xE0, 0x60);
    EXPECT_EQ(pty.Receive(1), (std::vector<uint8_t>{'H'}));
    // Bytes the port has already taken from the host come first.
    HostSends({'a', 'b'});
    Update();
    HostSends({'c'});
    for (uint8_t expected : {'a', 'b', 'c'}) {
        Int14(0x02, 0x00, 0);
        EXPECT_EQ(cpu.AL(), expected);
        EXPECT_EQ(cpu.AH() & 0x80, 0);
    }
}

TEST_F(SerialPortTest, Int14InitialiseSetsTheHostLine) {
    ConnectCom1();
    CpuState& cpu = machine.Cpu;
    Int14(0x00, 0xE3, 0); // 9600 baud, no parity, one stop bit, 8 data bits
    termios mode = pty.Mode();
    EXPECT_EQ(cfgetospeed(&mode), B9600);
    EXPECT_EQ(mode.c_cflag & (PARODD | CSTOPB), 0u);
    EXPECT_EQ(In(COM1, LCR), 0x03);
    cpu.CX = 0x0208; // 7 data bits, 19200 baud
    cpu.BX = 0x0201; // even parity, two stop bits
    Int14(0x04, 0x00, 0);
    mode = pty.Mode();
    EXPECT_EQ(cfgetospeed(&mode), B19200);
    EXPECT_EQ(mode.c_cflag & (PARODD | CSTOPB), tcflag_t(CSTOPB));
    EXPECT_EQ(In(COM1, LCR), 0x1E);
}

TEST_F(SerialPortTest, Int14RefusesWhatItDoesNotKnow) {
    CpuState& cpu = machine.Cpu;
    cpu.BX = 0x1234;
    Int14(0x03, 0x00, 2); // no such port: nothing changes
    EXPECT_EQ(cpu.AX, 0x0300);
    for (auto [ah, al] : {std::pair{0x06, 0x00}, {0xFF, 0x00}, {0x05, 0x02}}) {
        Int14(uint8_t(ah), uint8_t(al), 0);
        EXPECT_EQ(cpu.AH(), 0x80) << ah;
    }
    Int14(0x05, 0x01, 0);
    EXPECT_EQ(In(COM1, MCR), 0x14); // BL = 34h, cut to five bits
    Int14(0x05, 0x00, 0);
    EXPECT_EQ(cpu.BL(), 0x14);
}

TEST_F(SerialPortTest, ConfigurationServicesListConnectAndRefuse) {
    test::TempDir dir;
    WriteSetting(settings, settings::HOST_COM_DEVICE[0], pty.SlavePath());
    WriteSetting(settings, settings::HOST_COM_DEVICE[1], dir / "missing");
    WriteSetting(settings, settings::HOST_COM_DEVICE[2], dir.Write("plain", "not a terminal"));
    WriteSetting(settings, settings::COM_PORT[0], 1);
    serial.OpenHostPorts();
    EXPECT_EQ(serial.HostComNumber(0), 1);
    ASSERT_EQ(serial.HostPorts().size(), 1u);
    EXPECT_EQ(serial.HostPorts()[0].device, pty.SlavePath());

    CpuState& cpu = machine.Cpu;
    SetSegment(cpu, SEG_ES, 0x2000);
    cpu.BX = 0x0100;
    cpu.AL() = 0;
    serial.PortDescriptionService(cpu);
    EXPECT_EQ(cpu.AL(), 0);
    const char* text = reinterpret_cast<const char*>(machine.Memory.Base() + 0x20100);
    EXPECT_STREQ(text, "COM1: Serial device on COM1:");
    cpu.AL() = 1;
    serial.PortDescriptionService(cpu);
    EXPECT_EQ(cpu.AL(), 0xFF);

    struct Connect {
        uint8_t guest, host, result;
    } connects[] = {
        {1, 1, 0xFF},  // busy: COM1 has it
        {1, 2, 0xFF},  // missing
        {1, 3, 0xFF},  // not a terminal
        {1, 11, 0xFF}, // no such host port
        {2, 1, 0xFF},  // no such guest port
        {0, 1, 0x00},  // already connected
        {0, 0, 0x00},  // disconnect
        {1, 1, 0x00},  // free now
    };
    for (const Connect& c : connects) {
        cpu.AL() = c.guest;
        cpu.AH() = c.host;
        serial.HostPortConnectService(cpu);
        EXPECT_EQ(cpu.AL(), c.result) << int(c.guest) << "/" << int(c.host);
    }
    for (auto [guest, host] : {std::pair{0, 0}, {1, 1}, {2, 0}}) {
        cpu.AL() = uint8_t(guest);
        serial.HostPortQueryService(cpu);
        EXPECT_EQ(cpu.AL(), host) << guest;
    }
}

// A wild guest: any value to any register, INT 14h with any registers, the
// host sending now and then, interrupts taken and ended in any order. The
// ports' buffers stay consistent (no index ever leaves its buffer) and every
// call returns.
TEST_F(SerialPortTest, AnyRegisterWritesAndBiosCallsKeepThePortsConsistent) {
    ConnectCom1();
    uint8_t* memory = machine.Memory.Base();
    std::mt19937 random(13);
    auto byte = [&] { return uint8_t(random()); };
    for (int step = 0; step < 200000; ++step) {
        // Time-outs of 0: INT 14h tries once, so the loop stays quick.
        WriteBiosByte(memory, 0x7C, 0);
        WriteBiosByte(memory, 0x7D, 0);
        const uint16_t base = random() % 2 ? COM1 : COM2;
        const uint16_t offset = uint16_t(random() % 8);
        switch (random() % 16) {
        case 0:
            clock.AdvanceMs(random() % 40);
            serial.SerialUpdate(clock.NowMs());
            break;
        case 1:
            if (machine.Pic.HasRequest()) machine.Pic.Choose();
            break;
        case 2:
            machine.Ports.PortWrite(PIC_COMMAND_PORT, OCW2_EOI);
            break;
        case 3:
            if (random() % 64 == 0) pty.Send({byte(), byte(), byte()});
            break;
        case 4:
            machine.Cpu.BX = uint16_t(random());
            machine.Cpu.CX = uint16_t(random());
            Int14(byte() % 8, byte(), byte() % 3);
            break;
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
            In(base, offset);
            break;
        default:
            Out(base, offset, byte());
            break;
        }
        for (int index = 0; index < 2; ++index) {
            const SerialPort& port = serial.Port(index);
            ASSERT_TRUE(port.rxRead >= 0 && port.rxRead <= port.rxWrite &&
                        port.rxWrite <= RECEIVE_BUFFER_SIZE)
                << step;
            ASSERT_EQ(port.rxWrite - port.rxRead, port.rxCount) << step;
            ASSERT_TRUE(port.rxAnnounced >= 0 && port.rxAnnounced <= RECEIVE_FIFO_SIZE &&
                        port.rxAnnounced <= port.rxCount)
                << step;
            ASSERT_TRUE(port.txCount >= 0 && port.txCount <= TRANSMIT_FIFO_SIZE) << step;
            ASSERT_TRUE(port.txRead >= 0 && port.txRead < TRANSMIT_FIFO_SIZE) << step;
            ASSERT_EQ((port.txWrite - port.txRead + TRANSMIT_FIFO_SIZE) % TRANSMIT_FIFO_SIZE,
                      port.txCount % TRANSMIT_FIFO_SIZE)
                << step;
        }
    }
}

} // namespace
} // namespace vemlo::test
