#include "failure.h"

#include <cstring>

namespace qm {

std::string ErrnoText(int error)
{
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in buffer.
    return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace qm
