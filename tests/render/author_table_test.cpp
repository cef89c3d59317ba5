/*
 * Tests reading the engine's author table and list of tracked changes, and the rule deciding
 * whether a document's authors are coloured as if it were alone. ParseAuthorTable yields a name
 * and colour per entry. NamedAuthors yields each named author once, in order of first mention.
 * AuthorsColouredAsAlone weighs a table against the count of places known before and the authors a
 * document names.
 */
#include "author_table.h"

#include <gtest/gtest.h>

namespace {

// The engine's own answers, as it writes them.
const char kTable[] =
    "{ \"authors\": [ { \"index\": 0, \"name\": \"Unknown Author\", \"color\": 13013504}, "
    "{ \"index\": 1, \"name\": \"Ann \\\"A\\\" Lee\", \"color\": 411298}]}";
// The second change repeats no earlier author but adds a comment, and the third has no index; Bo
// is still listed once.
const char kChanges[] =
    "{\"redlines\": [{\"index\": \"1\", \"author\": \"Ann \\\"A\\\" Lee\", \"type\": \"Insert\"},"
    " {\"index\": \"2\", \"author\": \"Bo\", \"comment\": \"x\"}, {\"author\": \"Bo\"}]}";

// Places 0.. of a table with the engine's palette of nine colours.
std::vector<qm::AuthorEntry> Table(const std::vector<std::string>& names)
{
    // Colours repeat every nine places: place 9 gets palette[0], like place 0.
    const long palette[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<qm::AuthorEntry> table;
    for (size_t i = 0; i < names.size(); ++i)
        table.push_back({names[i], palette[i % 9]});
    return table;
}

}  // namespace

TEST(AuthorTable, ReadsTheEnginesTableAndTheAuthorsADocumentNames)
{
    const auto table = qm::ParseAuthorTable(kTable);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].name, "Unknown Author");
    EXPECT_EQ(table[0].color, 13013504);
    EXPECT_EQ(table[1].name, "Ann \\\"A\\\" Lee");  // escapes kept: compared as written
    EXPECT_EQ(table[1].color, 411298);
    EXPECT_EQ(qm::NamedAuthors(kChanges), (std::vector<std::string> {"Ann \\\"A\\\" Lee", "Bo"}));
    EXPECT_TRUE(qm::ParseAuthorTable("").empty());
    EXPECT_TRUE(qm::NamedAuthors("{\"redlines\": []}").empty());
}

TEST(AuthorTable, ADocumentIsColouredAsAloneOnlyAfterAWholePaletteAndWithNewAuthors)
{
    const std::vector<std::string> spacers {"me", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"};
    auto with = [&](std::vector<std::string> before, const std::vector<std::string>& added) {
        before.insert(before.end(), added.begin(), added.end());
        return Table(before);
    };
    struct Case {
        const char* what;
        std::vector<qm::AuthorEntry> table;
        size_t before;
        std::vector<std::string> named;
        bool alone;
    };
    // In the eleven-author case places 9 to 19 hold a to k, so k at place 19 has palette[19 % 9],
    // the colour of s1.
    const Case cases[] = {
        {"new authors after nine places", with(spacers, {"A", "B"}), 9, {"A", "B"}, true},
        {"eleven new authors wrap as alone",
         with(spacers, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}),
         9,
         {"k"},
         true},
        {"new authors after one place", with({"me"}, {"A"}), 1, {"A"}, false},
        {"an author met before", with(spacers, {"A"}), 9, {"A", "s3"}, false},
        {"a table shorter than known", Table({"me"}), 9, {"A"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qm::AuthorsColouredAsAlone(c.table, c.before, c.named), c.alone) << c.what;
}
