#include "confinement.h"

#include <fcntl.h>
#include <glob.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "failure.h"
#include "library_loader.h"
#include "worker_protocol.h"

namespace {

// Debian 12's kernel headers stop at Landlock's second version; the rest of what we use.
constexpr uint64_t kFsTruncate = 1ULL << 14;    // version 3
constexpr uint64_t kFsIoctlDev = 1ULL << 15;    // version 5
constexpr uint64_t kNetBindTcp = 1ULL << 0;     // version 4
constexpr uint64_t kNetConnectTcp = 1ULL << 1;  // version 4

struct RulesetAttr {  // struct landlock_ruleset_attr as of version 4
    uint64_t handled_access_fs;
    uint64_t handled_access_net;
};

constexpr uint64_t kExecute = LANDLOCK_ACCESS_FS_EXECUTE;
constexpr uint64_t kReadFile = LANDLOCK_ACCESS_FS_READ_FILE;
constexpr uint64_t kReadDir = LANDLOCK_ACCESS_FS_READ_DIR;
constexpr uint64_t kWriteFile = LANDLOCK_ACCESS_FS_WRITE_FILE;
constexpr uint64_t kMakeReg = LANDLOCK_ACCESS_FS_MAKE_REG;
constexpr uint64_t kRemoveFile = LANDLOCK_ACCESS_FS_REMOVE_FILE;

// What a rule on a file (not a folder) may carry.
constexpr uint64_t kFileRights = kExecute | kReadFile | kWriteFile | kFsTruncate | kFsIoctlDev;

// Programs, libraries and data of the system and the engine.
constexpr uint64_t kRunFrom = kExecute | kReadFile | kReadDir;
constexpr uint64_t kReadOnly = kReadFile | kReadDir;
// The output folder: the library writes an unnamed file opened for reading and writing, links
// it in and may rename over an older output, or falls back to a named temporary file.
constexpr uint64_t kWriteInto = kReadFile | kWriteFile | kMakeReg | kRemoveFile | kFsTruncate;
// Folders that are the engine's own (profile, temporary files): everything.
constexpr uint64_t kOwn = ~0ULL;

std::string gNote;

void AddNote(const std::string& text) { gNote += gNote.empty() ? text : " and " + text; }

bool WriteProcFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// A network namespace of our own holds only a loopback device that is down: every connection,
// to another machine or to a server on this one, fails at once. Root may create one directly
// and keeps its rights on every user's files; anyone else needs a user namespace around it, in
// which we stay ourselves so that file ownership means what it did.
// Returns an empty string, or why there is none.
std::string LeaveNetwork()
{
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNET) == 0)
        return {};
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return "unshare: " + qm::ErrnoText(errno);
    // setgroups must be refused before an unprivileged process may map its group.
    WriteProcFile("/proc/self/setgroups", "deny");
    if (!WriteProcFile("/proc/self/uid_map",
                       std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
        !WriteProcFile("/proc/self/gid_map",
                       std::to_string(gid) + " " + std::to_string(gid) + " 1\n"))
        return "the user namespace's identity map: " + qm::ErrnoText(errno);
    return {};
}

#if defined(__x86_64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kAuditArch = 0;  // no filter: the note says so
#endif

// The network namespace takes abstract Unix sockets and every IP address away, but a socket
// with a path is a file, and Landlock does not cover connecting to it: the resolver would send
// a name a document chose to a name service cache's socket on this machine, or the engine reach
// any other local service. A seccomp filter refuses to create Unix sockets (EACCES), so none can
// connect or send anywhere; pairs of connected sockets, which reach nothing outside the
// process, stay allowed. Also refused: the x32 system calls, where the filter's numbers would
// not match. Returns an empty string, or why there is no filter.
std::string DenyUnixSockets()
{
    if (kAuditArch == 0)
        return "seccomp: not built for this processor";
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr uint32_t kFamilyOffset = offsetof(seccomp_data, args[0]);
#else
    constexpr uint32_t kFamilyOffset = offsetof(seccomp_data, args[0]) + 4;
#endif
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1),  // x32
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFamilyOffset),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
        return "seccomp: " + qm::ErrnoText(errno);
    return {};
}

