// Machine states on the whole assembled PC: a state that another process
// saved at the FreeDOS prompt loads here section for section, the serial
// FIFOs survive, and every kind of bad file is refused with its own reason,
// naming the file, with the running machine left as it was.
#include "machine/MachineState.h"
#include "host/MemorySettingsBackend.h"
#include "machine/GuestClock.h"
#include "machine/MachineLifecycle.h"
#include "machine/StateFile.h"
#include "pc/AssembledMachine.h"
#include "vemlo-run/HeadlessUi.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/wait.h>

namespace vemlo::test {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty result, not an error, so a wrong path shows up only
// in the checks that follow.
Bytes ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
    // Truncating matters because one path is written again and again with images of different
    // lengths; a longer earlier image would otherwise leave its tail behind. The stream closes on
    // return, so the bytes are in the file before a load opens it.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The sections of a state file by tag, and where each one starts.
struct Layout {
    size_t HeaderSize = 0;
    std::vector<std::pair<std::string, Bytes>> Sections; // in file order, without END
    // Holds one entry more than Sections: entry i is where section i starts, and the last entry is
    // where the END section starts.
    std::vector<size_t> Boundaries;                      // after the header and each section
};

Layout Parse(const Bytes& image) {
    Layout layout;
    // The header is the magic, two version numbers of two bytes each, one byte with the length of
    // the program's name, the name and a four-byte CRC. After the magic, a name of 10 bytes thus
    // takes 5 + 10 + 4 = 19 more.
    layout.HeaderSize = STATE_MAGIC.size() + 5 + image[STATE_MAGIC.size() + 4] + 4;
    size_t at = layout.HeaderSize;
    layout.Boundaries.push_back(at);
    std::string error;
    // The walk reports each section in file order, which lets the lambda add up the offsets
    // itself. A failure is only noted, since ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(WalkStateImage(
        image,
        [&](const SectionTag& tag, std::span<const uint8_t> body, uint16_t, std::string&) {
            layout.Sections.push_back(
                {std::string(tag.begin(), tag.end()), {body.begin(), body.end()}});
            // Each section has a head of 12 bytes: four of tag, four of length and four of CRC. A
            // body of 100 bytes moves the offset on by 112.
            at += 12 + body.size();
            layout.Boundaries.push_back(at);
            return true;
        },
        error))
        << error;
    return layout;
}

