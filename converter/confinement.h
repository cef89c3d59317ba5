#pragma once
// Confines the process that runs the engine, so that a document can only ever bring in what it
// carries itself: no network at all (a network namespace of its own, with a user namespace when
// that is what the kernel lets us create; Landlock's TCP rules where neither works), and no
// files outside the document, its output folder and what the engine needs to run (Landlock),
// and no Unix sockets, which reach local services by a path Landlock does not cover (seccomp).
// Settings in the engine's profile were not enough: page backgrounds, bullets, linked pictures
// and SVG images were still fetched.
//
// Both calls must come while the process has a single thread: a user namespace cannot be
// entered, and Landlock rules bind only the calling thread, once others run. Where the kernel
// refuses a part, the conversion goes on without it and ConfinementNote() says what is missing.
#include <string>

// Quillmark.exe: reads only `input` (that one file) and writes only into the folder of
// `output`, as the converter names it.
void ConfineConverter(const std::string& input, const std::string& output);

// QuillmarkWorker.exe: its documents are read from the folders in QUILLMARK_WORKER_READ and
// written into those in QUILLMARK_WORKER_WRITE, each variable holding the folders as the fields
// of one worker protocol line (worker_protocol::Line without its line feed), so any byte of a
// path survives. Without QUILLMARK_WORKER_READ the worker's files are not confined, only its
// network.
void ConfineWorker();

// Empty when everything asked for is in place; otherwise what the conversion ran without.
const std::string& ConfinementNote();

// message, with the note added when confinement was unavailable; an empty message (success)
// stays empty.
std::string WithConfinementNote(const std::string& message);