class Ruleset {
public:
    // abi: Landlock's version; 0 when unavailable.
    Ruleset(int abi, bool files, bool network) : abi_(abi)
    {
        if (abi_ <= 0)
            return;
        if (files) {
            fs_ = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                  LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR |
                  LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
                  LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR |
                  LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK |
                  LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
                  LANDLOCK_ACCESS_FS_MAKE_SYM;
            // Rights a kernel does not know would make it refuse the whole ruleset.
            if (abi_ >= 2)
                fs_ |= LANDLOCK_ACCESS_FS_REFER;
            if (abi_ >= 3)
                fs_ |= kFsTruncate;
            if (abi_ >= 5)
                fs_ |= kFsIoctlDev;
        }
        if (network && abi_ >= 4)
            net_ = kNetBindTcp | kNetConnectTcp;
        if (fs_ == 0 && net_ == 0)
            return;
        RulesetAttr attr {fs_, net_};
        const size_t size = abi_ >= 4 ? sizeof attr : sizeof attr.handled_access_fs;
        fd_ = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, size, 0));
        if (fd_ < 0)
            error_ = errno;
    }
    ~Ruleset()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool confinesFiles() const { return fd_ >= 0 && fs_ != 0; }
    bool confinesNetwork() const { return fd_ >= 0 && net_ != 0; }
    int error() const { return error_; }

    // Allows `access` on path and everything below it. A path that does not exist is skipped.
    void allow(const std::string& path, uint64_t access)
    {
        if (fd_ < 0 || fs_ == 0 || path.empty())
            return;
        const int target = ::open(path.c_str(), O_PATH | O_CLOEXEC);
        if (target < 0)
            return;
        struct stat st {};
        if (::fstat(target, &st) == 0) {
            landlock_path_beneath_attr rule {};
            rule.allowed_access = access & fs_ & (S_ISDIR(st.st_mode) ? ~0ULL : kFileRights);
            rule.parent_fd = target;
            if (rule.allowed_access != 0)
                ::syscall(SYS_landlock_add_rule, fd_, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
        }
        ::close(target);
    }

    // Binds this thread, and every thread and process it starts, to the rules.
    bool restrict()
    {
        if (fd_ < 0)
            return false;
        // Needed unless we hold CAP_SYS_ADMIN; it only stops set-user-ID programs from gaining
        // rights, and the engine starts none.
        ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
        if (::syscall(SYS_landlock_restrict_self, fd_, 0) != 0) {
            error_ = errno;
            return false;
        }
        return true;
    }

private:
    int abi_ = 0;
    uint64_t fs_ = 0;
    uint64_t net_ = 0;
    int fd_ = -1;
    int error_ = 0;
};

int LandlockVersion()
{
    const long abi =
        ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi < 0 ? 0 : static_cast<int>(abi);
}

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The cache folder the library keeps its engine profiles in. It must exist before the rules are
// fixed, so it is made here as the library would make it (private to the user).
std::string CacheRoot()
{
    std::string root;
    const std::string xdg = Environment("XDG_CACHE_HOME");
    const std::string home = Environment("HOME");
    if (!xdg.empty() && xdg[0] == '/')
        root = xdg + "/quillmark-converter";
    else if (!home.empty() && home[0] == '/')
        root = home + "/.cache/quillmark-converter";
    for (size_t at = 1; at <= root.size(); ++at)
        if (at == root.size() || root[at] == '/')
            ::mkdir(root.substr(0, at).c_str(), 0700);
    return root;
}

std::string UserCache()
{
    const std::string xdg = Environment("XDG_CACHE_HOME");
    if (!xdg.empty() && xdg[0] == '/')
        return xdg;
    const std::string home = Environment("HOME");
    return !home.empty() && home[0] == '/' ? home + "/.cache" : "";
}

