// Golden pictures: a surface compared pixel by pixel with a PNG file in
// golden/; with VEMLO_UPDATE_GOLDEN=1 the file is written anew instead.
#pragma once

#include "video/DisplaySurface.h"
#include "video/PngPicture.h"
#include "video/ScreenCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vemlo::test {

// Writes the surface to a temporary PNG and reads it back with the same reader as the golden file,
// so both are compared as decoded RGB. A failed ASSERT leaves only this function; the calling test
// goes on.
inline void CheckGoldenSurface(const DisplaySurface& surface, const std::string& name) {
    const std::string path = std::string(VEMLO_GOLDEN_DIR) + "/" + name + ".png";
    // Only the variable's presence counts, so a value of 0 also rewrites the file.
    if (std::getenv("VEMLO_UPDATE_GOLDEN")) {
        std::string error;
        ASSERT_TRUE(WriteSurfacePng(surface, path, &error)) << error;
        std::fprintf(stderr, "rewrote %s\n", path.c_str());
        return;
    }
    const std::string actualPath =
        (std::filesystem::temp_directory_path() / ("vemlo-" + name + ".png")).string();
    ASSERT_TRUE(WriteSurfacePng(surface, actualPath, nullptr));
    const Picture expected = ReadPng(path), actual = ReadPng(actualPath);
    // ReadPng reports a missing or unreadable file as width 0.
    ASSERT_GT(expected.Width, 0) << "missing golden picture " << path;
    // Equal sizes keep the loop below inside both Rgb arrays.
    ASSERT_EQ(actual.Width, expected.Width);
    ASSERT_EQ(actual.Height, expected.Height);
    size_t differing = 0;
    for (size_t i = 0; i < actual.Rgb.size(); i += 3)
        differing += !std::equal(&actual.Rgb[i], &actual.Rgb[i] + 3, &expected.Rgb[i]);
    EXPECT_EQ(differing, 0u) << name << " differs; the new picture is " << actualPath;
    // On a mismatch the new picture stays for inspection.
    if (differing == 0) std::filesystem::remove(actualPath);
}

} // namespace vemlo::test
