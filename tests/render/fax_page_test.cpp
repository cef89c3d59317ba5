// Fax pages in the library: which trailing lines may go, and which options it refuses.
#include <gtest/gtest.h>

#include "document.h"
#include "failure.h"
#include "fax_page.h"
#include "output_note.h"

namespace {

// One page of all-white fax rows, with at most one row of ink; kept is the height
// FaxHeightWithoutSpareLines should return.
struct LengthCase {
    const char* name;
    int y_dpi;
    int height;   // lines painted
    int ink_row;  // a row with ink on it, or -1
    int kept;
};

class FaxLength : public testing::TestWithParam<LengthCase> {};

TEST_P(FaxLength, DropsOnlyWhiteLinesBeyondTheWholeLinesOfItsPaper)
{
    const LengthCase& c = GetParam();
    // One bit per pixel, so a line of kFaxLineWidth pixels takes a eighth as many bytes.
    const size_t row_bytes = qm::kFaxLineWidth / 8;
    std::vector<uint8_t> rows(row_bytes * c.height, 0);
    if (c.ink_row >= 0)
        rows[row_bytes * c.ink_row + row_bytes / 2] = 0x10;
    EXPECT_EQ(qm::FaxHeightWithoutSpareLines(rows.data(), row_bytes, c.height, c.y_dpi), c.kept);
}

// By these expectations, one trailing white line is dropped from the A4 and B4 heights, none from
// the Letter and Legal heights, and none when the last line has ink.
INSTANTIATE_TEST_SUITE_P(
    Pages, FaxLength,
    testing::Values(LengthCase {"A4Fine", 196, 2292, 100, 2291},
                    LengthCase {"A4FineInkOnItsLastLine", 196, 2292, 2291, 2292},
                    LengthCase {"A4Normal", 98, 1146, -1, 1145},
                    LengthCase {"B4Fine", 196, 2809, -1, 2808},
                    LengthCase {"LetterKept", 196, 2149, -1, 2149},
                    LengthCase {"LegalKeptWithItsWhiteMargin", 196, 2744, -1, 2744}),
    [](const testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

struct OptionsCase {
    const char* name;
    qm_image_options options;
    const char* reason;  // "" when accepted
};

class FaxOptions : public testing::TestWithParam<OptionsCase> {};

// Accepted options must expect an empty reason; refused ones must throw a Failure with
// QM_BAD_ARGUMENT and a message containing the reason.
TEST_P(FaxOptions, AcceptsOnlyBlackAndWhiteAtFaxResolutions)
{
    const OptionsCase& c = GetParam();
    try {
        qm::CheckImageOptions(c.options);
        EXPECT_STREQ(c.reason, "") << "accepted";
    } catch (const qm::Failure& failure) {
        EXPECT_EQ(failure.status(), QM_BAD_ARGUMENT);
        // Catches a case expected to pass that threw anyway.
        EXPECT_NE(std::string(c.reason), "");
        EXPECT_NE(std::string(failure.what()).find(c.reason), std::string::npos) << failure.what();
    }
}

// Starts from the default options so that each case differs only in resolution, colour mode and
// fax coding.
qm_image_options Options(int x_dpi, int y_dpi, int color_mode, int fax)
{
    qm_image_options options = qm::DefaultImageOptions();
    options.x_dpi = x_dpi;
    options.y_dpi = y_dpi;
    options.color_mode = color_mode;
    options.fax = fax;
    return options;
}

// Both 204x196 and 204x98 pass. A single dpi off either way (200 across, 204 down) is refused, as
// are colour and grey and the coding value 4.
INSTANTIATE_TEST_SUITE_P(
    Choices, FaxOptions,
    testing::Values(
        OptionsCase {"Fine", Options(204, 196, QM_COLOR_BW, QM_FAX_G3), ""},
        OptionsCase {"Normal", Options(204, 98, QM_COLOR_BW, QM_FAX_G4), ""},
        OptionsCase {"Colour", Options(204, 196, QM_COLOR_RGB, QM_FAX_G4), "black and white"},
        OptionsCase {"Grey", Options(204, 196, QM_COLOR_GRAY, QM_FAX_G3_2D), "black and white"},
        OptionsCase {"NotFaxAcross", Options(200, 196, QM_COLOR_BW, QM_FAX_G3), "204x196 dpi (fine)"},
        OptionsCase {"NotFaxDown", Options(204, 204, QM_COLOR_BW, QM_FAX_G3), "204x196 dpi (fine)"},
        OptionsCase {"UnknownCoding", Options(204, 196, QM_COLOR_BW, 4), "unknown fax coding"}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

}  // namespace