// What the engine needs whatever the document: the system's programs, libraries, data and
// fonts, the engine's installation, its profile and temporary files, this program's folder.
void AllowEngine(Ruleset& rules)
{
    // /usr holds the engine, its libraries and dictionaries (hyphenation changes the layout),
    // the fonts, locale and time zone data; /lib and /bin lead there.
    for (const char* path : {"/usr", "/lib", "/lib64", "/bin", "/sbin"})
        rules.allow(path, kRunFrom);
    for (const char* path : {"/etc/libreoffice",
                             "/etc/fonts",
                             "/etc/ld.so.cache",
                             "/etc/passwd",
                             "/etc/group",
                             "/etc/nsswitch.conf",
                             "/etc/localtime",
                             "/etc/timezone",
                             "/etc/papersize",
                             "/etc/locale.alias",
                             "/var/cache/fontconfig",
                             "/proc/self",
                             "/proc/filesystems",
                             "/proc/meminfo",
                             "/proc/cpuinfo",
                             "/proc/stat",
                             "/sys/devices/system/cpu",
                             "/dev/urandom",
                             "/dev/random",
                             "/dev/zero"})
        rules.allow(path, kReadOnly);
    rules.allow("/dev/null", kReadFile | kWriteFile | kFsIoctlDev);

    const std::string office = Environment("QUILLMARK_OFFICE_DIR");
    if (!office.empty())
        rules.allow(office, kRunFrom);
    // Debian keeps the engine's shared extension cache below /var.
    for (const char* path : {"/var/lib/libreoffice", "/var/spool/libreoffice"})
        rules.allow(path, kReadOnly);
    rules.allow("/opt", kReadDir);  // the library looks for installations there
    glob_t found {};
    if (::glob("/opt/libreoffice*", 0, nullptr, &found) == 0)
        for (size_t i = 0; i < found.gl_pathc; ++i)
            rules.allow(found.gl_pathv[i], kRunFrom);
    ::globfree(&found);
    rules.allow(OwnFolder(), kRunFrom);

    // Fonts and font settings of the user, and fontconfig's cache of them (without it every
    // start would scan the fonts again).
    const std::string home = Environment("HOME");
    if (!home.empty() && home[0] == '/')
        for (const char* path :
             {"/.fonts", "/.local/share/fonts", "/.config/fontconfig", "/.fonts.conf"})
            rules.allow(home + path, kReadOnly);
    if (const std::string data = Environment("XDG_DATA_HOME"); !data.empty() && data[0] == '/')
        rules.allow(data + "/fonts", kReadOnly);
    if (const std::string config = Environment("XDG_CONFIG_HOME");
        !config.empty() && config[0] == '/')
        rules.allow(config + "/fontconfig", kReadOnly);
    if (const std::string cache = UserCache(); !cache.empty())
        rules.allow(cache + "/fontconfig", kOwn);

    rules.allow(CacheRoot(), kOwn);
    // The engine makes its private temporary folder (and its private profile, when the cached
    // one is busy) only after the rules are fixed, so the rules can only name the folder it is
    // made in: the first of TEMP and TMPDIR that is an absolute path to a folder we may write
    // in, else /tmp, as the library chooses it.
    std::string temp = "/tmp";
    for (const char* name : {"TEMP", "TMPDIR"}) {
        const std::string base = Environment(name);
        struct stat st {};
        if (!base.empty() && base[0] == '/' && ::stat(base.c_str(), &st) == 0 &&
            S_ISDIR(st.st_mode) && ::access(base.c_str(), W_OK | X_OK) == 0) {
            temp = base;
            break;
        }
    }
    rules.allow(temp, kOwn);
}

struct Plan {
    bool confineFiles = false;
    std::vector<std::string> read;   // files or folders the documents are read from
    std::vector<std::string> write;  // folders the outputs are written into
};

void Confine(const Plan& plan)
{
    const std::string network = LeaveNetwork();
    const int abi = LandlockVersion();
    Ruleset rules(abi, plan.confineFiles, !network.empty());
    if (plan.confineFiles) {
        AllowEngine(rules);
        for (const std::string& path : plan.read)
            rules.allow(path, kReadOnly);
        for (const std::string& path : plan.write)
            rules.allow(path, kWriteInto);
    }
    const bool wanted = plan.confineFiles || !network.empty();
    const bool bound = wanted && rules.restrict();
    const std::string sockets = DenyUnixSockets();

    if (!network.empty()) {
        AddNote(bound && rules.confinesNetwork()
                    ? "a network namespace (" + network + "; only TCP is blocked)"
                    : "network confinement (" + network + ")");
    }
    if (plan.confineFiles && !(bound && rules.confinesFiles()))
        AddNote(abi == 0 ? std::string("file confinement (Landlock is not available)")
                         : "file confinement (Landlock: " + qm::ErrnoText(rules.error()) + ")");
    if (!sockets.empty())
        AddNote("a filter on local sockets (" + sockets + ")");
}

}  // namespace

void ConfineConverter(const std::string& input, const std::string& output)
{
    Plan plan;
    plan.confineFiles = true;
    // Only the document itself. The library refuses a folder by its kind before opening it, so
    // a folder gets no rule (one would open everything below it).
    struct stat st {};
    if (::stat(input.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        plan.read.push_back(input);
    plan.write.push_back(FolderOf(output));
    Confine(plan);
}

void ConfineWorker()
{
    Plan plan;
    const char* read = std::getenv("QUILLMARK_WORKER_READ");
    if (read) {
        plan.confineFiles = true;
        plan.read = worker_protocol::Fields(read);
        if (const char* write = std::getenv("QUILLMARK_WORKER_WRITE"))
            plan.write = worker_protocol::Fields(write);
    }
    Confine(plan);
}

const std::string& ConfinementNote() { return gNote; }

std::string WithConfinementNote(const std::string& message)
{
    if (message.empty() || gNote.empty())
        return message;
    return message + " (the converter ran without " + gNote + ")";
}
