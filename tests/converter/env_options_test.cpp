/*
 * Calls the environment-setting parsers directly, without starting the converter. Resolution text
 * is checked for its accepted forms and its range of 50 to 600 dpi, colour and black-and-white
 * method names for case-insensitive matching, and timeouts for whole seconds from 1 to 86400. Each
 * refusal must name the variable or quote the text it was given.
 */
#include "env_options.h"

#include <gtest/gtest.h>

#include "document_library.h"

namespace {

struct ResolutionCase {
    const char* name;
    const char* text;
    // An x of 0 marks text that must be refused; y is then ignored.
    int x;  // 0: invalid
    int y;
};

class ResolutionText : public testing::TestWithParam<ResolutionCase> {};

TEST_P(ResolutionText, IsParsedOrRefused)
{
    const ResolutionCase& c = GetParam();
    std::string error;
    const auto parsed = ParseResolution(c.text, &error);
    if (c.x == 0) {
        EXPECT_FALSE(parsed);
        EXPECT_NE(error.find("QUILLMARK_RESOLUTION"), std::string::npos) << error;
        // The refused text must appear in the message inside double quotes, exactly as it was
        // given.
        EXPECT_NE(error.find(std::string("\"") + c.text + "\""), std::string::npos) << error;
    } else {
        ASSERT_TRUE(parsed) << error;
        EXPECT_EQ(parsed->x_dpi, c.x);
        EXPECT_EQ(parsed->y_dpi, c.y);
    }
}

// One number sets both axes, and "XxY" takes a lower or upper case x, each axis from 50 to 600; a
// leading blank, a unit, a sign, a missing side, three values and numbers too large for an int are
// refused.
INSTANTIATE_TEST_SUITE_P(Values, ResolutionText,
                         testing::Values(ResolutionCase {"one_value", "300", 300, 300},
                                         ResolutionCase {"fax", "204x196", 204, 196},
                                         ResolutionCase {"capital_x", "204X196", 204, 196},
                                         ResolutionCase {"lowest", "50", 50, 50},
                                         ResolutionCase {"highest", "600x600", 600, 600},
                                         ResolutionCase {"too_low", "49", 0, 0},
                                         ResolutionCase {"too_high", "601", 0, 0},
                                         ResolutionCase {"one_side_too_high", "200x601", 0, 0},
                                         ResolutionCase {"missing_vertical", "204x", 0, 0},
                                         ResolutionCase {"missing_horizontal", "x196", 0, 0},
                                         ResolutionCase {"three_values", "200x200x200", 0, 0},
                                         ResolutionCase {"words", "high", 0, 0},
                                         ResolutionCase {"unit", "300dpi", 0, 0},
                                         ResolutionCase {"blank", " 300", 0, 0},
                                         ResolutionCase {"negative", "-300", 0, 0},
                                         ResolutionCase {"huge", "99999999999", 0, 0}),
                         [](const testing::TestParamInfo<ResolutionCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ColorText, NamesTheThreeModesInAnyCase)
{
    std::string error;
    EXPECT_EQ(ParseColorMode("color", &error), QM_COLOR_RGB);
    EXPECT_EQ(ParseColorMode("Gray", &error), QM_COLOR_GRAY);
    // Both spellings give grey, while "colour" is refused.
    EXPECT_EQ(ParseColorMode("Grey", &error), QM_COLOR_GRAY) << "the window says \"Grey\"";
    EXPECT_EQ(ParseColorMode("BW", &error), QM_COLOR_BW);
    // The empty string is refused too, and every refusal lists the accepted words.
    for (const char* bad : {"colour", "greys", "mono", "rgb", ""}) {
        EXPECT_FALSE(ParseColorMode(bad, &error)) << bad;
        EXPECT_NE(error.find("\"color\", \"gray\" (or \"grey\") or \"bw\""), std::string::npos)
            << error;
    }
}

TEST(BwText, NamesTheThreeMethodsInAnyCase)
{
    std::string error;
    EXPECT_EQ(ParseBwMethod("auto", &error), QM_BW_AUTO);
    EXPECT_EQ(ParseBwMethod("Threshold", &error), QM_BW_THRESHOLD);
    EXPECT_EQ(ParseBwMethod("DITHER", &error), QM_BW_DITHER);
    // A leading blank and near-miss words are refused; the message quotes the input and lists the
    // three methods.
    for (const char* bad : {"halftone", "dithered", "thresh", " auto", ""}) {
        EXPECT_FALSE(ParseBwMethod(bad, &error)) << bad;
        EXPECT_NE(error.find("QUILLMARK_BW is \"" + std::string(bad) +
                             "\"; expected \"auto\", "
                             "\"threshold\" or \"dither\""),
                  std::string::npos)
            << error;
    }
}

TEST(TimeoutText, WholeSecondsFromOneToADay)
{
    std::string error;
    EXPECT_EQ(ParseTimeoutSeconds("1", &error), 1);
    EXPECT_EQ(ParseTimeoutSeconds("86400", &error), 86400);
    // 0 and 86401 lie just outside the range; a fraction, a unit and the empty string are refused
    // as well.
    for (const char* bad : {"0", "86401", "1.5", "10m", ""})
        EXPECT_FALSE(ParseTimeoutSeconds(bad, &error)) << bad;
}

}  // namespace
