// libFuzzer entry: the input's first 32 bytes are the registers, segments,
// IP and flags; the rest is placed at CS:IP and run for a bounded number of
// steps over otherwise empty memory. Any access outside the guest block or
// undefined behaviour is a finding of the sanitizers it is built with.
#include "cpu/CpuState.h"

#include <cstddef>
#include <cstring>
#include <memory>

using namespace vemlo;

namespace {
uint8_t ReadPort(void*, uint16_t port) {
    return uint8_t(port);
}
void WritePort(void*, uint16_t, uint8_t) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t HEADER = 32;
    if (size < HEADER) return 0;
    static auto memory = std::make_unique<uint8_t[]>(GUEST_MEMORY_SIZE);
    static CpuState cpu;
    std::memset(memory.get(), 0, GUEST_MEMORY_SIZE);
    InitCpu(cpu, memory.get(), 64 + data[30] % 673);
    cpu.Ports = {ReadPort, WritePort, nullptr};
    uint16_t w[16];
    std::memcpy(w, data, sizeof w);
    for (int r = 0; r < 8; ++r)
        cpu.Words[r] = w[r];
    for (int s = 0; s < 4; ++s)
        SetSegment(cpu, SegmentIndex(s), w[8 + s]);
    cpu.IP = w[12];
    LoadFlagsWord(cpu, w[13]);
    // The code, and a copy of it as the interrupt vectors so that interrupts land somewhere.
    const uint32_t at = Linear(cpu.CS(), cpu.IP);
    const size_t code = size - HEADER;
    for (size_t i = 0; i < code && at + i < GUEST_MEMORY_SIZE; ++i)
        memory[at + i] = data[HEADER + i];
    std::memcpy(memory.get(), data + HEADER, code < 1024 ? code : 1024);
    for (int i = 0; i < 4096; ++i) {
        if (cpu.Halted) break;
        Step(cpu);
    }
    return 0;
}
