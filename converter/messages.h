#pragma once
// The converter's one line on standard error.
#include <string>

// A path fit for a one-line message: control characters (a newline in a file name) become "?".
std::string PrintablePath(const std::string& path);

// Writes all of text to fd, going on after interruptions. False when fd takes no more.
// Async-signal-safe.
bool WriteAll(int fd, const std::string& text);

// Writes "Quillmark: " + text + "\n" to fd in one write. Async-signal-safe apart from building
// the string, so a watchdog may use it just before ending the process.
void WriteMessageLine(int fd, const std::string& text);
