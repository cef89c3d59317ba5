#include "text_import.h"

#include <vector>

namespace qm {

namespace {

// The names of the paragraph styles, in the engine's order: a few it always puts first, then
// those the document has made, in the order they were made, then the rest of its built-in
// styles in their fixed order.
std::vector<std::string> ParagraphStyles(const std::string& values)
{
    std::vector<std::string> names;
    const size_t list = values.find("\"ParagraphStyles\"");
    if (list == std::string::npos)
        return names;
    const size_t open = values.find('[', list);
    const size_t close = values.find(']', list);
    if (open == std::string::npos || close == std::string::npos || close < open)
        return names;
    for (size_t at = values.find('"', open); at != std::string::npos && at < close;) {
        const size_t end = values.find('"', at + 1);
        if (end == std::string::npos || end > close)
            break;
        names.push_back(values.substr(at + 1, end - at - 1));
        at = values.find('"', end + 1);
    }
    return names;
}

}  // namespace

bool StylesShowPlainTextImport(const std::string& style_values)
{
    // A new document has made "Standard" to "Index"; the first style the engine has not made
    // is "First line indent".
    const std::vector<std::string> names = ParagraphStyles(style_values);
    for (size_t i = 1; i + 1 < names.size(); ++i)
        if (names[i] == "Preformatted Text")
            return names[i - 1] == "Index" && names[i + 1] == "First line indent";
    return false;
}

}  // namespace qm
