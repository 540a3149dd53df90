// A machine with its CPU, memory, interrupt controller, timer and keyboard set
// up as the hardware initialisation leaves them, without a run loop: tests
// play the part of the IRQ 1 stub and of the loop's deferred interrupts.
#pragma once

#include "bios/Keyboard.h"
#include "cpu/CpuState.h"
#include "host/ManualClock.h"
#include "host/MemorySettingsBackend.h"
#include "host/SettingsStore.h"
#include "machine/BiosDataArea.h"
#include "machine/Machine.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace vemlo::test {

// Records what the machine asks of the user. (Named apart from the machine tests' recording
// interface, which links into the same test programs.)
class HeldKeysUi : public UserInterface {
  public:
    void PostCommand(uint32_t command) override { commands.push_back(command); }
    void PostClose() override { closes++; }
    MessageResult ShowMessageBox(std::string_view text, std::string_view, MessageIcon,
                                 MessageButtons) override {
        messages.emplace_back(text);
        return MessageResult::Ok;
    }
    void Beep(uint32_t) override { beeps++; }
    void OpenProgress(std::string_view) override {}
    void ShowProgressStep(std::string_view) override {}
    void CloseProgress(std::string_view) override {}

    std::vector<uint32_t> commands;
    std::vector<std::string> messages;
    int closes = 0;
    int beeps = 0;
};

class BiosMachineTest : public ::testing::Test {
  protected:
    BiosMachineTest()
        : settings(std::make_unique<MemorySettingsBackend>()), machine(settings, clock, ui),
          keyboard(machine) {
        EXPECT_TRUE(machine.Memory.Reserve(736, 192));
        memory = machine.Memory.Base();
        InitCpu(cpu(), memory, 736);
        machine.Pic.Init(machine.Ports);
        machine.Timer.Init(machine.Ports);
        InitKeyboard(keyboard);
        // The keyboard buffer as the ROM build leaves it.
        WriteBiosWord(memory, BDA_KEY_HEAD, 0x1E);
        WriteBiosWord(memory, BDA_KEY_TAIL, 0x1E);
        WriteBiosWord(memory, BDA_KEY_BUFFER_START, 0x1E);
        WriteBiosWord(memory, BDA_KEY_BUFFER_END, 0x3E);
    }

    CpuState& cpu() { return machine.Cpu; }

    // Takes every key the keyboard offers, as the IRQ 1 stub and the run loop
    // would: deliver IRQ 1, read port 60h, call the service with CF set.
    void DeliverKeys() {
        for (int guard = 0; guard < 64; ++guard) {
            {
                MachineLockGuard lock(machine.Lock);
                if (machine.Run.DeferredIrqs & 0x02) {
                    machine.Run.DeferredIrqs &= ~0x02;
                    machine.RaiseIrq(1);
                }
            }
            if (!(machine.Pic.Irr() & 0x02)) return;
            ASSERT_EQ(machine.Pic.Choose(), 0x09);
            cpu().AL() = machine.Ports.PortRead(0x60);
            cpu().CF = 1;
            KeyboardInterruptService(keyboard, cpu());
        }
        FAIL() << "keys kept coming";
    }

    // The words waiting in the BIOS keyboard buffer, taken out.
    std::vector<uint16_t> TakeBuffer() {
        std::vector<uint16_t> words;
        uint16_t head = ReadBiosWord(memory, BDA_KEY_HEAD);
        const uint16_t tail = ReadBiosWord(memory, BDA_KEY_TAIL);
        while (head != tail) {
            words.push_back(ReadBiosWord(memory, head));
            head = uint16_t(head + 2 == 0x3E ? 0x1E : head + 2);
        }
        WriteBiosWord(memory, BDA_KEY_HEAD, tail);
        return words;
    }

    uint8_t ShiftFlags() const { return ReadBiosByte(memory, BDA_SHIFT_FLAGS); }

    ManualClock clock;
    HeldKeysUi ui;
    SettingsStore settings;
    Machine machine;
    Keyboard keyboard;
    uint8_t* memory = nullptr;
};

} // namespace vemlo::test
