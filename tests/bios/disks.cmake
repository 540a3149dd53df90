# Disk drives, the disk BIOS and boot, and the keyboard.
add_executable(vemlo_disk_tests
  test_disk_formats.cpp
  test_disk_drives.cpp
  test_disk_bios.cpp
  test_keyboard.cpp
)
target_link_libraries(vemlo_disk_tests PRIVATE vemlo_bios GTest::gtest_main)
gtest_discover_tests(vemlo_disk_tests DISCOVERY_TIMEOUT 30)
