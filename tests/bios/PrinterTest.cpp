// The printer on LPT1: absent unless the setting asks for it; then the BIOS
// data, its registers and INT 17h, and its jobs as files (ended by a quiet
// second, a last form feed or the machine stopping), plain text as UTF-8,
// and a folder that cannot take a job handing it on.
#include "bios/Printer.h"
#include "bios/BiosMachineFixture.h"
#include "bios/PrintJobFile.h"
#include "host/SettingsTable.h"
#include "machine/NativeServices.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vemlo::test {
namespace {

namespace fs = std::filesystem;

class PrinterTest : public test::BiosMachineTest {
  protected:
    void SetUp() override {
        folder_ = fs::path(::testing::TempDir()) /
                  ("printer-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        WriteSetting(settings, settings::PRINTER_FOLDER, folder_.string());
        clock.SetLocalTime({2026, 12, 24, 4, 18, 30, 5, 0});
        printer_.Install();
    }

    // The start's setup and the hardware initialisation, as the machine runs them.
    void Start(bool enabled) {
        WriteSetting(settings, settings::PRINTER_ENABLED, enabled ? 1 : 0);
        ASSERT_TRUE(machine.Components.InitSerialPorts(machine));
        for (MachineDevice* device : machine.Components.Devices)
            ASSERT_TRUE(device->InitDevice(machine));
    }

    uint8_t Int17(uint8_t function, uint8_t character = 0, uint16_t printer = 0) {
        cpu().AH() = function;
        cpu().AL() = character;
        cpu().DX = printer;
        const BiosService& service = machine.Services[PRINTER_TRAP];
        service.Run(service.Context, cpu());
        return cpu().AH();
    }

    void Print(std::string_view text) {
        for (char c : text)
            EXPECT_EQ(Int17(0x00, uint8_t(c)), PRINTER_NOT_BUSY | PRINTER_SELECTED);
    }

    void At(uint32_t ms) {
        machine.Run.LastTickTime.store(ms);
        machine.Components.UpdateSerialPorts(machine, ms);
    }

    std::vector<fs::path> Jobs() const {
        std::vector<fs::path> files;
        if (fs::exists(folder_))
            for (const auto& entry : fs::directory_iterator(folder_))
                files.push_back(entry.path());
        // In the order they were written: "-2" and on follow the first of a second.
        std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
            return std::pair(a.native().size(), a) < std::pair(b.native().size(), b);
        });
        return files;
    }

    static std::string Read(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    Printer printer_{machine};
    fs::path folder_;
};

TEST_F(PrinterTest, WithoutTheSettingThereIsNoPrinter) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    EXPECT_EQ(ReadBiosByte(memory, BDA_EQUIPMENT_HIGH) & 0xC0, 0);
    EXPECT_EQ(ReadBiosWord(memory, BDA_PRINTER_BASES), 0);
    EXPECT_EQ(machine.Services[PRINTER_TRAP].Run, nullptr); // the ROM's "time-out" answer stays
    EXPECT_EQ(machine.Ports.PortRead(0x379), 0xFF);
}

TEST_F(PrinterTest, WithTheSettingLpt1IsInTheBiosDataAndAnswers) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    EXPECT_EQ(ReadBiosByte(memory, BDA_EQUIPMENT_HIGH) & 0xC0, 0x40); // one printer
    EXPECT_EQ(ReadBiosWord(memory, BDA_PRINTER_BASES), 0x378);
    EXPECT_EQ(Int17(0x02), 0x90);       // status: not busy, selected
    EXPECT_EQ(Int17(0x01), 0x90);       // initialise
    EXPECT_EQ(Int17(0x02, 0, 1), 0x09); // LPT2: time-out and I/O error
    EXPECT_EQ(machine.Ports.PortRead(0x379), 0xDF);
    machine.Ports.PortWrite(0x378, 'Z');
    EXPECT_EQ(machine.Ports.PortRead(0x378), 'Z');
    // The byte is taken on the rising edge of the strobe only.
    machine.Ports.PortWrite(0x37A, 0x0C);
    machine.Ports.PortWrite(0x37A, 0x0D);
    machine.Ports.PortWrite(0x37A, 0x0D);
    machine.Ports.PortWrite(0x37A, 0x0C);
    EXPECT_EQ(machine.Ports.PortRead(0x37A), 0xEC);
    At(5000);
    const std::vector<fs::path> jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(Read(jobs[0]), "Z");
}

TEST_F(PrinterTest, JobsEndAfterAQuietSecondALastFormFeedOrTheStop) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    At(1000);
    Print("one\r\n");
    At(1999);
    EXPECT_TRUE(Jobs().empty());
    At(2000); // a second without a byte
    ASSERT_EQ(Jobs().size(), 1u);

    Print("page 1\f");
    At(2050); // the next page may follow
    Print("page 2\f");
    At(2150);
    ASSERT_EQ(Jobs().size(), 2u);
    EXPECT_EQ(Read(Jobs()[1]), "page 1\fpage 2\f");

    Print("cut short");
    ASSERT_TRUE(machine.Components.CloseHostPorts(machine)); // restart or shut down
    const std::vector<fs::path> jobs = Jobs();
    ASSERT_EQ(jobs.size(), 3u);
    // One file per job, named by its time, none replacing another.
    EXPECT_EQ(jobs[0].filename(), "print-20261224-183005.txt");
    EXPECT_EQ(jobs[1].filename(), "print-20261224-183005-2.txt");
    EXPECT_EQ(Read(jobs[2]), "cut short");
}

TEST_F(PrinterTest, PlainTextIsStoredAsUtf8AndPrinterCommandsAsTheyCame) {
    const std::vector<uint8_t> text = {'G', 'r', 0x81, 0xE1, 'e', 0xB3, '\t', '\r', '\n', 0x1A};
    EXPECT_EQ(PrintJobContents(text), "Gr\u00fc\u00dfe\u2502\t\r\n");
    const std::vector<uint8_t> commands = {0x1B, '@', 'A', 0x81, 0x0C};
    EXPECT_FALSE(IsPlainText(commands));
    EXPECT_EQ(PrintJobContents(commands), std::string("\x1B@A\x81\x0C"));
    std::string error;
    const std::string path = SavePrintJob(folder_.string(), commands, clock.LocalTime(), error);
    EXPECT_EQ(fs::path(path).extension(), ".prn") << error;
}

TEST_F(PrinterTest, AFolderThatCannotTakeTheJobHandsItOnAndSaysSo) {
    // A folder below a file can never be made, whoever runs the test.
    fs::create_directories(folder_);
    std::ofstream(folder_ / "file") << "x";
    const fs::path blocked = folder_ / "file" / "jobs";
    WriteSetting(settings, settings::PRINTER_FOLDER, blocked.string());
    const fs::path data = folder_ / "data";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(Start(true));
    Print("kept\r\n");
    At(60000);
    unsetenv("XDG_DATA_HOME");
    const fs::path standard = data / "VemloCE" / "Vemlo-PC" / "Printer";
    ASSERT_TRUE(fs::exists(standard));
    const auto saved = fs::directory_iterator(standard)->path();
    EXPECT_EQ(Read(saved), "kept\r\n");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find(blocked.string()), std::string::npos) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find(saved.string()), std::string::npos) << ui.messages[0];
}

} // namespace
} // namespace vemlo::test
