// A whole machine on the test thread: settings in memory, a clock moved by
// hand, a user interface that records what it is asked, and helpers to put
// guest code in memory and step it.
#pragma once

#include "host/ManualClock.h"
#include "host/MemorySettingsBackend.h"
#include "host/SettingsStore.h"
#include "machine/Machine.h"
#include "machine/MachineLifecycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vemlo::test {

// A test's device on the port bus: its writes go to Write; it reads Reads.
struct WritePort final : PortDevice {
    std::function<void(uint16_t port, uint8_t value)> Write;
    uint8_t Reads = 0xFF;

    uint8_t PortRead(uint16_t) override { return Reads; }
    void PortWrite(uint16_t port, uint8_t value) override {
        if (Write) Write(port, value);
    }
};

class RecordingUi final : public UserInterface {
  public:
    void PostCommand(uint32_t command) override {
        std::lock_guard<std::mutex> guard(mutex);
        commands.push_back(command);
    }
    void PostClose() override {
        std::lock_guard<std::mutex> guard(mutex);
        ++closes;
    }
    MessageResult ShowMessageBox(std::string_view text, std::string_view caption, MessageIcon,
                                 MessageButtons) override {
        std::lock_guard<std::mutex> guard(mutex);
        messages.push_back(std::string(caption) + ": " + std::string(text));
        return MessageResult::Ok;
    }
    void Beep(uint32_t type) override {
        std::lock_guard<std::mutex> guard(mutex);
        beeps.push_back(type);
    }
    void OpenProgress(std::string_view title) override { Progress("open " + std::string(title)); }
    void ShowProgressStep(std::string_view text) override { Progress(std::string(text)); }
    void CloseProgress(std::string_view text) override { Progress("close " + std::string(text)); }

    std::vector<uint32_t> Commands() {
        std::lock_guard<std::mutex> guard(mutex);
        return commands;
    }

    std::mutex mutex;
    std::vector<uint32_t> commands;
    std::vector<std::string> messages;
    std::vector<std::string> progress;
    std::vector<uint32_t> beeps;
    int closes = 0;

  private:
    void Progress(std::string line) {
        std::lock_guard<std::mutex> guard(mutex);
        progress.push_back(std::move(line));
    }
};

class MachineFixture : public ::testing::Test {
  protected:
    MachineFixture()
        : backendOwner(std::make_unique<MemorySettingsBackend>()), backend(*backendOwner),
          settings(std::move(backendOwner)), machine(settings, clock, ui) {
        clock.SetNowMs(1000);
    }

    // The host-side setup of a start, then the hardware initialisation, both
    // on the test thread, so that tests step the guest themselves.
    void BuildMachine() {
        ASSERT_TRUE(StartMachine(machine));
        ASSERT_TRUE(InitHardware(machine));
    }

    uint8_t* Memory() { return machine.Memory.Base(); }

    // Puts code at segment:offset and points CS:IP at it, with a stack below
    // 9000:0000 and DS = ES = segment.
    void LoadCode(uint16_t segment, uint16_t offset, std::initializer_list<uint8_t> code) {
        std::copy(code.begin(), code.end(), Memory() + Linear(segment, offset));
        CpuState& cpu = machine.Cpu;
        SetSegment(cpu, SEG_CS, segment);
        SetSegment(cpu, SEG_DS, segment);
        SetSegment(cpu, SEG_ES, segment);
        SetSegment(cpu, SEG_SS, 0x9000);
        cpu.SP = 0xFFFE;
        cpu.IP = offset;
        cpu.Halted = 0;
    }

    // Steps until the guest halts (or the step budget runs out).
    void RunUntilHalt(int budget = 100000) {
        for (int i = 0; i < budget && !machine.Cpu.Halted; ++i)
            Step(machine.Cpu);
        ASSERT_TRUE(machine.Cpu.Halted) << "the guest did not reach its HLT";
        UpdateFlags(machine.Cpu);
    }

    uint16_t Word(uint32_t linear) {
        return uint16_t(Memory()[linear] | Memory()[linear + 1] << 8);
    }

    void SetInt(const char* section, const char* entry, int32_t value) {
        backend.WriteInt(section, entry, value);
    }

    std::unique_ptr<MemorySettingsBackend> backendOwner;
    MemorySettingsBackend& backend;
    SettingsStore settings;
    ManualClock clock;
    RecordingUi ui;
    Machine machine;
};

} // namespace vemlo::test
