// A confined converter or worker reaches no service on this machine through a Unix socket's
// path (a name service cache, a desktop bus): the network namespace does not cover sockets that
// are files, and Landlock does not cover connecting to them.
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <functional>

#include "confinement.h"
#include "temp_dir.h"

namespace {

sockaddr_un Address(const QString& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(),
                std::min<size_t>(bytes.size(), sizeof address.sun_path - 1));
    return address;
}

// What a process confined by `confine` manages: bit 1 a stream connection to the service,
// bit 2 a datagram sent to it, bit 4 a pair of connected sockets (which reach nothing).
int ReachedAfter(const std::function<void()>& confine, const sockaddr_un& stream,
                 const sockaddr_un& datagram)
{
    const pid_t child = ::fork();
    if (child == 0) {
        confine();
        int reached = 0;
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (s >= 0 && ::connect(s, reinterpret_cast<const sockaddr*>(&stream), sizeof stream) == 0)
            reached |= 1;
        const int d = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        if (d >= 0 && ::sendto(d, "name", 4, 0, reinterpret_cast<const sockaddr*>(&datagram),
                               sizeof datagram) == 4)
            reached |= 2;
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0)
            reached |= 4;
        ::_exit(reached);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LocalSockets, AConfinedProcessReachesNoServiceByItsPath)
{
    TempDir dir;
    const sockaddr_un stream = Address(dir.file("service.sock"));
    const sockaddr_un datagram = Address(dir.file("cache.sock"));
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&stream), sizeof stream), 0);
    ASSERT_EQ(::listen(server, 8), 0);
    const int cache = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_EQ(::bind(cache, reinterpret_cast<const sockaddr*>(&datagram), sizeof datagram), 0);
    const QString document = dir.write("in/doc.docx");
    const QString output = dir.mkdir("out") + "/doc.tiff";

    EXPECT_EQ(ReachedAfter([] {}, stream, datagram), 1 | 2 | 4) << "the service must be reachable";
    EXPECT_EQ(ReachedAfter([&] { ConfineConverter(document.toStdString(), output.toStdString()); },
                           stream, datagram),
              4)
        << "the converter";
    EXPECT_EQ(ReachedAfter(
                  [&] {
                      ::unsetenv("QUILLMARK_WORKER_READ");
                      ConfineWorker();  // network only
                  },
                  stream, datagram),
              4)
        << "a worker";
    ::close(server);
    ::close(cache);
}

}  // namespace
