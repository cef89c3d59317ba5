// Times the "Add All Word Files In Folder" walk against find(1) on the same tree, side by side,
// and measures the longest time the event loop had to wait during the walk.
//
//   folder_scan_bench --make-tree DIR [FOLDERS FILES_PER_FOLDER]
//   folder_scan_bench [--rounds N] DIR
#include "folder_scan.h"
#include "paths.h"
#include "prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <sys/resource.h>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// No dialogs in a benchmark: error reports are counted, everything else is declined.
class CountingPrompts : public Prompts {
public:
    // Counts every errorReport call made during one scan; scanLikeTheButton prints the total to
    // stderr when it is not zero, while the reports themselves are printed as they come.
    int reports = 0;
    void message(const QString&) override {}
    // Any yes/no question the walk asks is answered no, so a benchmark run never waits on a user.
    bool question(const QString&) override { return false; }
    void errorReport(const QString& text) override
    {
        ++reports;
        std::fprintf(stderr, "error report: %s\n", qPrintable(text));
    }
    // Requests for text, files or a folder get an empty answer, which the caller sees as
    // cancelled.
    std::optional<QString> input(const QString&, const QString&) override { return {}; }
    QStringList openFiles(const OpenFilesRequest&) override { return {}; }
    QString pickFolder(const QString&, const QString&) override { return {}; }
    void openFolder(const QString&) override {}
};

// Breadth first, ten sub-folders a folder, until `folders` exist; each folder gets the same
// mix of names: 8 of 20 match "*.doc" in some letter case.
int makeTree(const QString& root, int folders, int filesPerFolder)
{
    // The 20 suffixes are used in turn as f % 20; "doc" (six times), "DOC" and "Doc" are the 8
    // that find's case-blind -iname "*.doc" matches, while "docx" is not matched. With fewer than
    // 20 files a folder, only the matches among the first suffixes are made.
    static const char* const kKinds[] = {"doc",  "docx", "pdf", "doc",  "txt", "DOC",  "doc",
                                         "docx", "pdf",  "doc", "txt",  "doc", "docx", "pdf",
                                         "Doc",  "txt",  "doc", "docx", "pdf", "txt"};
    // Breadth first: queue[next] is the folder whose children are being added. For example,
    // folders = 25 gives root, then root/Folder 0 to 9 (11 entries), then ten under root/Folder 0
    // (21 entries), then four under root/Folder 1 (25). With folders of 1 or less only root is
    // made.
    std::vector<QString> queue {root};
    for (size_t next = 0; queue.size() < size_t(folders); ++next)
        for (int k = 0; k < 10 && queue.size() < size_t(folders); ++k)
            queue.push_back(queue[next] + QStringLiteral("/Folder %1").arg(k));
    for (const QString& folder : queue) {
        // mkpath also makes any missing parents; on failure the comma expression prints and
        // returns 1 as the exit code.
        if (!QDir().mkpath(folder))
            return std::fprintf(stderr, "cannot create %s\n", qPrintable(folder)), 1;
        for (int f = 0; f < filesPerFolder; ++f) {
            // Each file holds one byte, so none is empty.
            QFile file(folder + QStringLiteral("/Document %1.%2").arg(f).arg(kKinds[f % 20]));
            if (!file.open(QIODevice::WriteOnly))
                return std::fprintf(stderr, "cannot create %s\n", qPrintable(file.fileName())), 1;
            file.write("x");
        }
    }
    // The totals are worked out from the queue size and the per-folder count, not counted on disk.
    std::printf("tree: %zu folders, %zu files in %s\n", queue.size(),
                queue.size() * size_t(filesPerFolder), qPrintable(root));
    return 0;
}

