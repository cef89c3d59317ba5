// Splitting a collection between copies of the batch: the hash every machine must agree on,
// and the shard read from the command line or the scheduler's environment.
#include <gtest/gtest.h>
#include <QMap>

#include "shard.h"

namespace {

// Pins the key hash to published values and pins a handful of key and count pairs to fixed shards,
// so every copy of the batch, on any machine or build, splits a collection the same way; a count
// of 1 must put every key in shard 0.
TEST(Shard, HashIsFnv1a64AndGivesTheSameShardOnEveryMachine)
{
    // The published FNV-1a 64 test values.
    EXPECT_EQ(Fnv1a64(""), 0xcbf29ce484222325ULL);
    // With the empty input giving the starting value alone, these two check the per-byte step of
    // FNV-1a: each byte is xored in, then the value is multiplied by the FNV prime.
    EXPECT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(Fnv1a64("foobar"), 0x85944171f73967e8ULL);

    // Shards of fixed paths: a build that hashed otherwise (a seeded hash, UTF-16, "\" between
    // folders) would split a collection differently from the other copies.
    struct Case {
        // Written as UTF-8 and turned into a QString below, so the accented key checks which bytes
        // of the text get hashed.
        const char* key;
        int count;
        int shard;
    };
    for (const Case& c :
         {Case {"a/b.docx", 3, 0}, Case {"a/b.docx", 7, 6}, Case {"a/b.docx", 64, 47},
          Case {"Rapport été/lettre.docx", 7, 0}, Case {"Rapport été/lettre.docx", 64, 6},
          Case {"one.docx", 3, 2}, Case {"one.docx", 7, 3}, Case {"one.docx", 64, 61},
          Case {"one.docx", 1, 0}})
        EXPECT_EQ(ShardOf(QString::fromUtf8(c.key), c.count), c.shard)
            << c.key << " of " << c.count;

    // The key is the path below the INPUT folder, whatever the folder is called on this machine.
    const FoundDocument here {"/mnt/archive/a/b.docx", "a", "b.docx"};
    // Same folder and name under another mount point: only the part below the input folder may
    // reach the key.
    const FoundDocument there {"/srv/nfs/collection/a/b.docx", "a", "b.docx"};
    EXPECT_EQ(ShardKey(here), "a/b.docx");
    EXPECT_EQ(ShardKey(there), ShardKey(here));
    // An empty folder gives the name alone, with no leading slash.
    EXPECT_EQ(ShardKey(FoundDocument {"/x/alone.rtf", "", "alone.rtf"}), "alone.rtf");
}

// Hashes 6400 generated keys over 37 folders for each count. Each shard must hold more than two
// thirds and fewer than three halves of an even share, in integer arithmetic. For 64 shards the
// share is 6400 / 64 = 100, so each size must be above 66 and below 150. For 7 shards the share is
// 914, giving 609 and 1371.
TEST(Shard, EveryKeyFallsInExactlyOneShardAndShardsAreEven)
{
    for (const int count : {1, 3, 7, 64}) {
        std::vector<int> sizes(static_cast<size_t>(count));
        for (int i = 0; i < 6400; ++i) {
            const int shard =
                ShardOf(QStringLiteral("folder %1/document %2.docx").arg(i % 37).arg(i), count);
            // ASSERT rather than EXPECT: an index outside 0..count-1 must stop the test before it
            // is used to index sizes.
            ASSERT_GE(shard, 0);
            ASSERT_LT(shard, count);
            ++sizes[static_cast<size_t>(shard)];
        }
        const auto [least, most] = std::minmax_element(sizes.begin(), sizes.end());
        EXPECT_GT(*least, 6400 / count * 2 / 3) << count << " shards";
        EXPECT_LT(*most, 6400 / count * 3 / 2) << count << " shards";
    }
}

// One row of the table below: what the command line and the environment hold, and what
// ResolveShard must make of them.
struct ShardCase {
    const char* name;
    std::optional<Shard> given;  // --shard
    // 0 when --shards is not given; every case without it uses 0.
    int shards;                  // --shards
    QMap<QString, QString> env;
    std::optional<Shard> expected;  // nullopt: refused
    // Checked with QString::contains, so an empty string matches any text and such a case checks
    // only the shard.
    const char* says;               // part of the source, or of the refusal
};

// Found by gtest through argument-dependent lookup, so a failing case is printed by its name
// instead of as raw bytes.
void PrintTo(const ShardCase& c, std::ostream* os) { *os << c.name; }

class ShardFromEnvironment : public testing::TestWithParam<ShardCase> {};

TEST_P(ShardFromEnvironment, ReadsTheSchedulerOrRefusesSayingWhy)
{
    const ShardCase& c = GetParam();
    // Starts outside every expected value, so a success that never writes the shard fails the
    // comparison.
    Shard shard {99, 99};
    QString source, error;
    // The lambda answers each variable lookup from the case's map. QMap::value gives a null
    // QString for a name the map lacks, and the EmptyVariablesAreUnset case checks that an empty
    // value is treated the same way.
    const bool ok = ResolveShard(
        c.given, c.shards, [&](const char* name) { return c.env.value(name); }, &shard, &source,
        &error);
    if (c.expected) {
        ASSERT_TRUE(ok) << error.toStdString();
        EXPECT_EQ(shard, *c.expected) << shard.index << "/" << shard.count;
        EXPECT_TRUE(source.contains(c.says)) << source.toStdString();
    } else {
        EXPECT_FALSE(ok);
        EXPECT_TRUE(error.contains(c.says)) << error.toStdString();
    }
}

using Env = QMap<QString, QString>;
// ID 6 in the array 5-8: its index is counted from MIN, 6 - 5 = 1, and the range holds 8 - 5 + 1 =
// 4 tasks, matching COUNT, hence Shard {1, 4} in SlurmRangeFromMinAndMax.
const Env kSlurm {{"SLURM_ARRAY_TASK_ID", "6"},
                  {"SLURM_ARRAY_TASK_MIN", "5"},
                  {"SLURM_ARRAY_TASK_MAX", "8"},
                  {"SLURM_ARRAY_TASK_COUNT", "4"}};

// Takes the map by value, so kSlurm itself is never changed; insert replaces a variable already
// present.
Env With(Env env, const QString& name, const QString& value)
{
    env.insert(name, value);
    return env;
}

// Each case's name becomes its test name, so names must be unique and made only of letters, digits
// and underscores. With MIN = MAX = 2 and --shards 4, ID 2 becomes shard 2 of 4. With kSlurm and
// QUILLMARK_SHARDS 10, ID 6 becomes shard 6 of 10, not counted from MIN. Stretching MAX to 11
// gives 7 positions for 4 tasks and is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShardFromEnvironment,
    testing::Values(
        ShardCase {"NothingIsTheWholeCollection", {}, 0, {}, Shard {0, 1}, ""},
        ShardCase {"EmptyVariablesAreUnset",
                   {},
                   0,
                   {{"SLURM_ARRAY_TASK_ID", ""}, {"JOB_COMPLETION_INDEX", ""}},
                   Shard {0, 1},
                   ""},
        ShardCase {"CommandLineWinsOverTheEnvironment", Shard {2, 3}, 0, kSlurm, Shard {2, 3},
                   "--shard"},
        ShardCase {
            "SlurmRangeFromMinAndMax", {}, 0, kSlurm, Shard {1, 4}, "Slurm array task 6 of 5-8"},
        ShardCase {"SlurmCountAlone",
                   {},
                   0,
                   {{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_COUNT", "3"}},
                   Shard {2, 3},
                   "task 2 of 3"},
        ShardCase {"SlurmRerunOfOneTaskWithShards",
                   {},
                   4,
                   {{"SLURM_ARRAY_TASK_ID", "2"},
                    {"SLURM_ARRAY_TASK_MIN", "2"},
                    {"SLURM_ARRAY_TASK_MAX", "2"},
                    {"SLURM_ARRAY_TASK_COUNT", "1"}},
                   Shard {2, 4},
                   "SLURM_ARRAY_TASK_ID=2, --shards 4"},
        ShardCase {"SlurmWithQuillmarkShards",
                   {},
                   0,
                   With(kSlurm, "QUILLMARK_SHARDS", "10"),
                   Shard {6, 10},
                   "QUILLMARK_SHARDS 10"},
        ShardCase {"KubernetesWithShards",
                   {},
                   7,
                   {{"JOB_COMPLETION_INDEX", "0"}},
                   Shard {0, 7},
                   "JOB_COMPLETION_INDEX=0"},
        ShardCase {"KubernetesWithQuillmarkShards",
                   {},
                   0,
                   {{"JOB_COMPLETION_INDEX", "63"}, {"QUILLMARK_SHARDS", "64"}},
                   Shard {63, 64},
                   "QUILLMARK_SHARDS 64"},
        ShardCase {"KubernetesWithoutCount",
                   {},
                   0,
                   {{"JOB_COMPLETION_INDEX", "1"}},
                   {},
                   "give --shards N or set QUILLMARK_SHARDS"},
        ShardCase {"KubernetesIndexBeyondCount",
                   {},
                   3,
                   {{"JOB_COMPLETION_INDEX", "3"}},
                   {},
                   "JOB_COMPLETION_INDEX is 3, but --shards gives 3 shards"},
        ShardCase {"IndexNotANumber",
                   {},
                   3,
                   {{"JOB_COMPLETION_INDEX", "one"}},
                   {},
                   "JOB_COMPLETION_INDEX is \"one\"; expected a whole number"},
        ShardCase {"IndexWithSign",
                   {},
                   0,
                   {{"SLURM_ARRAY_TASK_ID", "-1"}, {"SLURM_ARRAY_TASK_COUNT", "3"}},
                   {},
                   "SLURM_ARRAY_TASK_ID is \"-1\""},
        ShardCase {"SlurmMaxNotANumber",
                   {},
                   0,
                   With(kSlurm, "SLURM_ARRAY_TASK_MAX", "8x"),
                   {},
                   "SLURM_ARRAY_TASK_MAX is \"8x\""},
        ShardCase {"SlurmArrayWithSteps",
                   {},
                   0,
                   With(kSlurm, "SLURM_ARRAY_TASK_MAX", "11"),
                   {},
                   "the Slurm array 5-11 has 4 tasks"},
        ShardCase {"SlurmIdOutsideItsRange",
                   {},
                   0,
                   With(kSlurm, "SLURM_ARRAY_TASK_ID", "9"),
                   {},
                   "not within SLURM_ARRAY_TASK_MIN 5"},
        ShardCase {"SlurmIdNotBelowCount",
                   {},
                   0,
                   {{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_COUNT", "3"}},
                   {},
                   "not below SLURM_ARRAY_TASK_COUNT 3"},
        ShardCase {"SlurmIdAlone", {}, 0, {{"SLURM_ARRAY_TASK_ID", "3"}}, {}, "give --shards N"},
        ShardCase {"BothSchedulers",
                   {},
                   4,
                   With(kSlurm, "JOB_COMPLETION_INDEX", "1"),
                   {},
                   "both SLURM_ARRAY_TASK_ID and JOB_COMPLETION_INDEX"},
        ShardCase {"ShardsWithoutAnIndex",
                   {},
                   4,
                   {},
                   {},
                   "--shards gives the number of shards, but not which one"},
        ShardCase {"QuillmarkShardsWithoutAnIndex",
                   {},
                   0,
                   {{"QUILLMARK_SHARDS", "4"}},
                   {},
                   "QUILLMARK_SHARDS gives the number"},
        ShardCase {"QuillmarkShardsZero",
                   {},
                   0,
                   {{"QUILLMARK_SHARDS", "0"}, {"JOB_COMPLETION_INDEX", "0"}},
                   {},
                   "QUILLMARK_SHARDS is \"0\"; expected a number of shards from 1"}),
    [](const testing::TestParamInfo<ShardCase>& info) { return std::string(info.param.name); });

}  // namespace
