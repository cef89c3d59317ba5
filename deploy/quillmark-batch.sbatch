#!/bin/bash
# quillmark-batch as a Slurm job array: every array task converts its own shard of the
# collection (quillmark-batch reads SLURM_ARRAY_TASK_ID and the array's size), all writing into
# one output tree on shared storage.
#
#   sbatch --array=0-99 quillmark-batch.sbatch /shared/collection /shared/tiff
#
# Rerunning one task (after a crash, a time limit) converts only what its shard is missing;
# name the number of shards, since an array of one task would otherwise be the whole collection:
#
#   QUILLMARK_SHARDS=100 sbatch --array=17 quillmark-batch.sbatch /shared/collection /shared/tiff
#
# Totals once all tasks have ended:  quillmark-batch --merge-reports /shared/tiff.reports
#
# Size each task from measured figures (README, "Converting very large collections"): one
# worker per CPU, 300-380 MB resident per worker, so 500 MB per CPU leaves room.
#SBATCH --job-name=quillmark
#SBATCH --cpus-per-task=4
#SBATCH --mem-per-cpu=500M
#SBATCH --time=04:00:00
#SBATCH --output=quillmark-%A_%a.log
set -euo pipefail

input=${1:?usage: sbatch --array=0-N quillmark-batch.sbatch INPUT_DIR OUTPUT_DIR [REPORT_DIR]}
output=${2:?usage: sbatch --array=0-N quillmark-batch.sbatch INPUT_DIR OUTPUT_DIR [REPORT_DIR]}
reports=${3:-${output%/}.reports}   # one report-K.jsonl per task, outside the TIFF tree

# --skip-existing: a task that runs again does only what is missing. The program installed by
# the quillmark-converter package, unless QUILLMARK_BATCH names another build.
exec "${QUILLMARK_BATCH:-/usr/bin/quillmark-batch}" --skip-existing \
    --jobs "${SLURM_CPUS_PER_TASK:-1}" --report-dir "$reports" -o "$output" "$input"
