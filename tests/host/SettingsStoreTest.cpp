// The settings store: defaults of an empty store, the limits readers apply,
// type mismatches, and the optional lock.
#include "host/MemorySettingsBackend.h"
#include "host/SettingsTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace vemlo::test {
namespace {

// Gives each test its own store over an in-memory backend, so nothing written in one test is seen
// by the next. The store is handed ownership; backend is only a borrowed pointer for looking
// inside. It must stay declared before store: members initialise in order of declaration, and a
// later backend would set itself to nullptr after the lambda had filled it in.
struct StoreFixture : ::testing::Test {
    MemorySettingsBackend* backend = nullptr;
    SettingsStore store{[this] {
        auto owned = std::make_unique<MemorySettingsBackend>();
        backend = owned.get();
        return owned;
    }()};
};

TEST_F(StoreFixture, EmptyStoreGivesTheMachineDefaults) {
    EXPECT_EQ(ReadSetting(store, settings::BASE_MEMORY_SIZE), 736);
    EXPECT_EQ(ReadSetting(store, settings::UMB_MEMORY_SIZE), 192);
    EXPECT_EQ(ReadSetting(store, settings::DRIVE_A), "\\DriveA.dsk");
    EXPECT_EQ(ReadSetting(store, settings::DRIVE_B), "\\DriveB.dsk");
    EXPECT_EQ(ReadSetting(store, settings::DRIVE_C), "");
    EXPECT_EQ(ReadSetting(store, settings::DRIVE_D), "");
    EXPECT_EQ(ReadSetting(store, settings::COM_PORT[0]), 0);
    EXPECT_EQ(ReadSetting(store, settings::COM_PORT[1]), 0);
    EXPECT_EQ(ReadSetting(store, settings::BOOT_ORDER), 0);
    EXPECT_EQ(ReadSetting(store, settings::CURRENT_DIR), "\\");
    EXPECT_EQ(ReadSetting(store, settings::DISPLAY_REFRESH_TICKS), 100);
    EXPECT_EQ(ReadSetting(store, settings::SURFACE_DEPTH), 8);
    EXPECT_EQ(ReadSetting(store, settings::HOST_FLOPPY_A), "/dev/fd0");
    EXPECT_EQ(ReadSetting(store, settings::HOST_FLOPPY_B), "/dev/fd1");
    EXPECT_EQ(ReadSetting(store, settings::HOST_COM_DEVICE[9]), "/dev/ttyS9");
    // Reading never writes.
    EXPECT_EQ(backend->Size(), 0u);
}

struct LimitCase {
    const IntSetting* setting;
    int32_t stored;
    int32_t reads;
};

// What an out-of-range value reads as depends on the setting. BASE_MEMORY_SIZE accepts 64 to 736
// and turns a value on either side into 736, so 63 reads as 736, not 64. DISPLAY_REFRESH_TICKS is
// cut to its maximum: 800 reads as 500, not as the default 100. A SURFACE_DEPTH of 3 or 16 goes
// back to 8.
TEST_F(StoreFixture, ReadLimitsApply) {
    const LimitCase cases[] = {
        {&settings::BASE_MEMORY_SIZE, 1000, 736},
        {&settings::BASE_MEMORY_SIZE, 32, 736},
        {&settings::BASE_MEMORY_SIZE, 737, 736},
        {&settings::BASE_MEMORY_SIZE, 64, 64},
        {&settings::BASE_MEMORY_SIZE, 63, 736},
        {&settings::BASE_MEMORY_SIZE, 640, 640},
        {&settings::UMB_MEMORY_SIZE, 500, 192},
        {&settings::UMB_MEMORY_SIZE, 193, 192},
        {&settings::UMB_MEMORY_SIZE, 64, 64},
        {&settings::UMB_MEMORY_SIZE, 0, 0},
        {&settings::DISPLAY_REFRESH_TICKS, 800, 500},
        {&settings::DISPLAY_REFRESH_TICKS, 500, 500},
        {&settings::DISPLAY_REFRESH_TICKS, 499, 499},
        {&settings::HARDWARE_REFRESH_TICKS, 100000, 100000},
        {&settings::SPEED_LIMIT, -330, 0},
        {&settings::SPEED_LIMIT, 330, 330},
        {&settings::SURFACE_DEPTH, 2, 2},
        {&settings::SURFACE_DEPTH, 4, 4},
        {&settings::SURFACE_DEPTH, 3, 8},
        {&settings::SURFACE_DEPTH, 16, 8},
    };
    for (const auto& c : cases) {
        // The write has to succeed even for a value out of range, since the limits belong to
        // reading. Cases for one setting overwrite the same entry.
        ASSERT_TRUE(WriteSetting(store, *c.setting, c.stored));
        EXPECT_EQ(ReadSetting(store, *c.setting), c.reads)
            << c.setting->section << "/" << c.setting->entry << " stored " << c.stored;
    }
}

// Writes by section and entry name to put the wrong type under a setting. The text 640 would be a
// valid size if converted, so reading 736 shows that it is not.
TEST_F(StoreFixture, ValueOfTheOtherTypeReadsAsDefault) {
    ASSERT_TRUE(store.WriteString("Hardware", "BaseMemorySize", "640"));
    EXPECT_EQ(ReadSetting(store, settings::BASE_MEMORY_SIZE), 736);
    ASSERT_TRUE(store.WriteInt("Disks", "DriveA", 5));
    EXPECT_EQ(ReadSetting(store, settings::DRIVE_A), "\\DriveA.dsk");
}

TEST_F(StoreFixture, WrittenValuesReadBack) {
    ASSERT_TRUE(WriteSetting(store, settings::DRIVE_C, "C:\\images\\hard.img"));
    ASSERT_TRUE(WriteSetting(store, settings::ZOOM[7], -3));
    EXPECT_EQ(ReadSetting(store, settings::DRIVE_C), "C:\\images\\hard.img");
    EXPECT_EQ(ReadSetting(store, settings::ZOOM[7]), -3);
    EXPECT_EQ(ReadSetting(store, settings::ZOOM[6]), 0);
}

TEST_F(StoreFixture, StoreWithoutBackendReadsDefaultsAndRefusesWrites) {
    SettingsStore empty(nullptr);
    EXPECT_EQ(ReadSetting(empty, settings::CHECK_BOOT_SECTOR), 1);
    EXPECT_FALSE(WriteSetting(empty, settings::CHECK_BOOT_SECTOR, 0));
}

// The depth picks the section, the index becomes the entry and the third argument is the default.
// Index 16 is refused even at depth 8, so that depth does not get 256 rows.
TEST(SettingsTable, PalletteRowsExistOnlyForRealDepthsAndIndexes) {
    auto row = settings::PalletteSetting(4, 15, 0x123456);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->section, "Pallette_4");
    EXPECT_EQ(row->entry, "15");
    EXPECT_EQ(row->defaultValue, 0x123456);
    EXPECT_FALSE(settings::PalletteSetting(3, 0, 0));
    EXPECT_FALSE(settings::PalletteSetting(8, 16, 0));
    EXPECT_FALSE(settings::PalletteSetting(2, -1, 0));
}

