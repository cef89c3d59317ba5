// What the bar shows while a document takes long: the value's steps and limits, the text, and
// the rounding.
#include "error_trap.h"
#include "progress_display.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TEST(ProgressDisplay, ValueStepsAndLimits)
{
    struct Row {
        const char* name;
        qint32 total;
        qint32 value;
        // The value at polls 50, 200, 350, ... (before it is fitted into the bar's range).
        std::vector<double> values;
    };
    // The values follow from the rows themselves. One document starting at 100 moves 10 every 150
    // polls and stops at 190; four documents starting at 25 move 2 and stop at 48.
    const Row rows[] = {
        {"one document moves by 10 up to 190",
         1,
         100,
         {100, 110, 120, 130, 140, 150, 160, 170, 180, 190, 190}},
        {"four documents move by 2 up to 48",
         4,
         25,
         {25, 27, 29, 31, 33, 35, 37, 39, 41, 43, 45, 47, 48, 48}},
        {"three documents move by 3", 3, 33, {33, 36, 39, 42}},
        {"eight documents: the limit 24.5 rounds to 24",
         8,
         13,
         {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 24}},
        {"twenty documents: the step 0.5 rounds to 0", 20, 35, {35, 35, 35}},
        {"forty documents stay", 40, 90, {90, 90}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (size_t k = 0; k < row.values.size(); ++k) {
            // The k-th expected value belongs to poll 50 + 150k: 50, 200, 350, and so on.
            const qint32 poll = 50 + 150 * static_cast<qint32>(k);
            const PollDisplay at = DisplayAtPoll(poll, QStringLiteral("P"), row.value, row.total);
            ASSERT_TRUE(at.value.has_value()) << poll;
            EXPECT_DOUBLE_EQ(*at.value, row.values[k]) << "poll " << poll;
            // The very next poll has no value, so the value is only set on those polls.
            EXPECT_FALSE(DisplayAtPoll(poll + 1, QStringLiteral("P"), row.value, row.total)
                             .value.has_value());
        }
    }
}

TEST(ProgressDisplay, TextAndRange)
{
    // The count in the text starts at poll 50, which shows 0; poll 57 shows 7.
    EXPECT_EQ(DisplayAtPoll(50, QStringLiteral("Processing: a.doc"), 25, 4).text,
              QStringLiteral("Processing: a.doc, Please wait.. 0"));
    EXPECT_EQ(DisplayAtPoll(57, QString(), 25, 4).text, QStringLiteral("Please wait.. 7"));
    // A total and value of zero are refused with a StepError.
    EXPECT_THROW(DisplayAtPoll(50, QString(), 0, 0), StepError);

    // Halves go to the even neighbour: 0.5 to 0, 1.5 and 2.5 to 2, 3.5 to 4, -1.5 to -2. Other
    // fractions go to the nearest whole number.
    const std::pair<double, double> halves[] = {{0.5, 0},   {1.5, 2},  {2.5, 2},  {3.5, 4},
                                                {-1.5, -2}, {2.49, 2}, {2.51, 3}, {7, 7}};
    for (auto [x, rounded] : halves)
        EXPECT_EQ(RoundHalfEven(x), rounded) << x;
    // ShownValue keeps the value within 0..100 and rounds it, so 120 gives 100, -3 gives 0 and
    // 33.5 gives 34.
    EXPECT_EQ(ShownValue(120), 100);
    EXPECT_EQ(ShownValue(-3), 0);
    EXPECT_EQ(ShownValue(33.5), 34);
    // WaitingText adds the seconds with " s". Without a prefix it starts at "Please wait" with no
    // comma.
    EXPECT_EQ(WaitingText(QStringLiteral("Processing: a.doc"), 12),
              QStringLiteral("Processing: a.doc, Please wait.. 12 s"));
    EXPECT_EQ(WaitingText(QString(), 0), QStringLiteral("Please wait.. 0 s"));
}

}  // namespace
