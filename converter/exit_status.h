#pragma once
// Exit status of Quillmark.exe. The conversion run reads it together with the one line the
// converter writes on standard error.

enum ExitStatus {
    kExitSuccess = 0,             // converted, or the usage line printed
    kExitFailure = 1,             // an unexpected internal error
    kExitBadOption = 2,           // QUILLMARK_RESOLUTION, QUILLMARK_COLOR or
                                  // QUILLMARK_TIMEOUT_SECONDS holds an invalid value
    kExitLibraryMissing = 3,      // DocumentLibrary.dll missing or broken beside the converter
    kExitEngineUnavailable = 4,   // LibreOffice not found or did not start
    kExitCannotOpen = 5,          // document missing, unreadable, empty, damaged, not a document
    kExitPasswordProtected = 6,   // document needs a password to open
    kExitCannotWrite = 7,         // output folder missing or read-only, disk full, ...
    kExitRenderFailed = 8,        // the document opened but its pages could not be rendered
    kExitTimeout = 9,             // the watchdog ended a conversion that made no progress
    kExitInterrupted = 10,        // ended by SIGTERM, SIGINT or SIGHUP
    kExitTooMuchMemory = 11,      // a conversion worker grew past its memory ceiling
    kExitFreshWorkerNeeded = 12,  // a conversion worker hands the document back: it must be
                                  // the first one of a fresh engine
};
