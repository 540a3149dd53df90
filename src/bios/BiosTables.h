// The bytes of the ROM: the stub or table that each interrupt vector points
// at, laid out in vector order, and the BIOS data area values after reset.
#pragma once

#include "machine/BiosDataArea.h"

#include <array>
#include <cstdint>
#include <span>

namespace vemlo {

enum class VectorStub : uint8_t {
    None,    // vector 0000:0000
    Default, // trap vv, then trap F4h (return keeping the service's flags)
    Iret,
    Timer,           // vector 08h
    Keyboard,        // vector 09h
    SpareIrq,        // vectors 0Bh, 0Ch
    Mouse,           // vector 0Dh
    Equipment,       // vector 11h
    MemorySize,      // vector 12h
    KeyboardBios,    // vector 16h
    Diskette,        // vector 1Eh: two DisketteParameterTables
    FixedDisk,       // vector 41h: two FixedDiskParameterTables
    SecondFixedDisk, // vector 46h: the second table of vector 41h, no bytes of its own
    FcbOpenHook,     // vector E7h
};

inline constexpr std::array<uint8_t, 8> DEFAULT_STUB = {0xF1, 0x91, 0x14, 0x00,
                                                        0xF1, 0x91, 0x14, 0xF4};
inline constexpr std::array<uint8_t, 1> IRET_STUB = {0xCF};
// trap 08h; STI; INT 1Ch; PUSH AX; MOV AL,20h; OUT 20h,AL; POP AX; IRET
inline constexpr std::array<uint8_t, 14> TIMER_STUB = {0xF1, 0x91, 0x14, 0x08, 0xFB, 0xCD, 0x1C,
                                                       0x50, 0xB0, 0x20, 0xE6, 0x20, 0x58, 0xCF};
// PUSH AX; MOV AH,4Fh; IN AL,60h; STC; INT 15h; trap 09h; POP AX; IRET
inline constexpr std::array<uint8_t, 14> KEYBOARD_STUB = {0x50, 0xB4, 0x4F, 0xE4, 0x60, 0xF9, 0xCD,
                                                          0x15, 0xF1, 0x91, 0x14, 0x09, 0x58, 0xCF};
// trap vv; STI; PUSH AX; MOV AL,20h; OUT 20h,AL; POP AX; IRET
inline constexpr std::array<uint8_t, 12> SPARE_IRQ_STUB = {0xF1, 0x91, 0x14, 0x00, 0xFB, 0x50,
                                                           0xB0, 0x20, 0xE6, 0x20, 0x58, 0xCF};
// trap F0h (save registers); STI; trap 0Dh; trap F1h (restore); PUSH AX;
// MOV AL,20h; OUT 20h,AL; POP AX; IRET
inline constexpr std::array<uint8_t, 20> MOUSE_STUB = {0xF1, 0x91, 0x14, 0xF0, 0xFB, 0xF1, 0x91,
                                                       0x14, 0x0D, 0xF1, 0x91, 0x14, 0xF1, 0x50,
                                                       0xB0, 0x20, 0xE6, 0x20, 0x58, 0xCF};
// trap 11h; STI; PUSH DS; MOV AX,0040h; MOV DS,AX; MOV AX,[0010h]; POP DS; IRET
inline constexpr std::array<uint8_t, 16> EQUIPMENT_STUB = {
    0xF1, 0x91, 0x14, 0x11, 0xFB, 0x1E, 0xB8, 0x40, 0x00, 0x8E, 0xD8, 0xA1, 0x10, 0x00, 0x1F, 0xCF};
// The same with MOV AX,[0013h].
inline constexpr std::array<uint8_t, 16> MEMORY_SIZE_STUB = {
    0xF1, 0x91, 0x14, 0x12, 0xFB, 0x1E, 0xB8, 0x40, 0x00, 0x8E, 0xD8, 0xA1, 0x13, 0x00, 0x1F, 0xCF};
// trap 16h, then the guest half of the keyboard BIOS: AH = 0 waits for a key
// and takes it, AH = 1 peeks (ZF = 1 when empty, RETF 2 keeps the flags of
// the comparison), AH = 2 returns the shift flags.
// clang-format off
inline constexpr std::array<uint8_t, 87> KEYBOARD_BIOS_STUB = {
    0xF1, 0x91, 0x14, 0x16,                                      // 00 trap 16h
    0xFB, 0x1E, 0x53, 0xBB, 0x40, 0x00, 0x8E, 0xDB,              // 04 STI; PUSH DS; PUSH BX; MOV BX,40h; MOV DS,BX
    0x0A, 0xE4, 0x74, 0x0B,                                      // 0C OR AH,AH; JZ 1Bh
    0xFE, 0xCC, 0x74, 0x2D,                                      // 10 DEC AH; JZ 41h
    0xFE, 0xCC, 0x74, 0x3A,                                      // 14 DEC AH; JZ 52h
    0x5B, 0x1F, 0xCF,                                            // 18 POP BX; POP DS; IRET
    0xFA, 0x8B, 0x1E, 0x1A, 0x00, 0x3B, 0x1E, 0x1C, 0x00,        // 1B CLI; MOV BX,[1Ah]; CMP BX,[1Ch]
    0x75, 0x03, 0xFB, 0xEB, 0xF2,                                // 24 JNZ 29h; STI; JMP 1Bh
    0x8B, 0x07, 0x43, 0x43, 0x89, 0x1E, 0x1A, 0x00,              // 29 MOV AX,[BX]; INC BX; INC BX; MOV [1Ah],BX
    0x3B, 0x1E, 0x82, 0x00, 0x75, 0xE1,                          // 31 CMP BX,[82h]; JNZ 18h
    0x8B, 0x1E, 0x80, 0x00, 0x89, 0x1E, 0x1A, 0x00, 0xEB, 0xD7,  // 37 MOV BX,[80h]; MOV [1Ah],BX; JMP 18h
    0xFA, 0x8B, 0x1E, 0x1A, 0x00, 0x3B, 0x1E, 0x1C, 0x00,        // 41 CLI; MOV BX,[1Ah]; CMP BX,[1Ch]
    0x8B, 0x07, 0xFB, 0x5B, 0x1F, 0xCA, 0x02, 0x00,              // 4A MOV AX,[BX]; STI; POP BX; POP DS; RETF 2
    0xA0, 0x17, 0x00, 0xEB, 0xC1,                                // 52 MOV AL,[17h]; JMP 18h
};
// clang-format on
// Offsets of the AH = 0 wait loop in that stub (CLI .. JMP 1Bh), where a
// guest with an empty buffer spins until an interrupt brings a key.
inline constexpr uint16_t KEY_WAIT_LOOP_START = 0x1B;
inline constexpr uint16_t KEY_WAIT_LOOP_END = 0x29;
// A service trap, F1 91 14 nn: what IP has moved past when the service runs.
inline constexpr uint16_t SERVICE_TRAP_SIZE = 4;
// Two copies of the diskette parameters: step rate and head unload, head
// load, motor-off delay, 512-byte sectors, last sector, gap length, data
// length, format gap, format fill byte, head settle, motor start.
inline constexpr std::array<uint8_t, 22> DISKETTE_TABLES = {
    0xF1, 0x01, 0x00, 0x02, 0x18, 0x1B, 0xFF, 0x6C, 0xF6, 0x0F, 0x01,
    0xF1, 0x01, 0x00, 0x02, 0x18, 0x1B, 0xFF, 0x6C, 0xF6, 0x0F, 0x01};
inline constexpr uint16_t DISKETTE_TABLE_SIZE = 11;
// Two copies of the fixed-disk parameters: cylinders, heads, reduced-write
// cylinder, precompensation cylinder, ECC burst, control byte, three timeouts,
// landing zone, sectors per track (17), reserved.
inline constexpr std::array<uint8_t, 32> FIXED_DISK_TABLES = {
    0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x00,
    0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x00};
inline constexpr uint16_t FIXED_DISK_TABLE_SIZE = 16;
// PUSH ES; PUSH DI; PUSH AX; MOV AX,120Ch; INT 2Fh; POP AX; POP DI; POP ES; IRET
inline constexpr std::array<uint8_t, 12> FCB_OPEN_HOOK_STUB = {0x06, 0x57, 0x50, 0xB8, 0x0C, 0x12,
                                                               0xCD, 0x2F, 0x58, 0x5F, 0x07, 0xCF};

constexpr std::span<const uint8_t> StubBytes(VectorStub stub) {
    switch (stub) {
    case VectorStub::Default:
        return DEFAULT_STUB;
    case VectorStub::Iret:
        return IRET_STUB;
    case VectorStub::Timer:
        return TIMER_STUB;
    case VectorStub::Keyboard:
        return KEYBOARD_STUB;
    case VectorStub::SpareIrq:
        return SPARE_IRQ_STUB;
    case VectorStub::Mouse:
        return MOUSE_STUB;
    case VectorStub::Equipment:
        return EQUIPMENT_STUB;
    case VectorStub::MemorySize:
        return MEMORY_SIZE_STUB;
    case VectorStub::KeyboardBios:
        return KEYBOARD_BIOS_STUB;
    case VectorStub::Diskette:
        return DISKETTE_TABLES;
    case VectorStub::FixedDisk:
        return FIXED_DISK_TABLES;
    case VectorStub::FcbOpenHook:
        return FCB_OPEN_HOOK_STUB;
    case VectorStub::None:
    case VectorStub::SecondFixedDisk:
        return {};
    }
    return {};
}

constexpr bool StubTrapsOwnVector(VectorStub stub) {
    return stub == VectorStub::Default || stub == VectorStub::SpareIrq;
}

struct VectorRange {
    uint8_t First, Last;
    VectorStub Stub;
};

// Vectors not listed hold 0000:0000.
inline constexpr auto VECTOR_RANGES = std::to_array<VectorRange>({
    {0x00, 0x07, VectorStub::Default},      {0x08, 0x08, VectorStub::Timer},
    {0x09, 0x09, VectorStub::Keyboard},     {0x0A, 0x0A, VectorStub::Default},
    {0x0B, 0x0C, VectorStub::SpareIrq},     {0x0D, 0x0D, VectorStub::Mouse},
    {0x0E, 0x10, VectorStub::Default},      {0x11, 0x11, VectorStub::Equipment},
    {0x12, 0x12, VectorStub::MemorySize},   {0x13, 0x15, VectorStub::Default},
    {0x16, 0x16, VectorStub::KeyboardBios}, {0x17, 0x1D, VectorStub::Default},
    {0x1E, 0x1E, VectorStub::Diskette},     {0x1F, 0x1F, VectorStub::Default},
    {0x33, 0x33, VectorStub::Default},      {0x40, 0x40, VectorStub::Default},
    {0x41, 0x41, VectorStub::FixedDisk},    {0x46, 0x46, VectorStub::SecondFixedDisk},
    {0x5F, 0x5F, VectorStub::Default},      {0x67, 0x67, VectorStub::Default},
    {0x80, 0x86, VectorStub::Iret},         {0xE6, 0xE6, VectorStub::Default},
    {0xE7, 0xE7, VectorStub::FcbOpenHook},  {0xE8, 0xE8, VectorStub::Default},
    {0xF0, 0xFF, VectorStub::Iret},
});

inline constexpr std::array<VectorStub, 256> VECTOR_STUBS = [] {
    std::array<VectorStub, 256> stubs{};
    for (const VectorRange& range : VECTOR_RANGES) {
        for (int v = range.First; v <= range.Last; ++v)
            stubs[v] = range.Stub;
    }
    return stubs;
}();

struct DataAreaValue {
    uint16_t Offset;
    uint16_t Value;
    bool Word;
};

// Offsets in segment 40h; everything else reads 0 after reset. The memory
// size (13h) and the tick count (6Ch) come from the settings and the clock.
inline constexpr auto DATA_AREA_AT_RESET = std::to_array<DataAreaValue>({
    {BDA_EQUIPMENT, 0x056D, true}, // 2 diskettes, 80x25 colour, 2 serial ports
    {BDA_KEY_HEAD, 0x001E, true},
    {BDA_KEY_TAIL, 0x001E, true},
    {BDA_RECALIBRATE_STATUS, 0x00FF, false},
    {BDA_RESET_FLAG, 0x1234, true},
    {BDA_HARD_DISK_CONTROL, 0x00C0, false},
    {BDA_KEY_BUFFER_START, 0x001E, true},
    {BDA_KEY_BUFFER_END, 0x003E, true},
});

} // namespace vemlo
