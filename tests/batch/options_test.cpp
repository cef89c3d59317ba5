// The command line: what a valid one gives the batch, and every kind of bad usage refused with
// exit status 2 and a message that names what is wrong.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <utility>
#include <vector>

#include "batch_options.h"

namespace {

// The program name goes first so the options start at the second element, as in a real argument
// list.
CommandLine Parse(QStringList args)
{
    args.prepend(QStringLiteral("quillmark-batch"));
    return ParseCommandLine(args);
}

TEST(BatchOptions, ValidCommandLineGivesEveryValue)
{
    // The values are given in odd case ("GRAY", "204X196") and are still accepted. After "--" an
    // argument starting with "-" is taken as an INPUT, not an option.
    const CommandLine line =
        Parse({"--jobs", "3", "--color", "GRAY", "--resolution", "204X196", "--report", "r.jsonl",
               "--skip-existing", "-o", "out", "in", "--", "-odd name.docx"});
    // run is false when parsing ends in help, version or an error. text then carries the message,
    // which is streamed here to explain a failure.
    ASSERT_TRUE(line.run) << line.text.toStdString();
    const BatchOptions& o = line.options;
    EXPECT_EQ(o.jobs, 3);
    EXPECT_EQ(o.page.color, ColorMode::Gray);
    EXPECT_EQ(o.page.resolution, (Resolution {204, 196}));
    EXPECT_EQ(o.page.fax, std::nullopt);
    EXPECT_EQ(o.reportPath, "r.jsonl");
    EXPECT_TRUE(o.skipExisting);
    EXPECT_EQ(o.outputDir, "out");
    EXPECT_EQ(o.inputs, QStringList({"in", "-odd name.docx"}));
}

TEST(BatchOptions, LeftOutOptionsKeepTheDefaults)
{
    // "-oout" shows that a short option's value may be attached directly to it.
    const CommandLine line = Parse({"-oout", "a.docx"});
    ASSERT_TRUE(line.run) << line.text.toStdString();
    EXPECT_EQ(line.options.outputDir, "out");
    // jobs 0 marks that no --jobs was given; an explicit "--jobs 0" is refused among the bad-usage
    // cases.
    EXPECT_EQ(line.options.jobs, 0);
    EXPECT_EQ(line.options.page, PageOptions {});
    EXPECT_EQ(line.options.reportPath, "");
    EXPECT_FALSE(line.options.skipExisting);

    // A single number is used for both axes, so 300 gives 300x300.
    const CommandLine single = Parse({"--resolution", "300", "-o", "out", "a.docx"});
    EXPECT_EQ(single.options.page.resolution, (Resolution {300, 300}));
}

TEST(BatchOptions, VerbosityListsAndGrey)
{
    // "-" is accepted as a --files-from value. -0 sets nulSeparated. With a list, no INPUT on the
    // command line is needed.
    CommandLine line = Parse({"-q", "--color", "Grey", "--files-from", "-", "-0", "-o", "out"});
    ASSERT_TRUE(line.run) << line.text.toStdString();
    EXPECT_EQ(line.options.verbosity, Verbosity::Quiet);
    EXPECT_EQ(line.options.page.color, ColorMode::Gray) << "the window says Grey";
    EXPECT_EQ(line.options.filesFrom, "-");
    EXPECT_TRUE(line.options.nulSeparated);
    EXPECT_EQ(line.options.inputs, QStringList()) << "--files-from stands in for INPUT";

    // INPUTs on the command line are kept alongside a --files-from list, and without -0 the list
    // is not NUL-separated.
    line = Parse({"--verbose", "--files-from", "list.txt", "-o", "out", "a.docx"});
    ASSERT_TRUE(line.run) << line.text.toStdString();
    EXPECT_EQ(line.options.verbosity, Verbosity::Verbose);
    EXPECT_EQ(line.options.filesFrom, "list.txt");
    EXPECT_FALSE(line.options.nulSeparated);
    EXPECT_EQ(line.options.inputs, QStringList({"a.docx"}));
    // Giving neither -q nor -v leaves the verbosity at Normal.
    EXPECT_EQ(Parse({"-o", "out", "a"}).options.verbosity, Verbosity::Normal);
}

TEST(BatchOptions, CompressionIsReadAndNamedOneWay)
{
    // The stored compression is lowercased. A jpeg quality is kept only when it is not 75, so
    // "jpeg:75" is stored as "jpeg" while "JPEG:80" becomes "jpeg:80". No --compression leaves the
    // string empty. g3 is accepted for black and white pages and packbits for grey ones.
    for (const auto& [given, kept] : std::vector<std::pair<QStringList, QString>> {
             {{"--compression", "JPEG:80"}, "jpeg:80"},
             {{"--compression", "jpeg:75"}, "jpeg"},
             {{"--color", "bw", "--compression", "g3"}, "g3"},
             {{"--color", "gray", "--compression", "packbits"}, "packbits"},
             {{}, ""}}) {
        const CommandLine line = Parse(given + QStringList {"-o", "out", "in"});
        ASSERT_TRUE(line.run) << line.text.toStdString();
        EXPECT_EQ(line.options.compression, kept);
    }
}

TEST(BatchOptions, VersionGoesToStandardOutputWithStatusZero)
{
    const CommandLine line = Parse({"--version"});
    EXPECT_FALSE(line.run);
    EXPECT_EQ(line.exitStatus, 0);
    // text is exactly the version line plus a line feed. The pattern requires the program name
    // followed by three dot-separated numbers and nothing else.
    EXPECT_EQ(line.text, VersionLine() + "\n");
    EXPECT_TRUE(
        QRegularExpression("^quillmark-batch \\d+\\.\\d+\\.\\d+$").match(VersionLine()).hasMatch())
        << VersionLine().toStdString();
}

// --fax always forces black and white. Without --resolution it gives 204x196; an explicit 204x98
// or 204x196 is kept, whether it comes before or after --fax.
TEST(BatchOptions, FaxSettlesColourAndResolution)
{
    struct Case {
        QStringList args;
        FaxCoding fax;
        Resolution resolution;
    };
    for (const Case& c :
         {Case {{"--fax", "G4"}, FaxCoding::G4, {204, 196}},
          Case {{"--fax", "g3-2d", "--color", "bw", "--resolution", "204x98"},
                FaxCoding::G3TwoD,
                {204, 98}},
          Case {{"--resolution", "204x196", "--fax", "g3"}, FaxCoding::G3, {204, 196}}}) {
        const CommandLine line = Parse(c.args + QStringList {"-o", "out", "in"});
        ASSERT_TRUE(line.run) << line.text.toStdString();
        EXPECT_EQ(line.options.page.fax, c.fax);
        EXPECT_EQ(line.options.page.color, ColorMode::BlackAndWhite) << "a fax is black and white";
        EXPECT_EQ(line.options.page.resolution, c.resolution);
    }
    // Leaving out --fax or --bw leaves each as nullopt, and "Threshold" shows --bw ignores case.
    EXPECT_EQ(Parse({"-o", "out", "in"}).options.page.fax, std::nullopt);
    EXPECT_EQ(Parse({"--bw", "Threshold", "-o", "out", "in"}).options.page.bw, BwMethod::Threshold);
    EXPECT_EQ(Parse({"-o", "out", "in"}).options.page.bw, std::nullopt);
}

TEST(BatchOptions, ShardsReportFolderAndMerge)
{
    // "6/7" is shard K=6 of N=7, which is valid because K runs from 0 to N-1. --report-dir leaves
    // reportPath empty.
    CommandLine line = Parse({"--shard", "6/7", "--report-dir", "reports", "-o", "out", "in"});
    ASSERT_TRUE(line.run) << line.text.toStdString();
    ASSERT_TRUE(line.options.shard.has_value());
    EXPECT_EQ(*line.options.shard, (Shard {6, 7}));
    EXPECT_EQ(line.options.reportDir, "reports");
    EXPECT_EQ(line.options.reportPath, "");

    // --shards sets only the count and leaves shard unset.
    line = Parse({"--shards", "64", "-o", "out", "in"});
    ASSERT_TRUE(line.run) << line.text.toStdString();
    EXPECT_FALSE(line.options.shard.has_value());
    EXPECT_EQ(line.options.shards, 64);

    // --merge-reports runs even with no -o and no INPUT.
    line = Parse({"--merge-reports", "reports"});
    ASSERT_TRUE(line.run) << line.text.toStdString();
    EXPECT_EQ(line.options.mergeDir, "reports");
}

TEST(BatchOptions, HelpGoesToStandardOutputWithStatusZero)
{
    const CommandLine line = Parse({"--help"});
    EXPECT_FALSE(line.run);
    EXPECT_EQ(line.exitStatus, 0);
    // The help text begins with the usage line and lists each of these options with its value
    // placeholder.
    EXPECT_TRUE(line.text.startsWith(UsageLine())) << line.text.toStdString();
    for (const char* option :
         {"--skip-existing", "--fax <CODING>", "--bw <METHOD>", "--shard <K/N>", "--shards <N>",
          "--report-dir <DIR>", "--merge-reports <DIR>"})
        EXPECT_TRUE(line.text.contains(option)) << option;
}

// A BadUsage entry is one refused command line. name becomes the test's suffix, and says must
// appear in the message.
struct BadUsage {
    const char* name;
    QStringList args;
    const char* says;  // part of the message
};

class BatchBadUsage : public testing::TestWithParam<BadUsage> {};

// Every refusal has run false and status 2. Its message starts with the program name and a colon
// and ends with the usage line and a line feed.
TEST_P(BatchBadUsage, ExitsTwoNamingTheProblemAboveTheUsageLine)
{
    const CommandLine line = Parse(GetParam().args);
    EXPECT_FALSE(line.run);
    EXPECT_EQ(line.exitStatus, 2);
    EXPECT_TRUE(line.text.startsWith("quillmark-batch: ")) << line.text.toStdString();
    EXPECT_TRUE(line.text.contains(GetParam().says)) << line.text.toStdString();
    EXPECT_TRUE(line.text.endsWith(UsageLine() + "\n")) << line.text.toStdString();
}

// Among the ranges these cases fix: --jobs runs from 1 to 64, and a leading "+" is refused. Each
// resolution axis runs from 50 to 600. --shards runs from 1 to 1000000. Shards "0/0" and "-1/4"
// are refused. An unknown option is named without its dashes, so "--colour" appears as 'colour'. A
// jpeg quality of 0 falls outside 1 to 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchBadUsage,
    testing::Values(
        BadUsage {
            "UnknownOption", {"--colour", "gray", "-o", "out", "in"}, "Unknown option 'colour'"},
        BadUsage {"MissingValue", {"in", "-o"}, "Missing value after '-o'"},
        BadUsage {"NoOutput", {"in"}, "no output folder"},
        BadUsage {"EmptyOutput", {"-o", "", "in"}, "no output folder"},
        BadUsage {"NoInput", {"-o", "out"}, "no INPUT"},
        BadUsage {"EmptyInput", {"-o", "out", ""}, "an INPUT is empty"},
        BadUsage {"OutputTwice", {"-o", "a", "--output", "b", "in"}, "--output is given 2 times"},
        BadUsage {"JobsZero", {"--jobs", "0", "-o", "out", "in"}, "--jobs is \"0\""},
        BadUsage {"JobsTooMany", {"--jobs", "65", "-o", "out", "in"}, "from 1 to 64"},
        BadUsage {"JobsNotANumber", {"--jobs", "+2", "-o", "out", "in"}, "--jobs is \"+2\""},
        BadUsage {"ColorUnknown",
                  {"--color", "grau", "-o", "out", "in"},
                  "--color is \"grau\"; expected color, gray (or grey) or bw"},
        BadUsage {"CompressionUnknown",
                  {"--compression", "zip", "-o", "out", "in"},
                  "--compression is \"zip\"; expected deflate, lzw, jpeg"},
        BadUsage {"CompressionJpegInBlackAndWhite",
                  {"--color", "bw", "--compression", "jpeg", "-o", "out", "in"},
                  "--compression is \"jpeg\", but jpeg is for colour and grey pages; black and "
                  "white takes g4, g3, lzw or none"},
        BadUsage {"CompressionG4InColour",
                  {"--compression", "g4", "-o", "out", "in"},
                  "g4 is for black and white pages"},
        BadUsage {"CompressionWithFax",
                  {"--fax", "g4", "--compression", "lzw", "-o", "out", "in"},
                  "a fax page is compressed by its fax coding"},
        BadUsage {"JpegQualityOutOfRange",
                  {"--compression", "jpeg:0", "-o", "out", "in"},
                  "only jpeg takes a quality, from 1 to 100"},
        BadUsage {"QuietAndVerbose", {"-q", "-v", "-o", "out", "in"}, "give one"},
        BadUsage {"NulWithoutList", {"-0", "-o", "out", "in"}, "give --files-from FILE with it"},
        BadUsage {"ListEmpty", {"--files-from", "", "-o", "out"}, "--files-from needs a file"},
        BadUsage {"ListTwice",
                  {"--files-from", "a", "--files-from", "b", "-o", "out"},
                  "--files-from is given 2 times"},
        BadUsage {"ResolutionTooLow",
                  {"--resolution", "49", "-o", "out", "in"},
                  "--resolution is \"49\""},
        BadUsage {
            "ResolutionHalf", {"--resolution", "204x", "-o", "out", "in"}, "horizontal x vertical"},
        BadUsage {
            "ResolutionTooHigh", {"--resolution", "300x601", "-o", "out", "in"}, "from 50 to 600"},
        BadUsage {"ReportEmpty", {"--report", "", "-o", "out", "in"}, "--report needs a file name"},
        BadUsage {"ReportDirEmpty",
                  {"--report-dir", "", "-o", "out", "in"},
                  "--report-dir needs a folder"},
        BadUsage {"ReportAndReportDir",
                  {"--report", "r", "--report-dir", "d", "-o", "out", "in"},
                  "give one"},
        BadUsage {"FaxUnknown",
                  {"--fax", "g5", "-o", "out", "in"},
                  "--fax is \"g5\"; expected g3, g3-2d or g4"},
        BadUsage {"FaxInGray",
                  {"--fax", "g4", "--color", "gray", "-o", "out", "in"},
                  "--fax is \"g4\", but fax pages are black and white"},
        BadUsage {
            "FaxAt300",
            {"--fax", "g3", "--resolution", "300", "-o", "out", "in"},
            "fax pages are 204x196 (fine) or 204x98 (normal); the resolution chosen is 300x300"},
        BadUsage {"BwUnknown",
                  {"--bw", "halftone", "-o", "out", "in"},
                  "--bw is \"halftone\"; expected auto, threshold or dither"},
        BadUsage {"BwTwice",
                  {"--bw", "auto", "--bw", "dither", "-o", "out", "in"},
                  "--bw is given 2 times"},
        BadUsage {"FaxTwice",
                  {"--fax", "g3", "--fax", "g4", "-o", "out", "in"},
                  "--fax is given 2 times"},
        BadUsage {"ShardNotAFraction",
                  {"--shard", "2", "-o", "out", "in"},
                  "--shard is \"2\"; expected K/N"},
        BadUsage {"ShardBeyondCount", {"--shard", "4/4", "-o", "out", "in"}, "from 0 to N-1"},
        BadUsage {"ShardOfNone", {"--shard", "0/0", "-o", "out", "in"}, "--shard is \"0/0\""},
        BadUsage {"ShardNegative", {"--shard", "-1/4", "-o", "out", "in"}, "--shard is \"-1/4\""},
        BadUsage {"ShardAndShards",
                  {"--shard", "1/4", "--shards", "4", "-o", "out", "in"},
                  "leave out --shards"},
        BadUsage {"ShardsZero",
                  {"--shards", "0", "-o", "out", "in"},
                  "--shards is \"0\"; expected a number of shards from 1 to 1000000"},
        BadUsage {"MergeWithInput",
                  {"--merge-reports", "d", "in"},
                  "--merge-reports DIR takes no other option or INPUT"},
        BadUsage {
            "MergeWithOption", {"--merge-reports", "d", "--jobs", "2"}, "takes no other option"},
        BadUsage {"MergeEmpty", {"--merge-reports", ""}, "--merge-reports needs a folder"}),
    [](const testing::TestParamInfo<BadUsage>& info) { return std::string(info.param.name); });

}  // namespace
