#pragma once
// The conversation between a conversion worker and the program that drives it, one line per
// message over the worker's standard input and output. Fields are separated by tabs; a field
// may hold any byte, with "%", tab, line feed and carriage return written as "%25", "%09",
// "%0A" and "%0D", so a file name with a line break stays one field of one line.
//
//   worker -> driver   ready                                   the engine is up
//   worker -> driver   failed <exit status> <message>          the engine could not start
//   driver -> worker   convert <input> <output> <color> <x dpi> <y dpi> [<fax> [<shown> [<bw>]]]
//                      the job's PageOptions: color "", "color", "gray" or "bw"; dpi 0: the
//                      worker's defaults; fax "" or absent: the worker's, else "g3", "g3-2d"
//                      or "g4"
//   worker -> driver   pages <count>                           the document in hand has these
//                                                              pages, before they are rendered
//   worker -> driver   progress                                the document in hand moved on
//   worker -> driver   result <exit status> <pages> <resident KB> <retire> <message>
//                      retire 1: the worker should be replaced before the next document
//
// A worker ends when its input ends. Exit statuses are those of Quillmark.exe, and 12: the
// document must be converted by a fresh worker, as its first document.
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "page_options.h"

namespace worker_protocol {

// A whole field as a number; nothing when it is empty or holds anything else.
template <typename Number>
std::optional<Number> ParseNumber(const std::string& text)
{
    Number value {};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::string Escape(const std::string& field);
std::string Unescape(const std::string& field);

// Joins escaped fields with tabs and ends the line.
std::string Line(const std::vector<std::string>& fields);
// Splits one line (without its line feed) into unescaped fields.
std::vector<std::string> Fields(const std::string& line);

struct Job {
    std::string input;
    std::string output;
    PageOptions page;  // unset fields: the worker's own choices
    // The document as the user named it, for messages, when `input` is a copy or a link the
    // driver made for the worker to read; "" when it is `input` itself.
    std::string shown;
};

struct Result {
    int exit_status = 0;
    int pages = 0;
    long long resident_kb = 0;
    bool retire = false;
    std::string message;  // empty on success
};

std::string JobLine(const Job& job);
// A "convert" line as a job; nullopt for any other line. A job line whose page fields hold
// something else than JobLine writes is no job either, with *error saying which field and why.
std::optional<Job> ParseJob(const std::vector<std::string>& fields, std::string* error = nullptr);

std::string ResultLine(const Result& result);
std::optional<Result> ParseResult(const std::vector<std::string>& fields);

}  // namespace worker_protocol