TEST(SettingsTable, CorrectPalletteBugDefaultFollowsHostVersion) {
    EXPECT_EQ(settings::CorrectPalletteBugSetting(1).defaultValue, 1);
    EXPECT_EQ(settings::CorrectPalletteBugSetting(2).defaultValue, 0);
}

// Restores an environment variable when the test ends.
class ScopedEnv {
  public:
    // A null value unsets the variable for the scope. The old value is copied, because the pointer
    // from getenv may not survive the setenv below.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        // An empty old_ means the variable was not set at all; one that held an empty string gets
        // that back.
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(StoreFixture, HostDrivesDefaultToThePerUserDataDirectory) {
    ScopedEnv xdg("XDG_DATA_HOME", "/xdg/data");
    EXPECT_EQ(settings::PerUserDataDirectory(), "/xdg/data/VemloCE/Vemlo-PC");
    EXPECT_EQ(settings::HostDriveDirectory(store, 'c'), "/xdg/data/VemloCE/Vemlo-PC");
    // Index 3 is drive D, counting A as 0.
    ASSERT_TRUE(WriteSetting(store, settings::HOST_DRIVES[3], "/srv/dos"));
    EXPECT_EQ(settings::HostDriveDirectory(store, 'D'), "/srv/dos");
    EXPECT_FALSE(settings::HostDriveDirectory(store, '1'));
    {
        // A relative XDG_DATA_HOME is passed over in favour of .local/share under HOME. Both
        // guards end with this block, which brings /xdg/data back.
        ScopedEnv relative("XDG_DATA_HOME", "relative/dir");
        ScopedEnv home("HOME", "/home/user");
        EXPECT_EQ(settings::PerUserDataDirectory(), "/home/user/.local/share/VemloCE/Vemlo-PC");
    }
}

TEST_F(StoreFixture, HandheldRootComesFromTheEnvironmentFirst) {
    // Keeps a value from the outer environment out of the test. The guards unwind in reverse: set
    // goes back to unset first, then this one restores the original.
    ScopedEnv unset("VEMLO_HANDHELD", nullptr);
    EXPECT_EQ(settings::HandheldDeviceRoot(store), "");
    ASSERT_TRUE(WriteSetting(store, settings::HANDHELD_DEVICE_ROOT, "/srv/handheld"));
    EXPECT_EQ(settings::HandheldDeviceRoot(store), "/srv/handheld");
    ScopedEnv set("VEMLO_HANDHELD", "/tmp/other");
    EXPECT_EQ(settings::HandheldDeviceRoot(store), "/tmp/other");
}

TEST_F(StoreFixture, AccessesStaySerialisedWhileTheLockComesAndGoes) {
    // Two threads write and read one entry while machine startup and
    // shutdown create and delete the lock; unserialised, the backend's map
    // would be corrupted and a reader would see a value never written.
    std::atomic<bool> failed{false};
    auto hammer = [&](int32_t base) {
        for (int32_t i = 0; i < 5000; ++i) {
            if (!store.WriteInt("Zoom", "00", base + i)) failed = true;
            // Both threads write only values of 0 or more, so the default -1 can only mean a
            // missing or damaged entry.
            if (store.ReadInt("Zoom", "00", -1) < 0) failed = true;
            if (!store.WriteString("Disks", "CurrentDir", std::to_string(base + i))) failed = true;
        }
    };
    std::thread a(hammer, 0), b(hammer, 100000);
    for (int i = 0; i < 1000; ++i) {
        store.CreateLock();
        store.DeleteLock();
    }
    a.join();
    b.join();
    EXPECT_FALSE(failed);
    // Each thread counts upwards, so its last value is base + 4999; whichever wrote last leaves
    // 4999 or 104999.
    int32_t last = store.ReadInt("Zoom", "00", -1);
    EXPECT_TRUE(last == 4999 || last == 104999) << last;
}

} // namespace
} // namespace vemlo::test
