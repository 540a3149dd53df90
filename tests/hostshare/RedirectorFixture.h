// A prepared guest memory image for the redirector: a List of Lists, a DOS 5
// swappable data area, a CDS array, a device INIT request, an SFT and a DTA
// at fixed places, and a real host directory as the "HostDrives" C folder.
#pragma once

#include "host/MemorySettingsBackend.h"
#include "host/SettingsStore.h"
#include "host/TestSupport.h"
#include "hostshare/Redirector.h"

#include <gtest/gtest.h>

#include <vector>

namespace vemlo::test {

class RedirectorFixture : public ::testing::Test {
  protected:
    static constexpr uint16_t LOL_SEGMENT = 0x0050;   // List of Lists at 0050:0000
    static constexpr uint16_t CDS_SEGMENT = 0x0100;   // CDS array at 0100:0000
    static constexpr uint16_t SDA_SEGMENT = 0x0200;   // SDA at 0200:0000
    static constexpr uint16_t DATA_SEGMENT = 0x0300;  // request, strings, SFT, DTA
    static constexpr uint16_t STACK_SEGMENT = 0x0800; // SS:SP = 0800:0100
    static constexpr uint16_t REQUEST = 0x0000, COMMAND_LINE = 0x0100, MESSAGE = 0x0300;
    static constexpr uint16_t SFT = 0x0400, DTA = 0x1000, NAMES = 0x0600;
    static constexpr uint8_t LASTDRIVE = 5;

    RedirectorFixture()
        : memory(GUEST_MEMORY_SIZE), store(std::make_unique<MemorySettingsBackend>()), paths(store),
          redirector(paths) {
        InitCpu(cpu, memory.data(), 640);
        store.WriteString("HostDrives", "C", host.Path().string());
        redirector.Reset();
        Poke(Linear(LOL_SEGMENT, list_of_lists::CDS_ARRAY), 0x0000, 2);
        Poke(Linear(LOL_SEGMENT, list_of_lists::CDS_ARRAY + 2), CDS_SEGMENT, 2);
        memory[Linear(LOL_SEGMENT, list_of_lists::LAST_DRIVE)] = LASTDRIVE;
        Poke(Sda(DOS4_LAYOUT.Dta), DTA, 2);
        Poke(Sda(DOS4_LAYOUT.Dta + 2), DATA_SEGMENT, 2);
        // The INT 21h caller's registers, for the redirection-list replies.
        Poke(Sda(DOS4_LAYOUT.CallerRegisters), 0x0F00, 2);
        Poke(Sda(DOS4_LAYOUT.CallerRegisters + 2), DATA_SEGMENT, 2);
        for (int drive = 0; drive < LASTDRIVE; ++drive) {
            const std::string root = {char('A' + drive), ':', '\\'};
            PutString(Cds(drive), root);
            Poke(Cds(drive) + cds::ROOT_OFFSET, 2, 2);
        }
        PutString(Data(MESSAGE), "VSHARE: the host directory ");
    }

    uint32_t Sda(uint16_t offset) const { return Linear(SDA_SEGMENT, offset); }
    uint32_t Data(uint16_t offset) const { return Linear(DATA_SEGMENT, offset); }
    uint32_t Cds(int drive) const { return Linear(CDS_SEGMENT, uint16_t(drive * 0x58)); }

    void Poke(uint32_t linear, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            memory[linear + i] = uint8_t(value >> (8 * i));
    }
    uint32_t Peek(uint32_t linear, int bytes) const {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= uint32_t(memory[linear + i]) << (8 * i);
        return value;
    }
    void PutString(uint32_t linear, std::string_view text) {
        std::copy(text.begin(), text.end(), memory.begin() + linear);
        memory[linear + text.size()] = 0;
    }
    std::string GetString(uint32_t linear, size_t length) const {
        return std::string(memory.begin() + linear, memory.begin() + linear + length);
    }
    std::string GetAsciiz(uint32_t linear) const {
        return std::string(reinterpret_cast<const char*>(memory.data() + linear));
    }

