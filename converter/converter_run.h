#pragma once
// Quillmark.exe: converts argument 1 into a multi-page TIFF at argument 2.

// The whole program. Returns the exit status for the usage line; every other outcome ends the
// process itself (quickly, once the output is safely on disk or the failure is reported).
int RunConverter(int argc, char** argv);
