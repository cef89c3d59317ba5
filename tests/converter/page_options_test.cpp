// The pages' choices: their text forms (settings, command line, environment), the environment's
// messages, and the worker protocol's job line that carries them.
#include <gtest/gtest.h>
#include <cstdlib>

#include "env_options.h"
#include "page_options.h"
#include "worker_protocol.h"

namespace {

// Checks every text form of the page choices against its parser: resolutions, colour modes, fax
// codings, black-and-white methods and timeouts are read from strings, refused when malformed or
// out of range, and named back into text that parses to the same value. ReadConverterSettings must
// refuse a bad environment value with a message that starts with the variable, its value and what
// it expects. SettleFaxChoice and Overlay combine choices, and the worker protocol's JobLine and
// ParseJob must round-trip every choice, even in paths holding a tab or a newline.
struct ResolutionCase {
    const char* name;
    const char* text;
    int x;  // 0: invalid
    int y;
};

class ResolutionText : public testing::TestWithParam<ResolutionCase> {};

// A valid case is also named and parsed again, so "204X196" must come back as the same 204 by 196
// pair, whatever spelling ResolutionName gives it.
TEST_P(ResolutionText, IsParsedOrRefused)
{
    const ResolutionCase& c = GetParam();
    const auto parsed = ParseResolution(c.text);
    if (c.x == 0) {
        EXPECT_FALSE(parsed);
    } else {
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->x_dpi, c.x);
        EXPECT_EQ(parsed->y_dpi, c.y);
        EXPECT_EQ(ParseResolution(ResolutionName(*parsed)), parsed) << ResolutionName(*parsed);
    }
}

// The cases pin each axis to 50 to 600 inclusive ("49" and "601" fail), and "200x601" shows each
// side is checked on its own. A leading space, a unit, a sign and a number past int's range are
// all refused.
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
                             // The case's name becomes the test's suffix, so names must stay
                             // distinct identifiers.
                             return std::string(info.param.name);
                         });

// Names parse in any case, "Grey" is also taken as Gray, and the empty string is refused.
TEST(ColorAndFaxText, NamesInAnyCaseAndBack)
{
    EXPECT_EQ(ParseColorMode("color"), ColorMode::Color);
    EXPECT_EQ(ParseColorMode("Gray"), ColorMode::Gray);
    EXPECT_EQ(ParseColorMode("Grey"), ColorMode::Gray) << "the window says \"Grey\"";
    EXPECT_EQ(ParseColorMode("BW"), ColorMode::BlackAndWhite);
    // " bw" is refused, so the parser trims nothing.
    for (const char* bad : {"colour", "greys", "mono", "rgb", "", " bw"})
        EXPECT_FALSE(ParseColorMode(bad)) << bad;
    for (ColorMode mode : {ColorMode::Color, ColorMode::Gray, ColorMode::BlackAndWhite})
        EXPECT_EQ(ParseColorMode(ColorModeName(mode)), mode);

    EXPECT_EQ(ParseFaxCoding("G3"), FaxCoding::G3);
    EXPECT_EQ(ParseFaxCoding("g3-2D"), FaxCoding::G3TwoD);
    EXPECT_EQ(ParseFaxCoding("g4"), FaxCoding::G4);
    for (const char* bad : {"fine", "g5", "", "g3 "})
        EXPECT_FALSE(ParseFaxCoding(bad)) << bad;
    for (FaxCoding coding : {FaxCoding::G3, FaxCoding::G3TwoD, FaxCoding::G4})
        EXPECT_EQ(ParseFaxCoding(FaxCodingName(coding)), coding);

    EXPECT_EQ(ParseBwMethod("auto"), BwMethod::Auto);
    EXPECT_EQ(ParseBwMethod("Threshold"), BwMethod::Threshold);
    EXPECT_EQ(ParseBwMethod("DITHER"), BwMethod::Dither);
    for (const char* bad : {"halftone", "dithered", "thresh", " auto", ""})
        EXPECT_FALSE(ParseBwMethod(bad)) << bad;
    for (BwMethod method : {BwMethod::Auto, BwMethod::Threshold, BwMethod::Dither})
        EXPECT_EQ(ParseBwMethod(BwMethodName(method)), method);
}

