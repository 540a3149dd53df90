# The serial ports on real pseudo-terminals, and end to end: a guest moving
# 64 KB each way through COM1 under vemlo-run.
add_executable(vemlo_serial_tests SerialPortTest.cpp SerialTransferTest.cpp SerialRecordTest.cpp)
target_link_libraries(vemlo_serial_tests PRIVATE vemlo_bios GTest::gtest_main)
target_include_directories(vemlo_serial_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(vemlo_serial_tests PRIVATE
  VEMLO_RUN="$<TARGET_FILE:vemlo-run>"
  VEMLO_SERIAL_TRANSFER="${VEMLO_SERIAL_GUEST_DIR}/transfer.bin")
add_dependencies(vemlo_serial_tests vemlo-run vemlo_serial_guests)
gtest_discover_tests(vemlo_serial_tests DISCOVERY_TIMEOUT 30)

# A device that cannot be opened leaves COM1 unconnected: the run goes on
# (the program's exit byte comes through) and the runner says why.
add_test(NAME runner.com1_device_missing
         COMMAND sh -c "note=$(\"$<TARGET_FILE:vemlo-run>\" --com1 /nonexistent/tty --load ${VEMLO_MACHINE_GUEST_DIR}/exit42.bin@1000:0000 --exit-port F4 --seconds 10 2>&1 >/dev/null); test $? -eq 42 && echo \"$note\" | grep -q 'COM1: cannot open /nonexistent/tty'")

# COPY over COM1 between two FreeDOS machines on a pseudo-terminal pair
# (socat), both ways, every byte compared, the sender paced by the line.
add_test(NAME FreeDos.CopyOverComBetweenTwoMachinesAtTheLineRate
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/serial-copy.sh $<TARGET_FILE:vemlo-run>
                 ${CMAKE_CURRENT_BINARY_DIR}/serial-copy
                 ${VEMLO_SHARED_DIR}/guest-images/freedos-boot-1.4MB.img
                 ${VEMLO_SERIAL_GUEST_DIR}/COMLINE.COM)
