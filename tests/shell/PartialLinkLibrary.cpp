// A link library that lacks one of the nine entry points (VemloCloseHandle):
// the program must treat it as no library at all.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) int32_t VemloRapiInit() {
    return 0;
}
__attribute__((visibility("default"))) int32_t VemloRapiUninit() {
    return 0;
}
__attribute__((visibility("default"))) int32_t VemloRegOpenKeyEx() {
    return 2;
}
__attribute__((visibility("default"))) int32_t VemloRegEnumValue() {
    return 259;
}
__attribute__((visibility("default"))) int32_t VemloRegCloseKey() {
    return 0;
}
__attribute__((visibility("default"))) uint32_t VemloCreateFile() {
    return 0xFFFFFFFFu;
}
__attribute__((visibility("default"))) int32_t VemloWriteFile() {
    return 0;
}
__attribute__((visibility("default"))) int32_t VemloDeleteFile() {
    return 0;
}
}