// Each variable's value refused with a message that names the variable, the value and what it
// expects; valid ones read into the page's choices.
TEST(EnvironmentSettings, ReadOrRefusedNamingTheVariable)
{
    struct Case {
        const char* name;
        const char* value;
        const char* message;  // nullptr: valid
    };
    const Case cases[] = {
        {"QUILLMARK_RESOLUTION", "300dpi", "QUILLMARK_RESOLUTION is \"300dpi\"; expected dots"},
        {"QUILLMARK_COLOR", "greys",
         "QUILLMARK_COLOR is \"greys\"; expected \"color\", \"gray\" (or"},
        {"QUILLMARK_FAX", "g5", "QUILLMARK_FAX is \"g5\"; expected \"g3\", \"g3-2d\" or \"g4\""},
        {"QUILLMARK_BW", "halftone",
         "QUILLMARK_BW is \"halftone\"; expected \"auto\", \"threshold\" or \"dither\""},
        {"QUILLMARK_TIMEOUT_SECONDS", "0", "QUILLMARK_TIMEOUT_SECONDS is \"0\"; expected whole"},
        {"QUILLMARK_COLOR", "Gray", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        ::setenv(c.name, c.value, 1);
        ConverterSettings settings;
        std::string error;
        const bool read = ReadConverterSettings(&settings, &error);
        ::unsetenv(c.name);
        if (c.message) {
            EXPECT_FALSE(read);
            // rfind at position 0 only matches a prefix, so only the start of each message is
            // fixed and its tail may vary.
            EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        } else {
            EXPECT_TRUE(read) << error;
            // The one valid case, "Gray", must reach the page's colour despite its capital.
            EXPECT_EQ(settings.page.color, ColorMode::Gray);
        }
    }
}

// A fax takes black and white at a fax resolution, filled in when unset; a job's choices go
// over the worker's.
TEST(PageChoices, FaxSettledAndJobOverWorker)
{
    // A G4 fax with nothing else chosen gets black and white and 204 by 196 filled in.
    PageOptions fax;
    fax.fax = FaxCoding::G4;
    std::string error;
    ASSERT_TRUE(SettleFaxChoice(&fax, &error)) << error;
    EXPECT_EQ(fax.color, ColorMode::BlackAndWhite);
    EXPECT_EQ(fax.resolution, (Resolution {204, 196}));

    // A copy of the settled fax with grey chosen is refused with this exact message, quoting the
    // colour's lower-case name.
    PageOptions grey = fax;
    grey.color = ColorMode::Gray;
    EXPECT_FALSE(SettleFaxChoice(&grey, &error));
    EXPECT_EQ(error, "fax pages are black and white; the colour chosen is \"gray\"");
    // 300 by 300 is not taken as a fax resolution; only that part of the message is checked.
    PageOptions wide = fax;
    wide.resolution = Resolution {300, 300};
    EXPECT_FALSE(SettleFaxChoice(&wide, &error));
    EXPECT_NE(error.find("the resolution chosen is 300x300"), std::string::npos) << error;

    // Without a fax coding, settling succeeds and leaves the colour unset.
    PageOptions plain;
    plain.resolution = Resolution {300, 300};
    EXPECT_TRUE(SettleFaxChoice(&plain, &error));
    EXPECT_EQ(plain.color, std::nullopt) << "no fax: nothing settled";

    PageOptions worker;
    worker.color = ColorMode::Gray;
    worker.resolution = Resolution {150, 150};
    PageOptions job;
    job.resolution = Resolution {300, 300};
    // The job's set resolution replaces the worker's 150 by 150, the worker's grey stays because
    // the job leaves colour unset, and a fax unset in both stays unset.
    const PageOptions both = Overlay(worker, job);
    EXPECT_EQ(both.color, ColorMode::Gray);
    EXPECT_EQ(both.resolution, (Resolution {300, 300}));
    EXPECT_EQ(both.fax, std::nullopt);
}

// The job line carries every choice and gives it back unchanged; fields the line cannot
// carry are refused, naming the field.
TEST(JobLine, CarriesThePageChoices)
{
    PageOptions full;
    full.color = ColorMode::BlackAndWhite;
    full.resolution = Resolution {204, 98};
    full.fax = FaxCoding::G3TwoD;
    // With resolution and fax left unset, the line must also carry "unset" back unchanged.
    PageOptions colourOnly;
    colourOnly.color = ColorMode::Gray;
    for (const PageOptions& page : {PageOptions {}, full, colourOnly})
        for (const std::string shown : {"", "/docs/a b.doc"}) {
            // The input holds a tab and the output a newline; they must come back intact even
            // though a newline ends the line.
            const worker_protocol::Job job {"/in/a\tb.doc", "/out/a\nb.tiff", page, shown};
            std::string line = worker_protocol::JobLine(job);
            ASSERT_EQ(line.back(), '\n');
            // The trailing newline is dropped before the line is split, as ParseJob takes only its
            // fields.
            line.pop_back();
            const auto back = worker_protocol::ParseJob(worker_protocol::Fields(line));
            ASSERT_TRUE(back) << line;
            EXPECT_EQ(back->input, job.input);
            EXPECT_EQ(back->output, job.output);
            EXPECT_EQ(back->page, page) << line;
            EXPECT_EQ(back->shown, shown) << line;
        }

    // In these rows the fields run verb, input, output, colour, two numbers, then an optional fax
    // coding. A row whose message is empty must fail without any error text.
    const std::pair<std::vector<std::string>, const char*> bad[] = {
        {{"convert", "a", "b", "greys", "0", "0"}, "the colour is \"greys\""},
        {{"convert", "a", "b", "", "0", "0", "fine"}, "the fax coding is \"fine\""},
        {{"convert", "a", "b", "", "x", "0"}, ""},
        {{"result", "a", "b", "", "0", "0"}, ""},
    };
    for (const auto& [fields, message] : bad) {
        std::string error;
        // fields[3] is the colour field, streamed to tell the rows apart.
        EXPECT_FALSE(worker_protocol::ParseJob(fields, &error)) << fields[3];
        if (*message)
            EXPECT_EQ(error.rfind(message, 0), 0u) << error;
        else
            EXPECT_EQ(error, "") << "not a job line at all";
    }
}

// Accepted timeouts run from 1 to 86400 inclusive; fractions, units and the empty string are
// refused.
TEST(TimeoutText, WholeSecondsFromOneToADay)
{
    std::string error;
    EXPECT_EQ(ParseTimeoutSeconds("1", &error), 1);
    EXPECT_EQ(ParseTimeoutSeconds("86400", &error), 86400);
    for (const char* bad : {"0", "86401", "1.5", "10m", ""})
        EXPECT_FALSE(ParseTimeoutSeconds(bad, &error)) << bad;
}

}  // namespace
