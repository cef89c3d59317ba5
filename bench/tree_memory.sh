# Sourced by the benchmarks: the resident memory of a process and everything below it.

# Prints the summed resident set (KB) of the process `root` and all its descendants.
tree_rss_kb() {  # root
    ps -e -o pid=,ppid=,rss= | awk -v root="$1" '
        { parent[$1] = $2; rss[$1] = $3 }
        END {
            for (p in rss) {
                q = p
                while (q != "" && q != 0 && q != root) q = parent[q]
                if (q == root) sum += rss[p]
            }
            print sum + 0
        }'
}
