#pragma once
// Helpers for the tests that build real trees: links, raw names, and a guard that makes the
// permission bits count even for root.
#include "temp_dir.h"

#include <QFile>
#include <QString>

#include <ostream>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void makeLink(const QString& target, const QString& at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()),
              0)
        << at.toStdString();
}

inline void setMode(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// Takes the permission bypass (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) out of this thread's
// effective capabilities while it lives, so that a mode-000 folder is refused to root as well.
// Capabilities belong to the thread, so the rest of the process is unaffected.
class PermissionBitsEnforced {
public:
    PermissionBitsEnforced()
    {
        if (::geteuid() != 0) {
            enforced_ = true;
            return;
        }
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
        enforced_ = lowered_;
    }
    ~PermissionBitsEnforced()
    {
        if (lowered_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    PermissionBitsEnforced(const PermissionBitsEnforced&) = delete;
    PermissionBitsEnforced& operator=(const PermissionBitsEnforced&) = delete;

    bool enforced() const { return enforced_; }

private:
    __user_cap_header_struct header_ {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool lowered_ = false;
    bool enforced_ = false;
};
