#include "author_table.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

// The JSON string that starts at text[at] (the opening quote), escapes kept; npos when it is
// not closed. *end is the place after the closing quote.
std::string StringAt(const std::string& text, size_t at, size_t* end)
{
    std::string value;
    for (size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            value += text[i];
            value += text[++i];
        } else if (text[i] == '"') {
            *end = i + 1;
            return value;
        } else {
            value += text[i];
        }
    }
    *end = std::string::npos;
    return value;
}

// The place of the value after `"key":` from `from` on: the first character that is not a
// space; npos when the key is not there.
size_t ValueOf(const std::string& text, const std::string& key, size_t from)
{
    const std::string quoted = "\"" + key + "\"";
    for (size_t at = text.find(quoted, from); at != std::string::npos;
         at = text.find(quoted, at + 1)) {
        size_t i = at + quoted.size();
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i < text.size() && text[i] == ':') {
            ++i;
            while (i < text.size() && text[i] == ' ')
                ++i;
            return i < text.size() ? i : std::string::npos;
        }
    }
    return std::string::npos;
}

}  // namespace

std::vector<AuthorEntry> ParseAuthorTable(const std::string& json)
{
    std::vector<AuthorEntry> table;
    size_t at = 0;
    while ((at = ValueOf(json, "name", at)) != std::string::npos && json[at] == '"') {
        AuthorEntry entry;
        size_t end = 0;
        entry.name = StringAt(json, at, &end);
        if (end == std::string::npos)
            break;
        const size_t color = ValueOf(json, "color", end);
        const size_t next_name = ValueOf(json, "name", end);
        if (color != std::string::npos && color < next_name)
            entry.color = std::strtol(json.c_str() + color, nullptr, 10);
        table.push_back(std::move(entry));
        at = end;
    }
    return table;
}

std::vector<std::string> NamedAuthors(const std::string& json)
{
    std::vector<std::string> names;
    size_t at = 0;
    while ((at = ValueOf(json, "author", at)) != std::string::npos) {
        if (json[at] != '"') {
            ++at;
            continue;
        }
        size_t end = 0;
        std::string name = StringAt(json, at, &end);
        if (end == std::string::npos)
            break;
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
        at = end;
    }
    return names;
}

std::string SpacerAuthorsRtf(const std::string& prefix, size_t first, size_t count)
{
    std::string table = "{\\*\\revtbl {Unknown;}";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        table += "{" + prefix + " " + std::to_string(first + i) + ";}";
        text += "{\\revised\\revauth" + std::to_string(i + 1) + " x}";
    }
    return "{\\rtf1\\ansi" + table + "}" + text + "\\par}";
}

bool AuthorsColouredAsAlone(const std::vector<AuthorEntry>& table, size_t before,
                            const std::vector<std::string>& named)
{
    if (before > table.size())
        return false;  // the table never shrinks: this is not the table we knew
    const auto added_by_it = [&](const std::string& name) {
        return std::any_of(table.begin() + static_cast<long>(before), table.end(),
                           [&](const AuthorEntry& e) { return e.name == name; });
    };
    if (!std::all_of(named.begin(), named.end(), added_by_it))
        return false;
    // Alone, its j-th new author would be at place j. The places before it hold the palette
    // from its start, so place j of the table has the colour place j would have alone.
    for (size_t j = 0; before + j < table.size(); ++j)
        if (table[before + j].color != table[j].color || table[j].color < 0)
            return false;
    return true;
}

}  // namespace qm
