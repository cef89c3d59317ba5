#pragma once
// quillmark-batch --merge-reports DIR: the totals of a sharded batch from the report-K.jsonl
// files its shards wrote into DIR (--report-dir). A shard rerun with --skip-existing appends
// to its file, so a document may have several lines: the latest one says how it ended, and the
// pages of its latest conversion count. A document reported by several shards (an INPUT none of
// them could read) counts once.

#include <QString>

struct MergeOutcome {
    int exitStatus = 0;  // 0 every document converted or up to date, 1 failures or missing or
                         // unreadable reports, 2 no reports in DIR
    QString out;         // the totals and the failed documents, for standard output
    QString err;         // what is wrong with the reports, for standard error
};

MergeOutcome MergeReports(const QString& dir);
