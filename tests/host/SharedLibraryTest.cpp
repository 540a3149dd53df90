// Opening a shared library, finding a symbol, and the failures.
#include "host/SharedLibrary.h"

#include <gtest/gtest.h>

namespace vemlo::test {
namespace {

TEST(SharedLibrary, OpensFindsAndCloses) {
    SharedLibrary library;
    ASSERT_TRUE(library.Open(VEMLO_TEST_MODULE)) << library.Error();
    // The cast must match the module's function, which takes nothing and returns int; extern "C"
    // there keeps its name findable as written.
    auto answer = reinterpret_cast<int (*)()>(library.Symbol("VemloTestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(library.Symbol("NoSuchSymbol"), nullptr);
    EXPECT_FALSE(library.Error().empty());

    // A move hands over the open library and leaves the source closed. After Close, a lookup gives
    // null instead of an old address.
    SharedLibrary moved = std::move(library);
    EXPECT_FALSE(library.IsOpen());
    EXPECT_TRUE(moved.IsOpen());
    moved.Close();
    EXPECT_FALSE(moved.IsOpen());
    EXPECT_EQ(moved.Symbol("VemloTestAnswer"), nullptr);
}

TEST(SharedLibrary, MissingFileFailsWithReason) {
    SharedLibrary library;
    EXPECT_FALSE(library.Open("/nonexistent/libvemlo-missing.so"));
    EXPECT_FALSE(library.IsOpen());
    EXPECT_FALSE(library.Error().empty());
}

} // namespace
} // namespace vemlo::test
