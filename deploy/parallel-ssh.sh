#!/bin/bash
# quillmark-batch on a few machines over SSH with GNU Parallel: 16 shards handed to the
# machines of hosts.txt (one "user@host" a line, each with quillmark-converter installed and the
# same shared folder mounted at /shared), one shard at a time per machine, 4 workers each.
# More shards than machines, so a fast machine takes more of them.
#
# --joblog + --resume-failed: running this line again reruns only the shards that failed, and
# --skip-existing makes those convert only what is missing. Totals at the end.
parallel --sshloginfile hosts.txt --jobs 1 --joblog quillmark-shards.log --resume-failed \
    quillmark-batch --skip-existing --jobs 4 --shard {}/16 --report-dir /shared/reports \
    -o /shared/tiff /shared/collection ::: $(seq 0 15)
quillmark-batch --merge-reports /shared/reports
