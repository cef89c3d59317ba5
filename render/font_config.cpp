#include "font_config.h"

#include <cstdlib>
#include <fstream>

namespace qm {

namespace {

// Tahoma with Tahoma's own metrics ships for another program, in a folder of its own that the
// system configuration does not list. Only the Tahoma files are taken from it: the folder also
// holds faces named Symbol and Wingdings, and the engine draws those names with its own symbol
// font, mapped to the characters they show.
const struct {
    const char* folder;
    const char* accept;
} kExtraFonts[] = {
    {"/usr/share/wine/fonts", "/usr/share/wine/fonts/tahoma*.ttf"},
};

std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string FontConfigText(const std::string& base)
{
    std::string text =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
        "<fontconfig>\n  <include ignore_missing=\"yes\">" + Escaped(base) + "</include>\n";
    for (const auto& font : kExtraFonts)
        text += "  <dir>" + Escaped(font.folder) + "</dir>\n";
    text += "  <selectfont>\n    <acceptfont>\n";
    for (const auto& font : kExtraFonts)
        text += "      <glob>" + Escaped(font.accept) + "</glob>\n";
    text += "    </acceptfont>\n    <rejectfont>\n";
    for (const auto& font : kExtraFonts)
        text += "      <glob>" + Escaped(font.folder) + "/*</glob>\n";
    text += "    </rejectfont>\n  </selectfont>\n</fontconfig>\n";
    return text;
}

void UseEngineFontConfig(const std::string& folder)
{
    const char* own = std::getenv("FONTCONFIG_FILE");
    const std::string base = own && *own ? own : "/etc/fonts/fonts.conf";
    const std::string path = folder + "/fonts.conf";
    {
        std::ofstream file(path, std::ios::trunc);
        file << FontConfigText(base);
        if (!file.flush())
            return;
    }
    ::setenv("FONTCONFIG_FILE", path.c_str(), 1);
}

}  // namespace qm