    void SetupDos(uint8_t major = 5, uint8_t minor = 0) {
        cpu.AX = 0x0020;
        cpu.BX = 0x0500;
        SetSegment(cpu, SEG_ES, LOL_SEGMENT);
        cpu.DX = 0;
        SetSegment(cpu, SEG_DS, SDA_SEGMENT);
        cpu.SI = 0;
        cpu.CL() = major;
        cpu.CH() = minor;
        redirector.DriverService(cpu);
    }

    // The driver's attachment call for a DEVICE line at drive; returns AX.
    uint16_t Attach(uint8_t drive, std::string_view deviceLine) {
        memory[Data(REQUEST) + init_request::FIRST_DRIVE] = drive;
        memory[Data(REQUEST) + init_request::UNIT_COUNT] = 0;
        Poke(Data(REQUEST) + init_request::COMMAND_LINE, COMMAND_LINE, 2);
        Poke(Data(REQUEST) + init_request::COMMAND_LINE + 2, DATA_SEGMENT, 2);
        PutString(Data(COMMAND_LINE), deviceLine);
        cpu.AX = 0x0020;
        cpu.BX = 0;
        SetSegment(cpu, SEG_ES, DATA_SEGMENT);
        cpu.DI = REQUEST;
        SetSegment(cpu, SEG_DS, DATA_SEGMENT);
        cpu.SI = uint16_t(MESSAGE + std::string_view("VSHARE: the host directory ").size());
        redirector.DriverService(cpu);
        return cpu.AX;
    }

    // Sharing set up with C: showing the host folder.
    void ShareHostAtC() {
        SetupDos();
        ASSERT_EQ(Attach(2, "A:\\VSHARE.SYS"), 1);
    }

    // INT 2Fh AX = 11xxh as the driver hands it on, with the kernel's stack word.
    RedirectorOutcome Call(uint8_t subfunction, uint16_t stackWord = 0) {
        SetSegment(cpu, SEG_SS, STACK_SEGMENT);
        cpu.SP = 0x0100;
        Poke(Linear(STACK_SEGMENT, 0x0106), stackWord, 2);
        cpu.AH() = 0x11;
        cpu.AL() = subfunction;
        cpu.CF = 0;
        cpu.ZF = 0;
        redirector.RedirectorEntry(cpu);
        if (cpu.ZF) return RedirectorOutcome::NotMine;
        return cpu.CF ? RedirectorOutcome::Failed : RedirectorOutcome::Done;
    }

    // A call on drive C: with FN1 (and FN2) holding the names.
    RedirectorOutcome CallOnC(uint8_t subfunction, std::string_view name1,
                              std::string_view name2 = {}, uint16_t stackWord = 0) {
        return CallOnDrive(2, subfunction, name1, name2, stackWord);
    }

    // The same on another drive (0 = A:).
    RedirectorOutcome CallOnDrive(int drive, uint8_t subfunction, std::string_view name1,
                                  std::string_view name2 = {}, uint16_t stackWord = 0) {
        PutString(Sda(DOS4_LAYOUT.FileName1), name1);
        PutString(Sda(DOS4_LAYOUT.FileName2), name2);
        Poke(Sda(DOS4_LAYOUT.CurrentCds), Cds(drive) - Linear(CDS_SEGMENT, 0), 2);
        Poke(Sda(DOS4_LAYOUT.CurrentCds + 2), CDS_SEGMENT, 2);
        SetSegment(cpu, SEG_ES, DATA_SEGMENT);
        cpu.DI = SFT;
        return Call(subfunction, stackWord);
    }

    // Opens (16h) or creates (17h) a file on C: into the SFT.
    RedirectorOutcome OpenOnC(std::string_view name, uint8_t accessCode) {
        memory[Sda(DOS4_LAYOUT.OpenMode)] = accessCode;
        Poke(Data(SFT) + sft::OPEN_MODE, accessCode, 2);
        Poke(Data(SFT) + sft::HANDLE_COUNT, 1, 2);
        return CallOnC(0x16, name);
    }

    // A call on the file of the SFT.
    RedirectorOutcome CallOnFile(uint8_t subfunction) {
        SetSegment(cpu, SEG_ES, DATA_SEGMENT);
        cpu.DI = SFT;
        return Call(subfunction);
    }

    TempDir host;
    std::vector<uint8_t> memory;
    CpuState cpu;
    SettingsStore store;
    HostPathMap paths;
    Redirector redirector;
};

} // namespace vemlo::test
