#include <swhost/version.h>
#include <swfilter/swfilter.h>

#include <gtest/gtest.h>

#include <string>

// The header's numbers, its string and the library's run-time answer are one release.
TEST(Version, HeaderAndHostLibraryAgree) {
    EXPECT_STREQ(swhost::Version(), SWFILTER_VERSION_STRING);
    EXPECT_EQ(std::to_string(SWFILTER_VERSION_MAJOR) + "." + std::to_string(SWFILTER_VERSION_MINOR) + "." +
                  std::to_string(SWFILTER_VERSION_PATCH),
              SWFILTER_VERSION_STRING);
}
