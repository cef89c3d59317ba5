/*
 * Turns error numbers into the system's text for Failure messages.
 */
#include "failure.h"

#include <system_error>

namespace qm {

std::string ErrnoText(int error) { return std::generic_category().message(error); }

}  // namespace qm
