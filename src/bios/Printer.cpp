/*
 * Gathers the bytes a guest prints into job_ and hands each finished job to SavePrintJob. Bytes
 * arrive by two ways, the BIOS service and a strobe on the port registers, and both end in Accept,
 * which also notes the time. Update compares that time with the present one and calls EndJob after
 * enough quiet. The job is shared under the MachineLock, but EndJob takes it out first and saves
 * it with its own guard released.
 */
#include "bios/Printer.h"

#include "bios/PrintJobFile.h"
#include "host/SettingsTable.h"
#include "machine/BiosDataArea.h"
#include "machine/Machine.h"
#include "machine/NativeServices.h"

#include <filesystem>

namespace vemlo {

namespace {

constexpr uint16_t DATA_REGISTER = PRINTER_PORT_BASE;
constexpr uint16_t STATUS_REGISTER = PRINTER_PORT_BASE + 1;
constexpr uint16_t CONTROL_REGISTER = PRINTER_PORT_BASE + 2;
constexpr uint8_t CONTROL_STROBE = 0x01;
// The register's unused top bits read as set.
constexpr uint8_t CONTROL_UNUSED = 0xE0;
// Idle: not busy, no acknowledge pulse, paper, selected, no error; bits 0-2 unused.
constexpr uint8_t STATUS_IDLE = 0xDF;
constexpr uint8_t READY = PRINTER_NOT_BUSY | PRINTER_SELECTED;
constexpr uint8_t NO_PRINTER = PRINTER_TIME_OUT | PRINTER_IO_ERROR;
constexpr uint8_t EQUIPMENT_ONE_PRINTER = 0x40; // bits 6-7 of the high byte
constexpr uint8_t PRINTER_TIMEOUT_S = 20;
constexpr uint8_t FORM_FEED = 0x0C;

} // namespace

Printer::Printer(Machine& machine) : machine_(machine) {}

void Printer::Install() {
    ComponentHooks& hooks = machine_.Components;
    hooks.Serial.push_back(this);
    hooks.Devices.push_back(this);
}

bool Printer::InitSerialPorts(Machine&) {
    MachineLockGuard guard(machine_.Lock);
    // Read before anything else is set up, because InitDevice relies on enabled_ to decide whether
    // the registers are claimed.
    enabled_ = ReadSetting(machine_.Settings, settings::PRINTER_ENABLED) != 0;
    data_ = 0;
    control_ = 0;
    if (!enabled_) return true;
    uint8_t* memory = machine_.Memory.Base();
    WriteBiosWord(memory, BDA_PRINTER_BASES, PRINTER_PORT_BASE);
    WriteBiosByte(memory, BDA_PRINTER_TIMEOUTS, PRINTER_TIMEOUT_S);
    // Bits 6-7 hold the number of printers, so 01 there means one; the OR keeps the other bits of
    // the byte.
    WriteBiosByte(memory, BDA_EQUIPMENT_HIGH,
                  ReadBiosByte(memory, BDA_EQUIPMENT_HIGH) | EQUIPMENT_ONE_PRINTER);
    RegisterBiosService(machine_.Services, PRINTER_TRAP,
                        ServiceOf<&Printer::PrinterService>(*this));
    return true;
}

bool Printer::InitDevice(Machine& machine) {
    return !enabled_ || machine.Ports.Register(*this, "LPT1", DATA_REGISTER, CONTROL_REGISTER);
}

void Printer::PrinterService(CpuState& cpu) {
    if (cpu.DX != 0) {
        cpu.AH() = NO_PRINTER; // LPT2 and beyond do not exist
        return;
    }
    // Only function 00h carries a character. The other functions change nothing and just get the
    // ready status, 80h | 10h = 90h.
    if (cpu.AH() == 0x00) Accept(cpu.AL());
    cpu.AH() = READY;
}

uint8_t Printer::PortRead(uint16_t port) {
    switch (port) {
    case DATA_REGISTER:
        return data_;
    case STATUS_REGISTER:
        return STATUS_IDLE;
    default:
        return uint8_t(control_ | CONTROL_UNUSED);
    }
}

void Printer::PortWrite(uint16_t port, uint8_t value) {
    if (port == DATA_REGISTER) {
        data_ = value;
    } else if (port == CONTROL_REGISTER) {
        // The printer takes the data on the rising edge of the strobe.
        if ((value & CONTROL_STROBE) && !(control_ & CONTROL_STROBE)) Accept(data_);
        // Stored after the comparison, which needs the previous value: 0Ch then 0Dh takes the byte
        // once, and a second 0Dh takes nothing until bit 0 has been cleared again.
        control_ = value;
    }
}

void Printer::Accept(uint8_t byte) {
    MachineLockGuard guard(machine_.Lock);
    job_.push_back(byte);
    lastByteTime_ = machine_.LastTickTime();
}

void Printer::Update(uint32_t now) {
    {
        MachineLockGuard guard(machine_.Lock);
        if (job_.empty()) return;
        // Unsigned subtraction survives a wrap of the millisecond counter: a last byte at
        // FFFFFFCEh and now = 50 give 100.
        const uint32_t quiet = now - lastByteTime_;
        const bool pageEnded = job_.back() == FORM_FEED && quiet >= FORM_FEED_QUIET_MS;
        // A clock that seems to go back counts as no time at all.
        if (int32_t(quiet) < 0 || (!pageEnded && quiet < PRINT_JOB_QUIET_MS)) return;
    }
    // Called after the block has released its guard, as EndJob takes the lock itself and may then
    // spend long on files or a message box.
    EndJob();
}

std::vector<std::string> Printer::Folders() const {
    const std::string standard =
        (std::filesystem::path(settings::PerUserDataDirectory()) / "Printer").string();
    std::string chosen = ReadSetting(machine_.Settings, settings::PRINTER_FOLDER);
    std::vector<std::string> folders;
    // A chosen folder equal to the default is left out, so that the same folder is not tried
    // twice.
    if (!chosen.empty() && chosen != standard) folders.push_back(std::move(chosen));
    folders.push_back(standard);
    std::error_code failed;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(failed);
    if (!failed) folders.push_back(temporary.string());
    return folders;
}

void Printer::EndJob() {
    std::vector<uint8_t> job;
    {
        MachineLockGuard guard(machine_.Lock);
        // The swap leaves job_ empty at once, so bytes accepted during the save begin the next
        // job.
        job.swap(job_);
    }
    if (job.empty()) return;
    // A folder that cannot take the job hands it on to the next one; the
    // user is told where it went instead.
    std::string problems;
    for (const std::string& folder : Folders()) {
        std::string error;
        const std::string path = SavePrintJob(folder, job, machine_.HostClock.LocalTime(), error);
        // Success in the first folder is silent; after an earlier failure, problems is not empty
        // and the warning below follows.
        if (!path.empty() && problems.empty()) return;
        if (!path.empty()) {
            machine_.Ui.ShowMessageBox("The print job could not be saved where asked:\n" +
                                           problems + "\nIt was saved as " + path + ".",
                                       "Vemlo-PC", MessageIcon::Warning, MessageButtons::Ok);
            return;
        }
        problems += error + "\n";
    }
    // Reached when no folder took the job; its bytes are dropped on return.
    machine_.Ui.ShowMessageBox("The print job could not be saved:\n" + problems, "Vemlo-PC",
                               MessageIcon::Warning, MessageButtons::Ok);
}

} // namespace vemlo
