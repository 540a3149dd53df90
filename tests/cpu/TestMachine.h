// A CPU on its own guest block for the unit tests: code is placed at CS:IP,
// the interrupt vectors point at distinct addresses, and the hooks and ports
// record what reaches them.
#pragma once

#include "cpu/CpuState.h"

#include <cstdint>
#include <tuple>
#include <vector>

namespace vemlo::test {

struct HookCall {
    char Kind; // 'b' byte, 'w' word, 'k' block
    uint32_t A;
    uint32_t B;
    bool operator==(const HookCall&) const = default;
};

class TestMachine {
  public:
    static constexpr uint16_t CODE_SEGMENT = 0x1000, CODE_OFFSET = 0x0200;
    // Vector n points at F000:n*4 (a recognisable, empty handler address).
    static constexpr uint16_t HANDLER_SEGMENT = 0xF000;

    explicit TestMachine(uint32_t baseMemoryKb = 736) : memory(GUEST_MEMORY_SIZE) {
        InitCpu(cpu, memory.data(), baseMemoryKb);
        for (uint32_t v = 0; v < 256; ++v) {
            WriteWord(cpu, v * 4, uint16_t(v * 4));
            WriteWord(cpu, v * 4 + 2, HANDLER_SEGMENT);
        }
        SetSegment(cpu, SEG_CS, CODE_SEGMENT);
        SetSegment(cpu, SEG_DS, 0x2000);
        SetSegment(cpu, SEG_ES, 0x3000);
        SetSegment(cpu, SEG_SS, 0x4000);
        cpu.IP = CODE_OFFSET;
        cpu.SP = 0x1000;
        cpu.Hooks = {RecordByte, RecordWord, RecordBlock, this};
        cpu.Ports = {ReadPort, WritePort, this};
    }

    // Places code at CS:IP.
    void Code(const std::vector<uint8_t>& bytes) {
        uint32_t at = Linear(cpu.CS(), cpu.IP);
        for (uint8_t b : bytes)
            memory[at++] = b;
    }
    void Poke(uint32_t linear, const std::vector<uint8_t>& bytes) {
        for (uint8_t b : bytes)
            memory[linear++] = b;
    }
    uint16_t Peek16(uint32_t linear) const {
        return uint16_t(memory[linear] | memory[linear + 1] << 8);
    }
    uint16_t StackWord(int index) const { // 0 = top of stack
        return Peek16(Linear(cpu.SegmentRegisters[SEG_SS], uint16_t(cpu.SP + 2 * index)));
    }
    // Did the last instruction enter interrupt v (CS:IP at its handler)?
    bool Entered(uint8_t v) const { return cpu.CS() == HANDLER_SEGMENT && cpu.IP == v * 4; }

    void Run(int steps = 1) {
        for (int i = 0; i < steps; ++i)
            Step(cpu);
    }

    std::vector<uint8_t> memory;
    CpuState cpu;
    std::vector<HookCall> hooks;
    std::vector<std::tuple<char, uint16_t, uint8_t>> ports; // 'r' or 'w', port, value
    uint8_t nextPortValue = 0x40;

  private:
    static void RecordByte(void* c, uint32_t a, uint8_t v) {
        static_cast<TestMachine*>(c)->hooks.push_back({'b', a, v});
    }
    static void RecordWord(void* c, uint32_t a, uint16_t v) {
        static_cast<TestMachine*>(c)->hooks.push_back({'w', a, v});
    }
    static void RecordBlock(void* c, uint32_t lo, uint32_t hi) {
        static_cast<TestMachine*>(c)->hooks.push_back({'k', lo, hi});
    }
    static uint8_t ReadPort(void* c, uint16_t port) {
        auto* m = static_cast<TestMachine*>(c);
        m->ports.emplace_back('r', port, m->nextPortValue);
        return m->nextPortValue++;
    }
    static void WritePort(void* c, uint16_t port, uint8_t v) {
        static_cast<TestMachine*>(c)->ports.emplace_back('w', port, v);
    }
};

} // namespace vemlo::test
