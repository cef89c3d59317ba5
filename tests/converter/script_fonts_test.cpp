// Scripts beyond Latin print with real glyphs, not the box of a missing font, and the Windows
// fonts documents name for them come out in their installed replacements. The fixtures are
// made by fixtures/make_script_fixtures.py: one character or one line per paragraph.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <QProcess>

#include <algorithm>
#include <set>
#include <tuple>

#include "converter_process.h"
#include "exit_status.h"
#include "temp_dir.h"
#include "tiff_reader.h"

namespace {

// The ink of one paragraph, cut to its bounding box.
struct Glyphs {
    uint32_t width = 0, height = 0;
    std::vector<bool> ink;
    bool operator==(const Glyphs& o) const
    {
        return width == o.width && height == o.height && ink == o.ink;
    }
    bool operator<(const Glyphs& o) const
    {
        return std::tie(width, height, ink) < std::tie(o.width, o.height, o.ink);
    }
};

bool IsInk(uint32_t abgr)
{
    const int r = abgr & 0xff, g = (abgr >> 8) & 0xff, b = (abgr >> 16) & 0xff;
    return r + g + b < 3 * 128;
}

// Paragraphs of one page: runs of rows with ink, joined across gaps narrower than the space
// between paragraphs (marks above or below a letter leave such gaps).
std::vector<Glyphs> PageParagraphs(const QString& tiff, int page)
{
    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> pixels = ReadTiffPixels(tiff, page, &width, &height);
    constexpr uint32_t kJoin = 25;  // paragraphs are 0.8 cm (63 px at 200 dpi) apart
    std::vector<std::pair<uint32_t, uint32_t>> bands;  // first row, row past the end
    for (uint32_t y = 0; y < height; ++y) {
        bool any = false;
        for (uint32_t x = 0; x < width && !any; ++x)
            any = IsInk(pixels[size_t(y) * width + x]);
        if (!any)
            continue;
        if (!bands.empty() && y - bands.back().second < kJoin)
            bands.back().second = y + 1;
        else
            bands.push_back({y, y + 1});
    }
    std::vector<Glyphs> out;
    for (const auto& [top, bottom] : bands) {
        uint32_t left = width, right = 0;
        for (uint32_t y = top; y < bottom; ++y)
            for (uint32_t x = 0; x < width; ++x)
                if (IsInk(pixels[size_t(y) * width + x])) {
                    left = std::min(left, x);
                    right = std::max(right, x + 1);
                }
        Glyphs g {right - left, bottom - top, {}};
        for (uint32_t y = top; y < bottom; ++y)
            for (uint32_t x = left; x < right; ++x)
                g.ink.push_back(IsInk(pixels[size_t(y) * width + x]));
        out.push_back(std::move(g));
    }
    return out;
}

// The paragraphs of every page, in order.
std::vector<Glyphs> Paragraphs(const QString& tiff)
{
    std::vector<Glyphs> out;
    const int pages = int(ReadTiffPages(tiff).size());
    for (int page = 0; page < pages; ++page) {
        std::vector<Glyphs> more = PageParagraphs(tiff, page);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

QString Convert(const QString& fixture, const TempDir& dir)
{
    const QString out = dir.file(fixture + ".tiff");
    const ConverterRun run = RunConverter({FixturePath(fixture + ".odt"), out});
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, kExitSuccess) << run.err.toStdString();
    return out;
}

bool FontInstalled(const QString& family)
{
    QProcess list;
    list.start("fc-list", {family});
    return list.waitForFinished() && !list.readAllStandardOutput().trimmed().isEmpty();
}

class ScriptPrints : public testing::TestWithParam<const char*> {};

// A character no font covers is drawn as the same empty box as every other such character:
// six distinct characters must give six distinct images.
TEST_P(ScriptPrints, DistinctCharactersGiveDistinctGlyphs)
{
    TempDir dir;
    const std::vector<Glyphs> glyphs = Paragraphs(Convert(GetParam(), dir));
    ASSERT_EQ(glyphs.size(), 6u) << "one paragraph per character";
    const std::set<Glyphs> distinct(glyphs.begin(), glyphs.end());
    EXPECT_EQ(distinct.size(), glyphs.size())
        << "characters drawn alike, as boxes: a font package of scripts/packages.txt is missing "
           "(bench/font_coverage.sh names it)";
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptPrints,
                         testing::Values("scripts_chinese", "scripts_japanese", "scripts_korean",
                                         "scripts_arabic_forms", "scripts_gothic"),
                         [](const auto& info) { return std::string(info.param).substr(8); });

TEST(FontReplacements, NamedWindowsFontsComeOutInTheirReplacements)
{
    // In the fixture's order: each font a document names, then the one the engine uses.
    const std::vector<std::pair<QString, QString>> pairs = {
        {"MS Mincho", "IPAMincho"},
        {"ＭＳ Ｐゴシック", "IPAPGothic"},
        {"SimSun", "AR PL UMing CN"},
        {"新細明體", "AR PL UMing TW"},
        {"Malgun Gothic", "WenQuanYi Micro Hei"},
        {"Arial Unicode MS", "Liberation Sans"},
        {"Traditional Arabic", "Amiri"},
        {"David", "David CLM"},
    };
    for (const auto& [named, instead] : pairs)
        ASSERT_TRUE(FontInstalled(instead))
            << instead.toStdString() << " is not installed: run scripts/setup.sh";
    TempDir dir;
    const std::vector<Glyphs> lines = Paragraphs(Convert("font_replacements", dir));
    ASSERT_EQ(lines.size(), 2 * pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i)
        EXPECT_TRUE(lines[2 * i] == lines[2 * i + 1])
            << pairs[i].first.toStdString() << " does not come out as "
            << pairs[i].second.toStdString();
    // The same text in two different replacements must differ, or the comparison says nothing.
    EXPECT_FALSE(lines[0] == lines[2]);
}

TEST(FontReplacements, LatinFacesOfWindowsComeOutInTheirStandIns)
{
    // In the fixture's order; the stand-ins are chosen for their widths (render/README.md).
    const std::vector<std::pair<QString, QString>> pairs = {
        {"Segoe UI", "Liberation Sans"},
        {"Trebuchet MS", "DejaVu Sans Condensed"},
        {"Franklin Gothic Book", "DejaVu Sans Condensed"},
        {"Calibri Light", "Carlito"},
        {"Cambria Math", "Caladea"},
        {"Georgia", "P052"},
        {"Book Antiqua", "P052"},
        {"Century Gothic", "URW Gothic"},
        {"Bookman Old Style", "URW Bookman"},
        {"Century Schoolbook", "C059"},
        {"Garamond", "EB Garamond 12"},
        {"Arial Narrow", "Liberation Sans Narrow"},
        {"Comic Sans MS", "Comic Neue"},
        {"Lucida Console", "Liberation Mono"},
    };
    for (const auto& [named, instead] : pairs)
        ASSERT_TRUE(FontInstalled(instead))
            << instead.toStdString() << " is not installed: run scripts/setup.sh";
    TempDir dir;
    const std::vector<Glyphs> lines = Paragraphs(Convert("latin_font_replacements", dir));
    ASSERT_EQ(lines.size(), 2 * pairs.size() + 2);
    for (size_t i = 0; i < pairs.size(); ++i)
        EXPECT_TRUE(lines[2 * i] == lines[2 * i + 1])
            << pairs[i].first.toStdString() << " does not come out as "
            << pairs[i].second.toStdString();
    EXPECT_FALSE(lines[0] == lines[2]) << "two different stand-ins drew the same line";
    // Tahoma is installed in a folder of another package's, which the engine's font
    // configuration adds: without it the line would be the fallback face's.
    EXPECT_FALSE(lines[2 * pairs.size()] == lines[2 * pairs.size() + 1])
        << "Tahoma came out in the fallback face: is fonts-wine installed?";
}

// The engine writes the table back in an order of its own when it ends; a row we write in
// another order would fail the profile check at every start and rebuild the profile each time.
TEST(FontReplacements, TheCachedProfileKeepsTheTableAcrossRuns)
{
    TempDir dir;
    const auto stamp_inode = [] {
        struct stat st {};
        const QString stamp =
            ConverterCacheFolder() + "/quillmark-converter/engine-profile/quillmark-profile.stamp";
        return stat(stamp.toUtf8().constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    Convert("font_replacements", dir);
    const ino_t first = stamp_inode();
    ASSERT_NE(first, ino_t(0));
    Convert("font_replacements", dir);
    EXPECT_EQ(stamp_inode(), first) << "the profile was prepared afresh";
}

}  // namespace
