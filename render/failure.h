#pragma once
// Errors inside the library: a status of the C interface and one line that says why.
#include <stdexcept>
#include <string>

#include "document_library.h"

namespace qm {

class Failure : public std::runtime_error {
public:
    Failure(qm_status status, const std::string& message)
        : std::runtime_error(message), status_(status)
    {}
    qm_status status() const { return status_; }

private:
    qm_status status_;
};

// The system's description of an error number, for messages.
std::string ErrnoText(int error);

}  // namespace qm
