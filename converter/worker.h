#pragma once
// QuillmarkWorker.exe: starts the engine once and converts document after document, as its
// driver sends them (see worker_protocol.h). Reads QUILLMARK_TIMEOUT_SECONDS,
// QUILLMARK_MEMORY_LIMIT_MB and, for jobs that leave them open, QUILLMARK_RESOLUTION and
// QUILLMARK_COLOR.

inline constexpr const char* kWorkerFileName = "QuillmarkWorker.exe";

// The whole program; ends the process itself once its input ends.
int RunWorker(int argc, char** argv);
