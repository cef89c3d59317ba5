#!/usr/bin/env bash
# quillmark-batch under Slurm: a single-node cluster on this machine (slurmctld, slurmd and a
# munged of its own, configured in a temporary folder), an array job of 4 tasks running
# deploy/quillmark-batch.sbatch over INPUT_DIR, and a check that the scheduler's split and the
# batch's agree: every document of INPUT_DIR has its TIFF in OUTPUT_DIR, once, whole.
# Prints each task's shard, time and pages, and the totals; exits 1 when a document is missing,
# 2 when the cluster cannot be set up.
#
# Installs Debian's slurm-wlm and munge when missing (apt-get, through sudo when not root). The
# daemons run in the foreground of this script and are ended by their process ids when it
# ends, whatever the reason; the machine's own Slurm or munge, if any, are not touched (other
# ports, another socket).
#
# Usage: bench/slurm_array.sh INPUT_DIR OUTPUT_DIR   (QM_BIN_DIR: the programs, default build/bin)
# 40 documents of the corpus, for instance:
#   mkdir in40 && awk -F'\t' 'NR>1 && $8<=10 && $10!~/lo=failed/ {print $1}' \
#       ../shared/corpus/MANIFEST.tsv | head -40 | xargs -I{} cp ../shared/corpus/{} in40/
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${QM_BIN_DIR:-$top/build/bin}
tasks=4
if [ $# -ne 2 ] || [ ! -d "$1" ]; then
    echo "usage: $0 INPUT_DIR OUTPUT_DIR" >&2
    exit 2
fi
input=$(realpath "$1")
output=$(realpath -m "$2")
batch=$bin/quillmark-batch
[ -x "$batch" ] && [ -x "$bin/QuillmarkWorker.exe" ] || {
    echo "no $batch or QuillmarkWorker.exe beside it (build first, or set QM_BIN_DIR)" >&2
    exit 2
}
started=$(date +%s.%N)
seconds_since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
missing=()
for program in slurmctld slurmd sbatch munged mungekey; do
    command -v "$program" > /dev/null || PATH=$PATH:/usr/sbin command -v "$program" > /dev/null ||
        missing+=("$program")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing slurm-wlm and munge (missing: ${missing[*]})"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        slurm-wlm munge > /dev/null || { echo "cannot install slurm-wlm and munge" >&2; exit 2; }
fi
export PATH=$PATH:/usr/sbin
# The daemons run as this user; slurmd starts the tasks as the submitting user, so both are
# this user too.
user=$(id -un)

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmark-slurm.XXXXXX")
chmod 700 "$work"
pids=()
cleanup() {
    local status=$?
    # The tasks first (while slurmctld can still cancel them), then the daemons, newest first.
    [ -n "${job:-}" ] && scancel "$job" 2> /dev/null
    for (( i = ${#pids[@]} - 1; i >= 0; i-- )); do kill "${pids[i]}" 2> /dev/null; done
    for pid in "${pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2> /dev/null
    done
    wait 2> /dev/null
    if [ "$status" -eq 2 ]; then  # the cluster did not come up: what the daemons said
        for log in "$work"/*.log; do
            [ -s "$log" ] && { echo "--- $(basename "$log") (last lines)"; tail -n 15 "$log"; } >&2
        done
    fi
    [ -n "${QM_KEEP:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

fail() { echo "$*" >&2; exit 2; }
wait_for() {  # seconds, description, command...
    local limit=$1 what=$2
    shift 2
    for _ in $(seq $((limit * 5))); do "$@" > /dev/null 2>&1 && return 0; sleep 0.2; done
    fail "$what did not come up within $limit s (logs in $work)"
}

# munge: a key and a socket of its own.
mkdir -p "$work/munge" "$work/state" "$work/spool" "$work/logs"
mungekey --create --keyfile="$work/munge/munge.key" || fail "cannot create a munge key"
socket=$work/munge/munge.socket
munged --foreground --force --socket="$socket" --key-file="$work/munge/munge.key" \
    --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/seed" \
    --log-file="$work/munged.log" > "$work/munged.out" 2>&1 &
pids+=($!)
wait_for 10 munged munge --socket="$socket" -n

host=$(hostname -s)
cpus=$(nproc)
memory_mb=$(awk '/MemTotal/ { print int($2 / 1024 * 0.9) }' /proc/meminfo)
port=$(( 20000 + RANDOM % 20000 ))
export SLURM_CONF=$work/slurm.conf
cat > "$SLURM_CONF" << CONF
ClusterName=quillmark-bench
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU_Memory
ReturnToService=2
MinJobAge=3600
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory_mb State=UNKNOWN
PartitionName=bench Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -D -i > "$work/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D > "$work/slurmd.out" 2>&1 &
pids+=($!)
node_idle() { [ "$(sinfo -h -N -o %t 2> /dev/null)" = idle ]; }
wait_for 60 "the Slurm node" node_idle
echo "cluster up in $(seconds_since "$started") s"

rm -rf "$output" "$output.reports"
mkdir -p "$output"
export QUILLMARK_BATCH=$batch
submitted=$(date +%s.%N)
# One CPU per task; as many tasks run at once as the machine has cores.
job=$(sbatch --parsable --array=0-$((tasks - 1)) --cpus-per-task=1 --chdir="$work" \
          --output="$work/logs/task-%a.log" "$top/deploy/quillmark-batch.sbatch" \
          "$input" "$output" "$output.reports") || fail "sbatch refused the job"
job=${job%%;*}
job_done() { [ -z "$(squeue -h -j "$job" 2> /dev/null)" ]; }
for _ in $(seq 3000); do job_done && break; sleep 0.2; done
job_done || { echo "the array job did not end within 10 minutes" >&2; exit 1; }
array_seconds=$(seconds_since "$submitted")
finished_job=$job
job=

# Each task: its shard, its state and exit code by Slurm, and the batch's own summary.
status=0
echo
printf '%-5s %-9s %-6s %-10s %s\n' task state exit shard "batch summary"
for (( k = 0; k < tasks; k++ )); do
    info=$(scontrol -o show job "${finished_job}_$k" 2> /dev/null)
    state=$(sed -n 's/.* JobState=\([^ ]*\).*/\1/p' <<< "$info")
    code=$(sed -n 's/.* ExitCode=\([^ ]*\).*/\1/p' <<< "$info")
    log=$work/logs/task-$k.log
    shard=$(sed -n 's/^quillmark-batch: shard \([0-9]*\) of \([0-9]*\) .*: \([0-9]*\) of .*/\1\/\2 (\3)/p' "$log")
    summary=$(grep -E '^quillmark-batch: [0-9]+ converted' "$log" | tail -n 1 | sed 's/^quillmark-batch: //')
    printf '%-5s %-9s %-6s %-10s %s\n' "$k" "${state:-?}" "${code:-?}" "${shard:-?}" "${summary:-?}"
    [ "$state" = COMPLETED ] || { status=1; echo "task $k did not complete:" >&2; tail -n 5 "$log" >&2; }
done

# Every document below INPUT_DIR (the types the batch takes, hidden names left out) must have
# its TIFF: the same path below OUTPUT_DIR with ".tiff", or "NAME (2).tiff" ... for documents
# that would make the same TIFF.
types=$("$batch" --help | sed -n 's/^Document types taken from folders: \([^(]*\) (.*/\1/p' | tr -d ' ')
[ -n "$types" ] || fail "cannot read the document types from quillmark-batch --help"
expr=()
for type in ${types//,/ }; do expr+=(-o -iname "*.$type"); done
documents=0 missing=0
declare -A seen=()
while IFS= read -r -d '' document; do
    relative=${document#"$input"/}
    stem=${relative%.*}
    n=$(( ${seen[$stem]:-0} + 1 ))
    seen[$stem]=$n
    tiff=$output/$stem.tiff
    [ "$n" -gt 1 ] && tiff="$output/$stem ($n).tiff"
    documents=$((documents + 1))
    if [ ! -f "$tiff" ] || ! tiffinfo "$tiff" > /dev/null 2>&1; then
        echo "missing or unreadable: $tiff (for $document)" >&2
        missing=$((missing + 1))
    fi
done < <(find -L "$input" -name '.*' -prune -o -type f \( -false "${expr[@]}" \) -print0 | sort -z)
tiffs=$(find "$output" -type f | wc -l)

echo
"$batch" --merge-reports "$output.reports" || status=1
echo "documents: $documents, TIFFs: $tiffs, missing: $missing"
echo "array job of $tasks tasks: $array_seconds s from submission to the last task's end;" \
     "$(seconds_since "$started") s in all, cluster set-up included"
if [ "$missing" -gt 0 ] || [ "$tiffs" -ne "$documents" ] || [ "$documents" -eq 0 ]; then
    echo "FAILED: $missing of $documents documents without their TIFF, $tiffs files in $output" >&2
    status=1
fi
exit "$status"
