/*
 * Runs the fixed-size formatters on short and overlong text and checks the text written, the count
 * returned and the byte just past each buffer. The count covers the characters stored, without the
 * NUL, even when the text was cut.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FormatString.h"

namespace {

TEST(FormatString, WritesAndCountsLikePrintf) {
    char buffer[256];
    EXPECT_EQ(FormatString256(buffer, "%s_%02d", "ATN", 7), 6);
    EXPECT_STREQ(buffer, "ATN_07");
    char small[32];
    EXPECT_EQ(FormatString32(small, "%d", -15), 3);
    EXPECT_STREQ(small, "-15");
    EXPECT_EQ(FormatString32(small, "%s", ""), 0);
    EXPECT_STREQ(small, "");
}

TEST(FormatString, TooLongTextIsCutToTheBuffer) {
    struct Case {
        int (*format)(char*, const char*, ...);
        size_t size;
    } cases[] = {{FormatString256, 256}, {FormatString128, 128}, {FormatString32, 32}};
    std::string longText(1000, 'q');
    for (const Case& c : cases) {
        // A guard byte past the buffer proves nothing is written beyond it.
        char buffer[257];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(c.format(buffer, "%s", longText.c_str()), int(c.size - 1)) << c.size;
        EXPECT_EQ(std::strlen(buffer), c.size - 1);
        EXPECT_EQ(buffer[c.size], '#');

        // Text of size - 1 characters is the longest that fits whole, 255, 127 or 31 here, so the
        // same count as above now goes with uncut text.
        std::string exact(c.size - 1, 'e');
        EXPECT_EQ(c.format(buffer, "%s", exact.c_str()), int(c.size - 1));
        EXPECT_EQ(buffer, exact);
    }
}

}  // namespace
