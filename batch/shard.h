#pragma once
// Splitting one collection between several copies of the batch that never talk to each other
// (the tasks of a Slurm array, the pods of a Kubernetes Indexed Job, machines driven by GNU
// Parallel). Every copy walks the whole collection and keeps the documents of its own shard:
//
//   shard = FNV-1a 64 (the document's path below its INPUT folder, UTF-8, "/"-separated) mod N
//
// The hash is fixed by its definition, not by a library or a seed, so every machine computes
// the same split whatever its build, and the split does not depend on where the collection is
// mounted. A document named by itself is keyed by its file name.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "input_walk.h"

inline constexpr int kMaxShards = 1000000;

struct Shard {
    int index = 0;  // from 0 to count - 1
    int count = 1;
    bool operator==(const Shard&) const = default;
};

// FNV-1a, 64 bits: offset basis 0xcbf29ce484222325, prime 0x100000001b3.
quint64 Fnv1a64(const QByteArray& bytes);

// The path the shard is computed from.
QString ShardKey(const FoundDocument& document);

int ShardOf(const QString& key, int count);

// "K/N" as given to --shard. nullopt with *error saying what is wrong.
std::optional<Shard> ParseShard(const QString& text, QString* error);

// "N" as given to --shards or QUILLMARK_SHARDS; `name` is what the message calls it.
std::optional<int> ParseShardCount(const QString& text, const QString& name, QString* error);

// The shard this copy converts. From the command line (--shard K/N) when given; otherwise from
// the scheduler's environment:
//   SLURM_ARRAY_TASK_ID with SLURM_ARRAY_TASK_MIN and _MAX (K = ID - MIN, N = MAX - MIN + 1;
//     SLURM_ARRAY_TASK_COUNT, when set, must agree: an array with steps or gaps is refused),
//     or with SLURM_ARRAY_TASK_COUNT alone (K = ID, N = COUNT);
//   JOB_COMPLETION_INDEX (Kubernetes Indexed Jobs) as K.
// `shards` (--shards N, else QUILLMARK_SHARDS) fixes N; the task's id or index is then K
// itself, so rerunning one task (sbatch --array=2) does the same shard as before.
// Neither: the whole collection (0/1). False with a one-line *error when the values are
// invalid or do not fit together. *source says where the shard came from, for the log.
using EnvironmentLookup = std::function<QString(const char* name)>;
bool ResolveShard(const std::optional<Shard>& given, int shards, const EnvironmentLookup& env,
                  Shard* shard, QString* source, QString* error);