// CPU time (user + system) used so far by this process or by its waited-for children.
qint64 cpuMs(int who)
{
    // Zeroed first, so if getrusage fails the result is 0.
    rusage usage {};
    ::getrusage(who, &usage);
    // Whole seconds and microseconds are summed separately; the two microsecond fields add up to
    // under two million, so their share is under 2000 ms.
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// The probe time is not stored; main derives it as ms - walkMs - listMs.
struct ScanResult {
    qint64 ms;
    qint64 cpuMs;
    qint64 walkMs;
    qint64 listMs;
    qint64 longestGapMs;
    qsizetype files;
};

// The button's walk without the window: the folder walk, then each folder listed and each
// name probed again as the list's file filter does.
ScanResult scanLikeTheButton(const QString& root)
{
    CountingPrompts prompts;
    QElapsedTimer clock;
    // lastTick starts at 0 and is the clock time of the last timer tick; longestGap is the largest
    // distance between ticks.
    qint64 lastTick = 0, longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(2);
    // The 2 ms timer can only fire when something in the scan lets the event loop run, so a long
    // gap here means the loop was blocked that long.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    ticker.start();
    const qint64 cpuBefore = cpuMs(RUSAGE_SELF);
    clock.start();

    QStringList rows;
    // Entries are expected to end in kPathSeparator; the loop below removes it with chopped(1)
    // before listing.
    QStringList folders {root + kPathSeparator};
    GetSubDirectories2016(folders, true, prompts);
    const qint64 walkMs = clock.elapsed();
    qint64 listMs = 0;
    for (const QString& entry : std::as_const(folders)) {
        const QString folder = entry.chopped(1);
        const qint64 before = clock.elapsed();
        // Listing time is summed separately from the walk, so the per-name probes are what remain
        // of the total.
        const QStringList names = ListFilesInFolder(folder, QStringLiteral("*.doc"));
        listMs += clock.elapsed() - before;
        for (const QString& name : names) {
            const QString path = folder + kPathSeparator + name;
            // Only names that FileExistsByOpen confirms become rows, as the list's file filter
            // does.
            if (FileExistsByOpen(path))
                rows << path;
        }
    }
    const qint64 ms = clock.elapsed();
    // Covers the stretch from the last tick to the end; if no tick ever fired, the whole scan
    // counts as one wait.
    longestGap = std::max(longestGap, ms - lastTick);
    if (prompts.reports)
        std::fprintf(stderr, "%d error reports during the scan\n", prompts.reports);
    return {ms, cpuMs(RUSAGE_SELF) - cpuBefore, walkMs, listMs, longestGap, rows.size()};
}

struct FindResult {
    qint64 ms;
    qint64 cpuMs;
    qsizetype files;
};

FindResult runFind(const QString& root)
{
    // RUSAGE_CHILDREN only counts children that have been waited for; waitForFinished below reaps
    // find, so the difference is find's own CPU time.
    const qint64 cpuBefore = cpuMs(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    QProcess find;
    // -iname matches case-blind, like the tree's mix of "doc", "DOC" and "Doc".
    find.start(QStringLiteral("find"), {root, "-type", "f", "-iname", "*.doc"});
    // -1 waits with no timeout.
    find.waitForFinished(-1);
    const QByteArray out = find.readAllStandardOutput();
    const qint64 ms = clock.elapsed();
    // Files are counted as lines of find's output.
    return {ms, cpuMs(RUSAGE_CHILDREN) - cpuBefore, out.count('\n')};
}

qint64 median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    // With an even count the two middle values are averaged in integer arithmetic; for example {1,
    // 2, 3, 4} gives (2 + 3) / 2 = 2.
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // The tree defaults to 5000 folders of 20 files each.
    if (args.value(0) == QStringLiteral("--make-tree") && args.size() >= 2)
        return makeTree(QDir(args[1]).absolutePath(), args.value(2, "5000").toInt(),
                        args.value(3, "20").toInt());
    int rounds = 5;
    // --rounds is only recognised as the first argument; values below 1, or text that toInt cannot
    // read, give one round.
    if (args.value(0) == QStringLiteral("--rounds")) {
        rounds = std::max(1, args.value(1).toInt());
        args = args.mid(2);
    }
    // After the options exactly one argument must remain, and it must be an existing directory.
    if (args.size() != 1 || !QFileInfo(args[0]).isDir()) {
        std::fprintf(stderr,
                     "usage: folder_scan_bench --make-tree DIR [FOLDERS FILES]\n"
                     "       folder_scan_bench [--rounds N] DIR\n");
        return 2;
    }
    const QString root = QDir(args[0]).absolutePath();

    // One round of each first, uncounted, so both read a warm cache.
    runFind(root);
    scanLikeTheButton(root);

    std::vector<qint64> findMs, scanMs, findCpu, scanCpu, gaps;
    std::printf(
        "round   find ms   scan ms (walk/list/probe)   ratio   longest wait ms   files "
        "(find/scan)\n");
    for (int r = 1; r <= rounds; ++r) {
        // Alternate who goes first, so neither always gets the other's leftovers.
        FindResult f {};
        ScanResult s {};
        // Odd rounds run find first, even rounds the scan.
        if (r % 2) {
            f = runFind(root);
            s = scanLikeTheButton(root);
        } else {
            s = scanLikeTheButton(root);
            f = runFind(root);
        }
        findMs.push_back(f.ms);
        scanMs.push_back(s.ms);
        gaps.push_back(s.longestGapMs);
        findCpu.push_back(f.cpuMs);
        scanCpu.push_back(s.cpuMs);
        // The ratio is scan time over find time, with the divisor held at 1 ms or more so that a
        // very fast find does not divide by zero.
        std::printf("%5d %9lld %9lld (%lld/%lld/%lld) %7.2f %17lld   %lld/%lld%s\n", r,
                    (long long)f.ms, (long long)s.ms, (long long)s.walkMs, (long long)s.listMs,
                    (long long)(s.ms - s.walkMs - s.listMs),
                    double(s.ms) / double(std::max<qint64>(1, f.ms)), (long long)s.longestGapMs,
                    (long long)f.files, (long long)s.files,
                    f.files == s.files ? "" : "  (counts differ!)");
    }
    const qint64 mf = median(findMs), ms = median(scanMs);
    std::printf("\nmedian: find %lld ms, scan %lld ms, ratio %.2f (target: at most 3)\n",
                (long long)mf, (long long)ms, double(ms) / double(std::max<qint64>(1, mf)));
    const qint64 cf = median(findCpu), cs = median(scanCpu);
    std::printf("median CPU time (user + system): find %lld ms, scan %lld ms, ratio %.2f\n",
                (long long)cf, (long long)cs, double(cs) / double(std::max<qint64>(1, cf)));
    // The worst is the largest longest wait over all counted rounds.
    std::printf(
        "longest wait of the event loop: median %lld ms, worst %lld ms "
        "(target: at most 50)\n",
        (long long)median(gaps), (long long)*std::max_element(gaps.begin(), gaps.end()));
    return 0;
}
