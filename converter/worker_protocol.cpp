/*
 * Builds and reads the tab-separated lines that the driver and the worker exchange. Each field is
 * escaped, so a tab, line feed, carriage return or percent sign inside it cannot split or end a
 * line; Line joins the escaped fields and adds the line feed, and Fields splits a line at its tabs
 * and unescapes each part. JobLine and ParseJob carry a Job, while ResultLine and ParseResult
 * carry a Result.
 */
#include "worker_protocol.h"

namespace worker_protocol {

namespace {

// -1 tells Unescape to keep the percent sign and what follows as they are.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string Escape(const std::string& field)
{
    std::string out;
    out.reserve(field.size());
    for (const char c : field) {
        switch (c) {
        // The percent sign is escaped too, so a field that holds "%09" is sent as "%2509" and
        // comes back as "%09", not as a tab.
        case '%':
            out += "%25";
            break;
        case '\t':
            out += "%09";
            break;
        case '\n':
            out += "%0A";
            break;
        case '\r':
            out += "%0D";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Unescape(const std::string& field)
{
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // Both hex digits must be present: a trailing "%4" is kept unchanged.
        if (field[i] == '%' && i + 2 < field.size()) {
            const int high = HexValue(field[i + 1]);
            const int low = HexValue(field[i + 2]);
            if (high >= 0 && low >= 0) {
                // "%0A" gives 0 * 16 + 10, a line feed.
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::string Line(const std::vector<std::string>& fields)
{
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += '\t';
        line += Escape(fields[i]);
    }
    line += '\n';
    return line;
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        // For the last field, npos - start is larger than what remains, so substr takes the rest.
        // "a\tb" gives two fields, an empty line gives one empty field, and a trailing tab gives
        // an empty last field.
        fields.push_back(Unescape(line.substr(start, tab - start)));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

std::string JobLine(const Job& job)
{
    const PageOptions& page = job.page;
    std::vector<std::string> fields {"convert",
                                     job.input,
                                     job.output,
                                     page.color ? ColorModeName(*page.color) : "",
                                     std::to_string(page.resolution ? page.resolution->x_dpi : 0),
                                     std::to_string(page.resolution ? page.resolution->y_dpi : 0)};
    // The optional fields keep fixed places: fax seventh, shown name eighth, method ninth. An
    // earlier one is written empty when only a later one is set, so a job with only a method has
    // nine fields, with empty seventh and eighth fields.
    if (page.fax || !job.shown.empty() || page.bw)
        fields.push_back(page.fax ? FaxCodingName(*page.fax) : "");
    if (!job.shown.empty() || page.bw)
        fields.push_back(job.shown);
    if (page.bw)
        fields.push_back(BwMethodName(*page.bw));
    return Line(fields);
}

std::optional<Job> ParseJob(const std::vector<std::string>& fields, std::string* error)
{
    // A wrong shape is refused without setting *error; only a value that does not parse gets a
    // message.
    if (fields.size() < 6 || fields.size() > 9 || fields[0] != "convert")
        return std::nullopt;
    const auto refuse = [error](const std::string& what, const std::string& text,
                                const char* expected) -> std::optional<Job> {
        if (error)
            *error = what + " is \"" + text + "\"; expected " + expected;
        return std::nullopt;
    };
    Job job {fields[1], fields[2], {}, {}};
    if (!fields[3].empty() && !(job.page.color = ParseColorMode(fields[3])))
        return refuse("the colour", fields[3], kColorModesExpected);
    const auto x = ParseNumber<int>(fields[4]);
    const auto y = ParseNumber<int>(fields[5]);
    // A number that does not parse is refused with *error left as it was.
    if (!x || !y)
        return std::nullopt;
    // Out of range the library refuses it, saying why.
    if (*x > 0 && *y > 0)
        job.page.resolution = Resolution {*x, *y};
    if (fields.size() >= 7 && !fields[6].empty() && !(job.page.fax = ParseFaxCoding(fields[6])))
        return refuse("the fax coding", fields[6], kFaxCodingsExpected);
    if (fields.size() >= 8)
        job.shown = fields[7];
    if (fields.size() == 9 && !fields[8].empty() && !(job.page.bw = ParseBwMethod(fields[8])))
        return refuse("the black-and-white method", fields[8], kBwMethodsExpected);
    return job;
}

std::string ResultLine(const Result& result)
{
    // The message goes last, and escaping keeps any tab inside it from adding a field.
    return Line({"result", std::to_string(result.exit_status), std::to_string(result.pages),
                 std::to_string(result.resident_kb), result.retire ? "1" : "0", result.message});
}

std::optional<Result> ParseResult(const std::vector<std::string>& fields)
{
    // The retire flag must be exactly "0" or "1"; any other text makes the whole line unreadable.
    if (fields.size() != 6 || fields[0] != "result" || (fields[4] != "0" && fields[4] != "1"))
        return std::nullopt;
    const auto status = ParseNumber<int>(fields[1]);
    const auto pages = ParseNumber<int>(fields[2]);
    const auto resident = ParseNumber<long long>(fields[3]);
    if (!status || !pages || !resident)
        return std::nullopt;
    return Result {*status, *pages, *resident, fields[4] == "1", fields[5]};
}

}  // namespace worker_protocol
