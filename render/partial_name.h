#pragma once
// The name of an output's half-written file where the file system has no unnamed files, and the
// removal of such files by a process that outlives the one that wrote them.
#include <string>

namespace qm {

// ".NAME.XXXXXXXX.part" (XXXXXXXX: eight hex digits), NAME cut at a character boundary so that
// the whole fits in 255 bytes. The worker pool finds a killed worker's leftovers by this form.
std::string PartialName(const std::string& name, unsigned random);

// Removes every file of that form left beside `output` (a path) by a writer that was killed.
void RemovePartialFiles(const std::string& output);

}  // namespace qm
