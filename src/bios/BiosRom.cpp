// The ROM image at F000:E000-F000:FFFF, the interrupt vector table and the
// BIOS data area as a reset leaves them.
#include "bios/Bios.h"

#include "bios/BiosTables.h"
#include "machine/BiosDataArea.h"
#include "machine/Machine.h"

#include <cstring>
#include <span>

namespace vemlo {

namespace {

constexpr uint16_t ROM_BANNER = 0xE000;
constexpr uint16_t FIRST_STUB = 0xE01E;
constexpr uint16_t ROM_VERSION = 0xFF36;
constexpr uint16_t RESET_ENTRY = 0xFFF0;
constexpr uint16_t ROM_DATE = 0xFFF5;
constexpr uint16_t ROM_DATE_END = 0xFFFD;
constexpr uint16_t MODEL_BYTE = 0xFFFE;
constexpr uint32_t ROM_START = 0xFE000;
constexpr uint32_t ROM_SIZE = 0x2000;

constexpr std::string_view BANNER_TEXT = "Vemlo-PC Native BIOS Rev 2.50";
static_assert(BANNER_TEXT.size() == 29);
constexpr std::string_view VERSION_TEXT = "BIOS ROM Ver 2.50";
static_assert(VERSION_TEXT.size() == 17);
constexpr std::string_view DATE_TEXT = "11/23/96";
// INT 19h, then HLT; JMP to the HLT: where a failed boot waits for the key
// that restarts the machine, halted between interrupts instead of spinning.
constexpr std::array<uint8_t, 5> RESET_CODE = {0xCD, 0x19, 0xF4, 0xEB, 0xFD};
static_assert(RESET_ENTRY + RESET_CODE.size() <= ROM_DATE);
constexpr uint8_t MODEL = 0xFB;

uint8_t* At(Machine& machine, uint32_t linear) {
    return machine.Memory.Base() + linear;
}

} // namespace

void Bios::Install() {
    machine_.Components.Rom.push_back(this);
    AddClockSection();
}

bool Bios::BuildBiosRom(Machine&) {
    WriteRomImage();
    RegisterServices();
    WriteDataArea();
    ResyncClock();
    WriteBiosByte(machine_.Memory.Base(), BDA_MIDNIGHT_FLAG, 0);
    WriteBiosByte(machine_.Memory.Base(), BDA_DAY_COUNTER, 0);
    clock_.LastTickTime = 0; // the first timer tick resynchronises again
    machine_.Components.ResetRedirector(machine_);
    // The vector table and the data area were written directly.
    machine_.Memory.RefreshWrapMirror();
    return true;
}

void Bios::WriteRomImage() {
    uint8_t* rom = At(machine_, ROM_START);
    std::memset(rom, 0, ROM_SIZE);
    auto romAt = [&](uint16_t offset) { return At(machine_, Linear(BIOS_SEGMENT, offset)); };
    std::memcpy(romAt(ROM_BANNER), BANNER_TEXT.data(), BANNER_TEXT.size());

    uint16_t next = FIRST_STUB;
    uint16_t fixedDiskTable = 0;
    uint16_t keyboardJump = 0;
    for (int vector = 0; vector < 256; ++vector) {
        machine_.Services[vector] = BiosService{};
        VectorStub stub = VECTOR_STUBS[vector];
        std::span<const uint8_t> bytes = StubBytes(stub);
        uint16_t offset = 0;
        if (stub == VectorStub::SecondFixedDisk) {
            offset = uint16_t(fixedDiskTable + FIXED_DISK_TABLE_SIZE);
        } else if (!bytes.empty()) {
            offset = next;
            std::memcpy(romAt(offset), bytes.data(), bytes.size());
            // Stubs that trap with their own vector number carry it in byte 3.
            if (StubTrapsOwnVector(stub)) romAt(offset)[3] = uint8_t(vector);
            next = uint16_t(next + bytes.size());
        }
        if (stub == VectorStub::Diskette) layout_.DisketteParameterTable = offset;
        if (stub == VectorStub::FixedDisk)
            fixedDiskTable = layout_.FixedDiskParameterTable = offset;
        if (vector == 0x33) layout_.MouseDriverStub = offset;
        if (stub == VectorStub::Keyboard) keyboardJump = offset;
        PokeWord(machine_.Memory.Base(), uint32_t(vector) * 4, offset);
        PokeWord(machine_.Memory.Base(), uint32_t(vector) * 4 + 2, offset != 0 ? BIOS_SEGMENT : 0);
    }

    // Vector 09h's handler goes after the last stub, where its jump leads.
    std::memcpy(romAt(next), KEYBOARD_HANDLER.data(), KEYBOARD_HANDLER.size());
    PokeWord(machine_.Memory.Base(), Linear(BIOS_SEGMENT, uint16_t(keyboardJump + 1)),
             uint16_t(next - (keyboardJump + KEYBOARD_JUMP_SIZE)));

    std::memcpy(romAt(ROM_VERSION), VERSION_TEXT.data(), VERSION_TEXT.size());
    std::memcpy(romAt(RESET_ENTRY), RESET_CODE.data(), RESET_CODE.size());
    std::memcpy(romAt(ROM_DATE), DATE_TEXT.data(), DATE_TEXT.size());
    *romAt(ROM_DATE_END) = 0;
    *romAt(MODEL_BYTE) = MODEL;
}

void Bios::WriteDataArea() {
    uint8_t* memory = machine_.Memory.Base();
    std::memset(memory + BIOS_DATA_AREA, 0, BIOS_DATA_AREA_SIZE);
    for (const DataAreaValue& value : DATA_AREA_AT_RESET) {
        if (value.Word)
            WriteBiosWord(memory, value.Offset, value.Value);
        else
            WriteBiosByte(memory, value.Offset, uint8_t(value.Value));
    }
    WriteBiosWord(memory, BDA_MEMORY_SIZE, uint16_t(machine_.Memory.BaseMemoryKb()));
}

} // namespace vemlo