// Low byte first, whatever the host's byte order: 0x12345678 is written as 78 56 34 12.
void PutWord(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// A file image with these sections, each with its right length and CRC.
Bytes Encode(const Bytes& header, const std::vector<std::pair<std::string, Bytes>>& sections) {
    Bytes image = header;
    auto append = [&](const std::string& tag, const Bytes& body) {
        image.insert(image.end(), tag.begin(), tag.end());
        PutWord(image, uint32_t(body.size()));
        // The CRC covers the body alone, not the tag or the length before it.
        PutWord(image, uint32_t(crc32(0, body.data(), uInt(body.size()))));
        image.insert(image.end(), body.begin(), body.end());
    };
    for (const auto& [tag, body] : sections)
        append(tag, body);
    // Tags are four bytes, padded with blanks, so END needs its trailing blank. Its body is empty,
    // which makes both its length and its CRC 0. Callers must not put END in their list, or it
    // would be written twice.
    append("END ", {});
    return image;
}

// The header with another version; its CRC follows it.
Bytes HeaderWithVersion(const Bytes& image, size_t headerSize, uint16_t major, uint16_t minor) {
    // Everything but the old CRC in the last four bytes is kept, the program's name included. The
    // new CRC is computed after the version is changed, so that a loader gets past the damage
    // check and judges the version itself.
    Bytes header(image.begin(), image.begin() + ptrdiff_t(headerSize - 4));
    header[8] = uint8_t(major);
    header[9] = uint8_t(major >> 8);
    header[10] = uint8_t(minor);
    header[11] = uint8_t(minor >> 8);
    PutWord(header, uint32_t(crc32(0, header.data(), uInt(header.size()))));
    return header;
}

// Sections whose bytes hold no host time (the timer, clock and serial
// sections keep ages, which move on between two saves).
bool TimeFree(const std::string& tag) {
    // The tags keep their padding here: "CLK" without its blank would match nothing, and the clock
    // section would be compared after all.
    return tag != "TIMR" && tag != "CLK " && tag != "COM ";
}

// The whole PC started with the floppy in A: and its hardware initialised,
// with no emulation thread: saves and loads run on the test's thread.
struct StartedPc {
    explicit StartedPc(const std::string& floppy, const std::string& hostC = "") {
        // The settings live in memory, so a test neither reads nor changes a settings file of the
        // user.
        auto backend = std::make_unique<MemorySettingsBackend>();
        backend->WriteString("Disks", "DriveA", floppy);
        backend->WriteString("Disks", "DriveB", "");
        if (!hostC.empty()) backend->WriteString("HostDrives", "C", hostC);
        pc = std::make_unique<AssembledMachine>(std::move(backend), ui);
        pc->Install("", 640, 400, 8, nullptr);
        // These are EXPECT and not ASSERT because an ASSERT returns from its function, which a
        // constructor does not allow. A machine that fails to start is therefore still handed to
        // the test.
        EXPECT_TRUE(StartMachine(pc->GetMachine()));
        EXPECT_TRUE(InitHardware(pc->GetMachine()));
    }
    Machine& M() { return pc->GetMachine(); }

    // Every section of a save made now.
    std::map<std::string, Bytes> Snapshot(const fs::path& path) {
        std::string error;
        EXPECT_TRUE(SaveMachineState(M(), path.string(), error)) << error;
        std::map<std::string, Bytes> sections;
        // The loop refers to a member of the temporary Layout, which keeps the whole Layout alive
        // until the loop ends. A tag that came twice would leave one entry, which a comparison of
        // the section counts brings to light.
        for (auto& [tag, body] : Parse(ReadAll(path)).Sections)
            sections[tag] = body;
        return sections;
    }

    // Declared before pc, so it is built before the machine that is given it and destroyed after
    // it. Swapping the two members would reverse that.
    HeadlessUi ui;
    std::unique_ptr<AssembledMachine> pc;
};

class MachineStateTest : public ::testing::Test {
  protected:
    // Runs once for all tests of the fixture, since booting a guest takes long. The tests share
    // the floppy image and the saved state, so one that changes either must put it back.
    static void SetUpTestSuite() {
        // The process id keeps two runs at the same time out of each other's files.
        dir_ = fs::temp_directory_path() / ("vemlo-state-test-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        floppy_ = (dir_ / "a.img").string();
        fs::copy_file(fs::path(VEMLO_SHARED_DIR) / "guest-images/freedos-boot-1.4MB.img", floppy_);
        // The copy takes over the permissions of its source, which may be read-only, but a test
        // below writes to the image.
        fs::permissions(floppy_, fs::perms::owner_write, fs::perm_options::add);
        saved_ = (dir_ / "prompt.state").string();
        // Another process boots FreeDOS, lists the directory and saves.
        const std::string command = std::string(VEMLO_RUN) + " --drive-a " + floppy_ +
                                    " --drive-b '' --seconds 60 --exit-after-type --type "
                                    "'{wait-text:A:\\>}dir{Enter}{wait-text:bytes free}{save:" +
                                    saved_ + "}' >/dev/null 2>&1";
        // The script waits for the prompt before it types, and for "bytes free", which ends a DOS
        // listing, before it saves. The whole listing is then on the saved screen, where the tests
        // look for README.
        const int status = std::system(command.c_str());
        // std::system gives a wait status, not the exit code, so it must be taken apart: first
        // whether the process ended by itself, then with what code.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    static fs::path dir_;
    static std::string floppy_;
    static std::string saved_;
};

fs::path MachineStateTest::dir_;
std::string MachineStateTest::floppy_;
std::string MachineStateTest::saved_;

TEST_F(MachineStateTest, AStateFromAnotherProcessLoadsSectionForSection) {
    // The same image must be in drive A: as when the state was saved, or the load would be
    // refused.
    StartedPc pc(floppy_);
    std::string error;
    ASSERT_TRUE(LoadMachineState(pc.M(), saved_, error)) << error;
    std::map<std::string, Bytes> again = pc.Snapshot(dir_ / "again.state");
    Layout saved = Parse(ReadAll(saved_));
    // The counts are compared first because again[tag] below adds an empty body for a tag that is
    // not there.
    ASSERT_EQ(saved.Sections.size(), again.size());
    for (const auto& [tag, body] : saved.Sections) {
        if (TimeFree(tag)) {
            EXPECT_EQ(body, again[tag]) << "section " << tag;
        }
    }
    // No guest code has run in this process, so the listing can only have come from the loaded
    // state.
    EXPECT_TRUE(pc.pc->ScreenContainsText("README   TXT"));
    EXPECT_EQ(pc.M().Memory.BaseMemoryKb(), 736u);
}

TEST_F(MachineStateTest, SerialFifosSurvive) {
    const fs::path path = dir_ / "serial.state";
    {
        StartedPc pc(floppy_);
        SerialPort& port = pc.pc->Serial().Port(1);
        port.fifoEnabled = true;
        const std::string received = "RECEIVED";
        // The data starts at index 3 and not at 0, so a save that kept only the count, or that
        // moved the bytes to the front without the indexes, would be noticed. Eight bytes from 3
        // put the write index at 11.
        std::copy(received.begin(), received.end(), port.receiveBuffer.begin() + 3);
        port.rxRead = 3;
        port.rxCount = int(received.size());
        port.rxWrite = port.rxRead + port.rxCount;
        // Wrapped round the end of the transmit FIFO.
        port.transmitFifo[62] = 'O';
        port.transmitFifo[63] = 'U';
        port.transmitFifo[0] = 'T';
        // Three bytes from slot 62 take slots 62, 63 and 0, so the next free slot is (62 + 3) % 64
        // = 1. The indexes and the count must agree in this way.
        port.txRead = 62;
        port.txWrite = 1;
        port.txCount = 3;
        std::string error;
        ASSERT_TRUE(SaveMachineState(pc.M(), path.string(), error)) << error;
    }
    // A second machine, built after the first is gone, so nothing but the file can carry the FIFOs
    // over.
    StartedPc pc(floppy_);
    std::string error;
    ASSERT_TRUE(LoadMachineState(pc.M(), path.string(), error)) << error;
    SerialPort& port = pc.pc->Serial().Port(1);
    EXPECT_TRUE(port.fifoEnabled);
    std::string received;
    // The loop ends only because taking a byte lowers rxCount. Receiving is checked through the
    // port's own function, sending by looking at the slots without consuming them.
    while (port.rxCount > 0)
        received += char(TakeReceivedByte(port));
    EXPECT_EQ(received, "RECEIVED");
    ASSERT_EQ(port.txCount, 3);
    std::string sending;
    for (int i = 0; i < port.txCount; ++i)
        sending += char(port.transmitFifo[size_t((port.txRead + i) % TRANSMIT_FIFO_SIZE)]);
    EXPECT_EQ(sending, "OUT");
    // The other port was never filled; a count here would mean the ports were mixed up.
    EXPECT_EQ(pc.pc->Serial().Port(0).rxCount, 0);
}

// The date and time the guest gave itself travel with the state, as a
// distance from the host's clock, so they go on from where they were.
TEST_F(MachineStateTest, TheGuestsOwnClockSurvives) {
    const fs::path path = dir_ / "clock.state";
    // Friday, 31 December 1999, ten seconds before midnight; the 5 is the weekday, counted from
    // Sunday as 0. If starting the second machine takes longer than that, the clock passes into
    // 2000 on the way.
    const CalendarTime set{1999, 12, 31, 5, 23, 59, 50, 0};
    {
        StartedPc pc(floppy_);
        pc.M().Time.SetLocalTime(set);
        std::string error;
        ASSERT_TRUE(SaveMachineState(pc.M(), path.string(), error)) << error;
    }
    StartedPc pc(floppy_);
    std::string error;
    ASSERT_TRUE(LoadMachineState(pc.M(), path.string(), error)) << error;
    // Both times are turned into milliseconds before they are subtracted, so the distance is right
    // across the change of the year as well.
    const int64_t ahead = CalendarMs(pc.M().Time.LocalTime()) - CalendarMs(set);
    EXPECT_GE(ahead, 0);
    // Half a minute is the allowance for saving, building the second machine and loading. A clock
    // taken from the host instead would be years ahead.
    EXPECT_LT(ahead, 30000);
}

// A newer minor version's additions, a section it added and fields at the
// end of a known one, are skipped.
TEST_F(MachineStateTest, ANewerMinorVersionLoads) {
    const Bytes image = ReadAll(saved_);
    Layout layout = Parse(image);
    layout.Sections.push_back({"ZZZZ", {1, 2, 3}});
    // The extra byte goes to the end of the CPU section. With the version unchanged, both this and
    // the unknown section are refused, as BadImages shows; here only the higher minor number makes
    // them acceptable.
    layout.Sections[0].second.push_back(0x55);
    const fs::path path = dir_ / "newer.state";
    WriteAll(path, Encode(HeaderWithVersion(image, layout.HeaderSize, STATE_FORMAT_MAJOR,
                                            STATE_FORMAT_MINOR + 1),
                          layout.Sections));
    StartedPc pc(floppy_);
    std::string error;
    EXPECT_TRUE(LoadMachineState(pc.M(), path.string(), error)) << error;
    EXPECT_TRUE(pc.pc->ScreenContainsText("README   TXT"));
}

struct BadCase {
    std::string Name;
    Bytes Image;
    std::string Reason; // what the error says besides the file's name
};

// Each case is the good image with one thing wrong, so the reason given can come only from that
// change. The reasons are parts of the message, not the whole of it.
std::vector<BadCase> BadImages(const Bytes& image) {
    const Layout layout = Parse(image);
    std::vector<BadCase> cases;
    cases.push_back({"empty", {}, "the file is empty"});
    cases.push_back(
        {"inside the header", Bytes(image.begin(), image.begin() + 10), "ends inside its header"});
    // The cuts include the one right after the header and the one after the last section, where
    // only END is lacking. A file cut cleanly between two sections must not pass for a complete
    // one.
    for (size_t boundary : layout.Boundaries)
        cases.push_back({"truncated at " + std::to_string(boundary),
                         Bytes(image.begin(), image.begin() + ptrdiff_t(boundary)),
                         "ends before its end section"});
    // Section 1 is memory. Six bytes into it is the middle of its 12-byte head; the next case
    // keeps 100 bytes, the head and 88 bytes of body, which is less than the length claims.
    cases.push_back({"inside a section head",
                     Bytes(image.begin(), image.begin() + ptrdiff_t(layout.Boundaries[1] + 6)),
                     "ends inside a section header"});
    cases.push_back({"truncated in memory",
                     Bytes(image.begin(), image.begin() + ptrdiff_t(layout.Boundaries[1] + 100)),
                     "section MEM claims"});
    for (size_t i = 0; i < layout.Sections.size(); ++i) {
        const auto& [tag, body] = layout.Sections[i];
        // An empty body has no byte to flip: the offset computed below would fall into the next
        // section.
        if (body.empty()) continue;
        Bytes flipped = image;
        // One bit in the middle of the body is changed and the CRC left as it was. For a body of
        // 100 bytes that is 12 + 50 = 62 bytes after the section's start.
        flipped[layout.Boundaries[i] + 12 + body.size() / 2] ^= 0x10;
        cases.push_back({"flipped in " + tag, flipped,
                         "section " + TagText({tag[0], tag[1], tag[2], tag[3]}) +
                             " is damaged (CRC mismatch)"});
    }
    Bytes header = image;
    header[STATE_MAGIC.size() + 6] ^= 1; // in the program's name
    cases.push_back({"flipped in the header", header, "its header is damaged"});
    Bytes magic = image;
    magic[1] = 'X';
    cases.push_back({"wrong magic", magic, "it is not a Vemlo-PC state file"});
    // The header's CRC is right for the new version, so the refusal is about the version and not
    // about damage. The sections that follow are the unchanged ones.
    Bytes future = HeaderWithVersion(image, layout.HeaderSize, 2, 3);
    future.insert(future.end(), image.begin() + ptrdiff_t(layout.HeaderSize), image.end());
    cases.push_back({"future major", future,
                     "it has format version 2.3 (written by Vemlo-PC 2.50); this program reads "
                     "format version 1.0"});
    // The length is the four bytes after the tag; set to FF they claim 4294967295 bytes, far more
    // than the file holds.
    Bytes huge = image;
    for (int i = 0; i < 4; ++i)
        huge[layout.HeaderSize + 4 + size_t(i)] = 0xFF;
    cases.push_back({"4 GB section", huge, "section CPU claims 4294967295 bytes"});
    const Bytes header0(image.begin(), image.begin() + ptrdiff_t(layout.HeaderSize));
    // The changed sections are encoded again with correct lengths and CRCs. The loader therefore
    // gets past its checks for damage, and the checks of the contents have to find the fault.
    auto edited = [&](const std::string& name, auto edit, const std::string& reason) {
        auto sections = layout.Sections;
        edit(sections);
        cases.push_back({name, Encode(header0, sections), reason});
    };
    edited(
        "unknown section",
        [](auto& s) {
            s.push_back({"ZZZZ", {1}});
        },
        "it has a section ZZZZ that this format version does not have");
    edited(
        "missing section",
        [](auto& s) { std::erase_if(s, [](const auto& entry) { return entry.first == "RUN "; }); },
        "it has no RUN section");
    edited(
        "section twice", [](auto& s) { s.push_back(s[0]); }, "section CPU appears twice");
    edited(
        "longer section", [](auto& s) { s[0].second.push_back(0); },
        "section CPU is longer than its fields");
    // Gives a reference, so an edit changes the section in the list. A tag that is not found
    // throws, as an edit that changed nothing would leave a good image among the bad ones.
    auto section = [](auto& s, const std::string& tag) -> Bytes& {
        for (auto& [t, body] : s) {
            if (t == tag) return body;
        }
        throw std::runtime_error("no section " + tag);
    };
    // Values a host record is indexed with, out of their range.
    edited(
        "key queue index", [&](auto& s) { section(s, "KBD ")[10] = 7; },
        "section KBD: a value is out of its range");
    edited(
        "serial receive index", [&](auto& s) { section(s, "COM ")[128 + 64] = 200; },
        "section COM: a value is out of its range");
    edited(
        "memory size", [&](auto& s) { section(s, "MEM ")[0] = 0xFF; },
        "section MEM: a value is out of its range");
    // Only the last byte of the compressed data changes, and the section's CRC is made to fit it,
    // so the damage can show only when the data is unpacked.
    edited(
        "memory stream", [&](auto& s) { section(s, "MEM ").back() ^= 0xFF; },
        "section MEM: its compressed data is damaged or of the wrong size");
    edited(
        "a flag", [&](auto& s) { section(s, "CPU ").back() = 2; },
        "section CPU: a flag byte is neither 0 nor 1");
    return cases;
}

TEST_F(MachineStateTest, BadFilesAreRefusedAndChangeNothing) {
    StartedPc pc(floppy_);
    std::string error;
    // The machine first gets a real guest state, so a refused load that reset or partly overwrote
    // it would show in the comparison.
    ASSERT_TRUE(LoadMachineState(pc.M(), saved_, error)) << error;
    std::map<std::string, Bytes> before = pc.Snapshot(dir_ / "before.state");

    const fs::path bad = dir_ / "bad.state";
    // Tries the file now at bad and checks four things: the load fails, the message names the
    // file, it holds the reason, and the machine is as before. It refers to the variable before,
    // so a snapshot assigned to that later is the one used.
    auto refused = [&](const std::string& name, const std::string& reason) {
        std::string why;
        EXPECT_FALSE(LoadMachineState(pc.M(), bad.string(), why)) << name;
        EXPECT_NE(why.find(bad.string()), std::string::npos) << name << ": " << why;
        EXPECT_NE(why.find(reason), std::string::npos) << name << ": " << why;
        const std::map<std::string, Bytes> after = pc.Snapshot(dir_ / "after.state");
        for (const auto& [tag, body] : before) {
            if (TimeFree(tag)) {
                EXPECT_EQ(body, after.at(tag)) << name << ": section " << tag;
            }
        }
    };
    // All cases run against one machine, so each also shows that the machine still works after the
    // refusals before it.
    for (const BadCase& c : BadImages(ReadAll(saved_))) {
        WriteAll(bad, c.Image);
        refused(c.Name, c.Reason);
    }
    // Larger than any state: refused before anything is read.
    fs::remove(bad);
    { std::ofstream file(bad); }
    // Extending the empty file sets its size without writing the data, one byte over the limit.
    fs::resize_file(bad, MAX_STATE_FILE_SIZE + 1);
    refused("huge file", "more than any state");
    fs::remove(bad);
    // An empty reason is found in every message, so this case checks only that the file is named.
    refused("missing file", "");

    // The floppy changed since the save: the runner's machine (no Confirm) refuses.
    fs::copy_file(saved_, bad, fs::copy_options::overwrite_existing);
    Bytes disk = ReadAll(floppy_);
    // The same XOR at the end of the test turns the byte back, as the other tests load the saved
    // state with this image.
    disk[0x4000] ^= 0xFF;
    WriteAll(floppy_, disk);
    before = pc.Snapshot(dir_ / "before.state"); // the image's CRC is another now
    refused("changed image",
            "the image " + floppy_ + " of drive A: differs from the one the state was saved with");
    // Asked, the user may go on.
    pc.M().States.Confirm = [](const std::string& question) {
        // Agrees only to the expected question, so a successful load also proves that the question
        // was put.
        return question.find("Load it anyway?") != std::string::npos;
    };
    EXPECT_TRUE(LoadMachineState(pc.M(), bad.string(), error)) << error;
    disk[0x4000] ^= 0xFF;
    WriteAll(floppy_, disk);
}

TEST_F(MachineStateTest, AMissingImageOrSharedFolderIsRefused) {
    const fs::path share = dir_ / "share";
    fs::create_directories(share / "sub");
    const fs::path path = dir_ / "shared.state";
    {
        StartedPc pc(floppy_, share.string());
        // Drives count from A: as 0, so 3 is D:. It is attached to a folder inside the shared
        // drive C:, and the state has to name that folder.
        ASSERT_EQ(pc.pc->GetRedirector().AttachHostDirectory(3, "C:\\sub", std::nullopt),
                  FileError::NONE);
        std::string error;
        ASSERT_TRUE(SaveMachineState(pc.M(), path.string(), error)) << error;
    }
    {
        // The shared folder is in place and only the floppy is missing, so the refusal can be
        // about nothing but drive A:.
        StartedPc pc("", share.string());
        std::string error;
        EXPECT_FALSE(LoadMachineState(pc.M(), path.string(), error));
        EXPECT_NE(error.find("drive A: has no image; the state was saved with " + floppy_),
                  std::string::npos)
            << error;
    }
    // Now the floppy is there and the folder is gone, the opposite of the case above.
    fs::remove(share / "sub");
    StartedPc pc(floppy_, share.string());
    std::string error;
    EXPECT_FALSE(LoadMachineState(pc.M(), path.string(), error));
    EXPECT_NE(error.find("the shared folder C:\\sub of drive D: is not there"), std::string::npos)
        << error;
    // The refused load must not leave D: attached to a folder that does not exist.
    EXPECT_FALSE(pc.pc->GetRedirector().Drives()[3].Attached());
}

} // namespace
} // namespace vemlo::test
