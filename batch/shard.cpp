/*
 * Decides which shard this copy converts and which shard each document falls in. A document's key
 * is its path below INPUT; the key's UTF-8 bytes are hashed with FNV-1a 64 and reduced modulo the
 * count, so equal keys and counts give equal shards on every machine. The shard comes from --shard
 * K/N, or from scheduler variables together with an optional count from --shards or
 * QUILLMARK_SHARDS. Every number goes through one plain-digit parser. Failures return false or
 * nullopt with a one-line message in *error.
 */
#include "shard.h"

#include <algorithm>

namespace {

// A whole number from min to max written in plain digits (no sign, no spaces).
std::optional<qint64> Number(const QString& text, qint64 min, qint64 max)
{
    // At most 18 digits keeps the value below the largest qint64, so toLongLong cannot overflow
    // before the range check. A sign, a space or empty text is refused, so "+5" and " 5" fail,
    // while "05" reads as 5.
    if (text.isEmpty() || text.size() > 18 ||
        !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const qint64 value = text.toLongLong();
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

// An environment variable's whole-number value; nullopt and *error when it is not one.
std::optional<qint64> EnvNumber(const EnvironmentLookup& env, const char* name, QString* error)
{
    const QString text = env(name);
    // Environment values are capped at 2^40. They are narrowed to int only after being checked
    // against a shard count or kMaxShards.
    const auto value = Number(text, 0, 1LL << 40);
    if (!value)
        *error = QStringLiteral("%1 is \"%2\"; expected a whole number").arg(name, text);
    return value;
}

}  // namespace

quint64 Fnv1a64(const QByteArray& bytes)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        // Each byte is taken unsigned, so UTF-8 bytes above 127 mix in as 128 to 255, not as
        // negative values.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

QString ShardKey(const FoundDocument& document)
{
    // Folder "a/b" and name "c.docx" give the key "a/b/c.docx"; a document with no folder is keyed
    // by its bare name.
    return document.relativeFolder.isEmpty() ? document.name
                                             : document.relativeFolder + u'/' + document.name;
}

int ShardOf(const QString& key, int count)
{
    // count must be at least 1. The parsers here only give counts from 1 to kMaxShards.
    return static_cast<int>(Fnv1a64(key.toUtf8()) % static_cast<quint64>(count));
}

std::optional<int> ParseShardCount(const QString& text, const QString& name, QString* error)
{
    if (const auto count = Number(text, 1, kMaxShards))
        return static_cast<int>(*count);
    *error = QStringLiteral("%1 is \"%2\"; expected a number of shards from 1 to %3")
                 .arg(name, text)
                 .arg(kMaxShards);
    return std::nullopt;
}

std::optional<Shard> ParseShard(const QString& text, QString* error)
{
    const qsizetype slash = text.indexOf(u'/');
    // With no slash, indexOf gives -1 and left(-1) returns the whole text. The count is then
    // nullopt, so "3" on its own is refused.
    const auto index = Number(text.left(slash), 0, kMaxShards - 1);
    const auto count = slash < 0 ? std::nullopt : Number(text.mid(slash + 1), 1, kMaxShards);
    // The index must also be below the count: "3/4" is shard 3 of 4, while "4/4" is refused.
    if (!index || !count || *index >= *count) {
        *error = QStringLiteral(
                     "--shard is \"%1\"; expected K/N, this copy's shard K from 0 to "
                     "N-1 of N shards (N up to %2), as in 0/4")
                     .arg(text)
                     .arg(kMaxShards);
        return std::nullopt;
    }
    return Shard {static_cast<int>(*index), static_cast<int>(*count)};
}

bool ResolveShard(const std::optional<Shard>& given, int shards, const EnvironmentLookup& env,
                  Shard* shard, QString* source, QString* error)
{
    if (given) {
        *shard = *given;
        *source = QStringLiteral("--shard");
        return true;
    }
    // A variable that is set but empty counts as unset.
    const auto isSet = [&](const char* name) { return !env(name).isEmpty(); };
    QString countSource = QStringLiteral("--shards");
    // A non-zero --shards overrides QUILLMARK_SHARDS. countSource names whichever one gave the
    // count, for the messages.
    if (shards == 0 && isSet("QUILLMARK_SHARDS")) {
        const auto count = ParseShardCount(env("QUILLMARK_SHARDS"), "QUILLMARK_SHARDS", error);
        if (!count)
            return false;
        shards = *count;
        countSource = QStringLiteral("QUILLMARK_SHARDS");
    }
    const bool slurm = isSet("SLURM_ARRAY_TASK_ID");
    const bool kubernetes = isSet("JOB_COMPLETION_INDEX");
    if (slurm && kubernetes) {
        *error = QStringLiteral(
            "both SLURM_ARRAY_TASK_ID and JOB_COMPLETION_INDEX are set; "
            "give the shard with --shard K/N");
        return false;
    }
    // Without a scheduler index, a count alone cannot say which shard this is. With neither, the
    // default Shard means 0 of 1, and the empty source means no sharding.
    if (!slurm && !kubernetes) {
        if (shards > 0) {
            *error = QStringLiteral(
                         "%1 gives the number of shards, but not which one this is: "
                         "run as a Slurm array task or a Kubernetes Indexed Job, or "
                         "give --shard K/N")
                         .arg(countSource);
            return false;
        }
        *shard = Shard {};
        source->clear();
        return true;
    }

    const char* indexName = slurm ? "SLURM_ARRAY_TASK_ID" : "JOB_COMPLETION_INDEX";
    const auto id = EnvNumber(env, indexName, error);
    if (!id)
        return false;
    // With a fixed count, the index is K unchanged: SLURM_ARRAY_TASK_ID 7 with --shards 10 gives
    // shard 7 of 10, and the array's range is never read.
    if (shards > 0) {
        if (*id >= shards) {
            *error = QStringLiteral("%1 is %2, but %3 gives %4 shards, numbered from 0 to %5")
                         .arg(indexName)
                         .arg(*id)
                         .arg(countSource)
                         .arg(shards)
                         .arg(shards - 1);
            return false;
        }
        *shard = Shard {static_cast<int>(*id), shards};
        *source =
            QStringLiteral("%1=%2, %3 %4").arg(indexName).arg(*id).arg(countSource).arg(shards);
        return true;
    }
    // Only Slurm can supply the count from its own variables; a Kubernetes index needs the count
    // given.
    if (kubernetes) {
        *error = QStringLiteral(
            "JOB_COMPLETION_INDEX is set, but not the number of shards: give "
            "--shards N or set QUILLMARK_SHARDS to the Job's completions");
        return false;
    }

    const bool hasCount = isSet("SLURM_ARRAY_TASK_COUNT");
    const bool hasRange = isSet("SLURM_ARRAY_TASK_MIN") || isSet("SLURM_ARRAY_TASK_MAX");
    std::optional<qint64> count, min, max;
    // The assignments inside these conditions fill count, min and max only for the variables that
    // are set, and stop at the first one that does not parse.
    if (hasCount && !(count = EnvNumber(env, "SLURM_ARRAY_TASK_COUNT", error)))
        return false;
    if (hasRange && (!(min = EnvNumber(env, "SLURM_ARRAY_TASK_MIN", error)) ||
                     !(max = EnvNumber(env, "SLURM_ARRAY_TASK_MAX", error))))
        return false;
    qint64 index = *id, total = 0;
    if (hasRange) {
        if (*min > *max || *id < *min || *id > *max) {
            *error = QStringLiteral(
                         "SLURM_ARRAY_TASK_ID %1 is not within SLURM_ARRAY_TASK_MIN "
                         "%2 and SLURM_ARRAY_TASK_MAX %3")
                         .arg(*id)
                         .arg(*min)
                         .arg(*max);
            return false;
        }
        // ID 7 with MIN 5 and MAX 8 gives shard 2 of 4. A COUNT that is set must equal the range's
        // length. An array 5-11 with step 2 (MIN 5, MAX 11, COUNT 4) is therefore refused, because
        // its range would claim 7 shards.
        index = *id - *min;
        total = *max - *min + 1;
        if (count && *count != total) {
            *error = QStringLiteral(
                         "the Slurm array %1-%2 has %3 tasks, not one per number: "
                         "submit a range without steps or gaps (--array=0-%4), or "
                         "give --shards N")
                         .arg(*min)
                         .arg(*max)
                         .arg(*count)
                         .arg(*count - 1);
            return false;
        }
    } else if (count) {
        // Without a range, the ID is K and COUNT is N; ID 4 with COUNT 4 is refused.
        total = *count;
        if (index >= total) {
            *error = QStringLiteral(
                         "SLURM_ARRAY_TASK_ID %1 is not below SLURM_ARRAY_TASK_COUNT "
                         "%2; number the tasks from 0 or give --shards N")
                         .arg(*id)
                         .arg(*count);
            return false;
        }
    } else {
        *error = QStringLiteral(
            "SLURM_ARRAY_TASK_ID is set without SLURM_ARRAY_TASK_COUNT or "
            "SLURM_ARRAY_TASK_MIN and _MAX; give --shards N");
        return false;
    }
    // Either way the task total must be from 1 to kMaxShards before it is narrowed to int.
    if (total < 1 || total > kMaxShards) {
        *error = QStringLiteral("the Slurm array has %1 tasks; at most %2 shards are possible")
                     .arg(total)
                     .arg(kMaxShards);
        return false;
    }
    *shard = Shard {static_cast<int>(index), static_cast<int>(total)};
    *source = hasRange ? QStringLiteral("Slurm array task %1 of %2-%3").arg(*id).arg(*min).arg(*max)
                       : QStringLiteral("Slurm array task %1 of %2").arg(*id).arg(total);
    return true;
}
