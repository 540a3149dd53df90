// Loaded by the library-loading tests.
extern "C" int VemloTestAnswer() {
    return 42;
}
