// Serial input for --record and --replay: what a host serial device told the
// UART (the bytes it gave, the bytes it refused, its modem lines), each at the
// instruction count where the UART asked and the number of that kind of call
// at that count, so that a replay answers the same calls the same way without
// the device.
#pragma once

#include "bios/SerialPort.h"
#include "host/HostSerialDevice.h"
#include "vemlo-run/InputRecord.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace vemlo {

// The instruction count the devices see now (Machine::InstructionsSeen).
using SeenCount = std::function<uint64_t()>;

// Numbers a device's calls of one kind at one instruction count.
class SerialCalls {
  public:
    uint32_t Next(SerialEvent::Kind kind, uint64_t count);

  private:
    uint64_t count_ = UINT64_MAX;
    std::array<uint32_t, 3> calls_ = {};
};

// Passes everything to the device it wraps and writes each line of what the
// device answered through write.
class RecordingSerialDevice final : public HostSerialDevice {
  public:
    RecordingSerialDevice(std::unique_ptr<HostSerialDevice> device, int port, SeenCount seen,
                          std::function<void(const std::string&)> write);

    size_t Read(uint8_t* buffer, size_t size) override;
    bool WriteByte(uint8_t value) override;
    void SetLineSettings(const SerialLineSettings& settings) override {
        device_->SetLineSettings(settings);
    }
    void SetBreak(bool on) override { device_->SetBreak(on); }
    void SetDtr(bool on) override { device_->SetDtr(on); }
    void SetRts(bool on) override { device_->SetRts(on); }
    uint8_t ModemLines() override;
    void Purge(bool receive, bool transmit) override { device_->Purge(receive, transmit); }

  private:
    SerialEvent Event(SerialEvent::Kind kind);

    std::unique_ptr<HostSerialDevice> device_;
    int port_;
    SeenCount seen_;
    std::function<void(const std::string&)> write_;
    SerialCalls calls_;
    int lines_ = -1; // the modem lines written last
};

// A replay's place in a recording's serial events, for every guest port: it
// lasts across the machine's restarts, as the instruction count does. A call
// that comes after the count of the event it should have met leaves
// Departure set.
class SerialReplay {
  public:
    SerialReplay(const InputRecording& recording, SeenCount seen)
        : recording_(recording), seen_(std::move(seen)) {}

    size_t Read(int port, uint8_t* buffer, size_t size);
    bool WriteByte(int port);
    uint8_t ModemLines(int port);

    // Why the replay left the recording ("" while it has not), and the
    // instruction count where it did.
    const std::string& Departure() const { return departure_; }
    uint64_t DepartedAt() const { return departedAt_; }
    // The first event no call has met ("" when every one was).
    std::string Unmet() const;

  private:
    struct Port {
        SerialCalls calls;
        std::array<size_t, 3> next = {}; // per kind, an index into the events
        uint8_t lines = MODEM_LINES_TIED;
    };
    // The port's next event of kind if this call is the one it was recorded at.
    const SerialEvent* Meet(int port, SerialEvent::Kind kind);

    const InputRecording& recording_;
    SeenCount seen_;
    std::array<Port, SERIAL_PORT_COUNT> ports_;
    std::string departure_;
    uint64_t departedAt_ = 0;
};

// A guest port's host device in a replay: the replay's answers.
class ReplaySerialDevice final : public HostSerialDevice {
  public:
    ReplaySerialDevice(SerialReplay& replay, int port) : replay_(replay), port_(port) {}

    size_t Read(uint8_t* buffer, size_t size) override { return replay_.Read(port_, buffer, size); }
    bool WriteByte(uint8_t) override { return replay_.WriteByte(port_); }
    void SetLineSettings(const SerialLineSettings&) override {}
    void SetBreak(bool) override {}
    void SetDtr(bool) override {}
    void SetRts(bool) override {}
    uint8_t ModemLines() override { return replay_.ModemLines(port_); }
    void Purge(bool, bool) override {}

  private:
    SerialReplay& replay_;
    int port_;
};

} // namespace vemlo
