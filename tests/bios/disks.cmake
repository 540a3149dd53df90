# Disk drives, the disk BIOS and boot, and the keyboard.
add_executable(vemlo_disk_tests
  DiskFormatsTest.cpp
  DiskDrivesTest.cpp
  DiskBiosTest.cpp
  KeyboardTest.cpp
)
target_link_libraries(vemlo_disk_tests PRIVATE vemlo_bios vemlo_test_clock GTest::gtest_main)
gtest_discover_tests(vemlo_disk_tests DISCOVERY_TIMEOUT 30)

# End to end: FreeDOS in vemlo-run. Every run copies what it changes into its
# own directory under the build tree.
find_program(MKFS_FAT mkfs.fat PATHS /usr/sbin /sbin REQUIRED)
find_program(MCOPY mcopy REQUIRED)
set(freedos_script ${CMAKE_CURRENT_SOURCE_DIR}/e2e/freedos.sh)
set(freedos_work ${CMAKE_CURRENT_BINARY_DIR}/freedos)
set(guest_images ${VEMLO_SHARED_DIR}/guest-images)
set(guest_programs ${PROJECT_BINARY_DIR}/guest/disks)
file(GLOB freedos_images ${guest_images}/freedos-boot-*.img)
foreach(image IN LISTS freedos_images)
  get_filename_component(name ${image} NAME)
  string(REGEX REPLACE "^freedos-boot-(.*)\\.img$" "\\1" format ${name})
  add_test(NAME FreeDos.BootsAndShowsVersion.${format}
           COMMAND bash ${freedos_script} boot $<TARGET_FILE:vemlo-run> ${freedos_work}/boot-${format}
                   ${image})
endforeach()
add_test(NAME FreeDos.RunsProgramsAndWritesFiles
         COMMAND bash ${freedos_script} programs $<TARGET_FILE:vemlo-run> ${freedos_work}/programs
                 ${guest_images}/freedos-boot-1.4MB.img ${guest_programs}/HELLO.COM
                 ${guest_programs}/WRITER.COM ${guest_programs}/writer-data.bin)
add_test(NAME FreeDos.HardDisksAsCAndD
         COMMAND bash ${freedos_script} hard-disks $<TARGET_FILE:vemlo-run> ${freedos_work}/hard-disks
                 ${guest_images}/freedos-boot-1.4MB.img)
add_test(NAME FreeDos.BootOrder
         COMMAND bash ${freedos_script} boot-order $<TARGET_FILE:vemlo-run> ${freedos_work}/boot-order
                 ${guest_images}/freedos-boot-1.4MB.img ${guest_programs}/bootmark.bin)
add_test(NAME FreeDos.KeyInterceptSeesTheBiosDataSegment
         COMMAND bash ${freedos_script} key-hook $<TARGET_FILE:vemlo-run> ${freedos_work}/key-hook
                 ${guest_images}/freedos-boot-1.4MB.img ${guest_programs}/KBHOOK.COM)
add_test(NAME FreeDos.PollingDosForAKeyIdles
         COMMAND bash ${freedos_script} dos-poll $<TARGET_FILE:vemlo-run> ${freedos_work}/dos-poll
                 ${guest_images}/freedos-boot-1.4MB.img ${guest_programs}/DOSPOLL.COM)
add_test(NAME FreeDos.DirListsTheDisk
         COMMAND bash ${freedos_script} dir $<TARGET_FILE:vemlo-run> ${freedos_work}/dir
                 ${guest_images}/freedos-boot-1.4MB.img)
add_test(NAME FreeDos.ScriptSavesTheScreenOnTheWay
         COMMAND bash ${freedos_script} mid-script $<TARGET_FILE:vemlo-run> ${freedos_work}/mid-script
                 ${guest_images}/freedos-boot-1.4MB.img)
add_test(NAME FreeDos.TypingAtXtSpeedLosesNoKey
         COMMAND bash ${freedos_script} slow-typing $<TARGET_FILE:vemlo-run> ${freedos_work}/slow-typing
                 ${guest_images}/freedos-boot-1.4MB.img)
add_test(NAME FreeDos.TimeShowsTheHostTime
         COMMAND bash ${freedos_script} time $<TARGET_FILE:vemlo-run> ${freedos_work}/time
                 ${guest_images}/freedos-boot-1.4MB.img)
add_test(NAME FreeDos.TimeAndClockSetTheGuestClock
         COMMAND bash ${freedos_script} guest-clock $<TARGET_FILE:vemlo-run> ${freedos_work}/guest-clock
                 ${guest_images}/freedos-boot-1.4MB.img)
add_test(NAME FreeDos.NoSystemWaitsForAKeyToRestart
         COMMAND bash ${freedos_script} no-system $<TARGET_FILE:vemlo-run> ${freedos_work}/no-system)
add_test(NAME FreeDos.BadImagesAreRefusedWithTheirReason
         COMMAND bash ${freedos_script} bad-images $<TARGET_FILE:vemlo-run> ${freedos_work}/bad-images)
add_test(NAME FreeDos.UnbootableImagesEndTheRun
         COMMAND bash ${freedos_script} unbootable $<TARGET_FILE:vemlo-run> ${freedos_work}/unbootable)
set_tests_properties(FreeDos.RunsProgramsAndWritesFiles FreeDos.HardDisksAsCAndD FreeDos.BootOrder
                     FreeDos.TimeShowsTheHostTime FreeDos.TimeAndClockSetTheGuestClock
                     FreeDos.KeyInterceptSeesTheBiosDataSegment
                     FreeDos.ScriptSavesTheScreenOnTheWay FreeDos.DirListsTheDisk
                     FreeDos.NoSystemWaitsForAKeyToRestart FreeDos.BadImagesAreRefusedWithTheirReason
                     FreeDos.UnbootableImagesEndTheRun FreeDos.PollingDosForAKeyIdles
                     PROPERTIES TIMEOUT 120)
