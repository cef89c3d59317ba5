#include "engine_profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "atomic_file.h"
#include "failure.h"
#include "temp_folder.h"

namespace qm {

namespace {

// Bump when the settings below change, so cached profiles are rewritten once.
constexpr int kProfileRevision = 2;

// Items of the engine's colour scheme that draw on-screen aids into painted pages.
const char* const kHiddenScreenMarks[] = {
    "DocBoundaries",       "TableBoundaries",    "WriterIdxShadings",       "Shadow",
    "WriterFieldShadings", "ObjectBoundaries",   "WriterSectionBoundaries", "Links",
    "LinksVisited",        "WriterDirectCursor",
};

// The side panels ("decks") of the engine's window. Each document opened builds the one that
// fits it, with all its controls, for a window nobody sees: about a tenth of the time of a
// short document. Given a context no document has, none is built.
const char* const kSidePanelDecks[] = {
    "PropertyDeck",  "InspectorDeck",     "WriterPageDeck",        "ShapesDeck",
    "GalleryDeck",   "SdMasterPagesDeck", "SdCustomAnimationDeck", "SdSlideTransitionDeck",
    "NavigatorDeck", "StyleListDeck",     "ScFunctionsDeck",       "SwManageChangesDeck",
    "SwDesignDeck",  "ElementsDeck",
};

// The status bar of the engine's window, hidden: it too is built for each document and kept up
// to date with it. Written whole, its properties in the order the engine writes them back, as
// with FontReplacementItem below.
const char kHiddenStatusBarItem[] =
    "<item oor:path=\"/org.openoffice.Office.UI.WriterWindowState/UIElements/States\"><node "
    "oor:name=\"private:resource/statusbar/statusbar\" oor:op=\"replace\"><prop oor:name=\"Pos\" "
    "oor:op=\"fuse\"><value xsi:nil=\"true\"/></prop><prop oor:name=\"Size\" "
    "oor:op=\"fuse\"><value xsi:nil=\"true\"/></prop><prop oor:name=\"Style\" "
    "oor:op=\"fuse\"><value>0</value></prop><prop oor:name=\"Docked\" "
    "oor:op=\"fuse\"><value>true</value></prop><prop oor:name=\"Locked\" "
    "oor:op=\"fuse\"><value>true</value></prop><prop oor:name=\"UIName\" "
    "oor:op=\"fuse\"></prop><prop oor:name=\"DockPos\" oor:op=\"fuse\"><value "
    "xsi:nil=\"true\"/></prop><prop oor:name=\"HelpURL\" oor:op=\"fuse\"><value></value></prop>"
    "<prop oor:name=\"NoClose\" oor:op=\"fuse\"><value>false</value></prop><prop "
    "oor:name=\"Visible\" oor:op=\"fuse\"><value>false</value></prop><prop oor:name=\"DockSize\" "
    "oor:op=\"fuse\"><value xsi:nil=\"true\"/></prop><prop oor:name=\"ImageURL\" "
    "oor:op=\"fuse\"><value></value></prop><prop oor:name=\"SoftClose\" "
    "oor:op=\"fuse\"><value>false</value></prop><prop oor:name=\"DockingArea\" "
    "oor:op=\"fuse\"><value xsi:nil=\"true\"/></prop><prop oor:name=\"ContextActive\" "
    "oor:op=\"fuse\"><value>true</value></prop><prop oor:name=\"InternalState\" "
    "oor:op=\"fuse\"><value xsi:nil=\"true\"/></prop><prop oor:name=\"ContextSensitive\" "
    "oor:op=\"fuse\"><value>false</value></prop><prop oor:name=\"HideFromToolbarMenu\" "
    "oor:op=\"fuse\"><value>false</value></prop></node></item>\n";

// Fonts that documents name often and Linux lacks, and the installed font (scripts/packages.txt)
// closest in metrics, so that lines and pages break where they break in the original. Names
// are as documents store them, local spellings included.
const struct {
    const char* named;
    const char* instead;
} kFontReplacements[] = {
    // Japanese: the IPA fonts share the MS fonts' widths (fixed or proportional) and line height.
    {"MS Mincho", "IPAMincho"},
    {"ＭＳ 明朝", "IPAMincho"},
    {"MS PMincho", "IPAPMincho"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},
    {"MS Gothic", "IPAGothic"},
    {"ＭＳ ゴシック", "IPAGothic"},
    {"MS PGothic", "IPAPGothic"},
    {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"Yu Gothic", "IPAPGothic"},
    {"Meiryo", "IPAPGothic"},
    // Chinese Song and Ming faces.
    {"SimSun", "AR PL UMing CN"},
    {"宋体", "AR PL UMing CN"},
    {"NSimSun", "AR PL UMing CN"},
    {"MingLiU", "AR PL UMing TW"},
    {"細明體", "AR PL UMing TW"},
    {"PMingLiU", "AR PL UMing TW"},
    {"新細明體", "AR PL UMing TW"},
    // Chinese and Korean sans faces; no Korean serif face is installed, so Batang too.
    {"SimHei", "WenQuanYi Micro Hei Mono"},  // half-width Latin, as SimHei
    {"Microsoft YaHei", "WenQuanYi Micro Hei"},
    {"Microsoft JhengHei", "WenQuanYi Micro Hei"},
    {"Batang", "WenQuanYi Micro Hei"},
    {"Gulim", "WenQuanYi Micro Hei"},
    {"Malgun Gothic", "WenQuanYi Micro Hei"},
    {"맑은 고딕", "WenQuanYi Micro Hei"},
    // Its Latin letters are Arial's; the engine finds other scripts in other fonts.
    {"Arial Unicode MS", "Liberation Sans"},
    // Latin, Greek and Cyrillic faces of Windows and Office. Made with the original's metrics
    // where such a face exists (Tahoma itself is installed, see font_config.cpp); otherwise
    // the installed face of the same kind whose average width is closest (render/README.md,
    // "Fonts", has the measured ratios). Without a row, these fall to DejaVu Sans, one of the
    // widest sans faces, and lines and pages break later than in the original.
    {"Segoe UI", "Liberation Sans"},
    {"Segoe UI Light", "Liberation Sans"},
    {"Segoe UI Semibold", "Liberation Sans"},
    {"Verdana", "DejaVu Sans"},
    {"Trebuchet MS", "DejaVu Sans Condensed"},
    {"Lucida Sans Unicode", "DejaVu Sans Condensed"},
    {"Lucida Sans", "DejaVu Sans Condensed"},
    {"Lucida Grande", "DejaVu Sans Condensed"},
    {"Franklin Gothic Book", "DejaVu Sans Condensed"},
    {"Franklin Gothic Medium", "Liberation Sans"},
    {"Franklin Gothic Demi", "Liberation Sans"},
    {"Calibri Light", "Carlito"},
    {"Corbel", "Carlito"},
    {"Candara", "Carlito"},
    {"Constantia", "Caladea"},
    {"Cambria Math", "Caladea"},
    {"Georgia", "P052"},
    {"Book Antiqua", "P052"},
    {"Palatino Linotype", "P052"},
    {"Palatino", "P052"},
    {"Century Gothic", "URW Gothic"},
    {"Bookman Old Style", "URW Bookman"},
    {"Century Schoolbook", "C059"},
    {"Century", "C059"},
    {"Garamond", "EB Garamond 12"},
    {"Arial Narrow", "Liberation Sans Narrow"},
    {"Arial Black", "DejaVu Sans"},
    {"Impact", "Liberation Sans Narrow"},
    {"Comic Sans MS", "Comic Neue"},
    {"Consolas", "DejaVu Sans Mono"},
    {"Lucida Console", "Liberation Mono"},
    {"Univers", "Liberation Sans"},
    {"Minion Pro", "Liberation Serif"},
    {"MinionPro-Regular", "Liberation Serif"},
    {"MinionPro-It", "Liberation Serif"},
    {"MinionPro-Bold", "Liberation Serif"},
    {"Traditional Arabic", "Amiri"},
    {"Simplified Arabic", "Amiri"},
    {"David", "David CLM"},
    {"Miriam", "Miriam CLM"},
};

// One property, on a line of its own: the engine writes each item in this very form when it
// rewrites the file.
std::string Item(const std::string& path, const std::string& name, const std::string& value)
{
    return "<item oor:path=\"" + path + "\"><prop oor:name=\"" + name +
           "\" oor:op=\"fuse\"><value>" + value + "</value></prop></item>\n";
}

// A list of one string, as the engine writes lists back.
std::string ListItem(const std::string& path, const std::string& name, const std::string& value)
{
    return "<item oor:path=\"" + path + "\"><prop oor:name=\"" + name +
           "\" oor:op=\"fuse\"><value><it>" + value + "</it></value></prop></item>\n";
}

// One row of the engine's font replacement table, its properties in the order the engine writes
// them back (not alphabetical): any other order fails the check at the next start.
std::string FontReplacementItem(int index, const std::string& named, const std::string& instead)
{
    const auto prop = [](const char* name, const std::string& value) {
        return std::string("<prop oor:name=\"") + name + "\" oor:op=\"fuse\"><value>" + value +
               "</value></prop>";
    };
    return "<item oor:path=\"/org.openoffice.Office.Common/Font/Substitution/FontPairs\">"
           "<node oor:name=\"_" +
           std::to_string(index) + "\" oor:op=\"replace\">" + prop("Always", "true") +
           prop("ReplaceFont", named) + prop("OnScreenOnly", "false") +
           prop("SubstituteFont", instead) + "</node></item>\n";
}

const char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
const char kItemsEnd[] = "</oor:items>";

// True when `line` is one whole element: tags balanced, nothing outside it, no comment,
// CDATA or processing instruction. The engine stops reading the file at the first element it
// cannot parse and drops everything after it, however intact the later items look.
bool IsWholeElement(std::string_view line)
{
    std::vector<std::string_view> open;
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] != '<') {
            const size_t next = line.find('<', at);
            if (open.empty() || next == std::string_view::npos)
                return false;
            at = next;
            continue;
        }
        if (at + 1 >= line.size() || line[at + 1] == '!' || line[at + 1] == '?')
            return false;
        const bool closing = line[at + 1] == '/';
        size_t end = at + 1;
        char quote = 0;
        for (; end < line.size(); ++end) {
            const char c = line[end];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            } else if (c == '<') {
                return false;
            }
        }
        if (end == line.size())
            return false;
        const size_t name_at = at + (closing ? 2 : 1);
        const std::string_view name =
            line.substr(name_at, line.find_first_of(" \t/>", name_at) - name_at);
        if (name.empty())
            return false;
        if (closing) {
            if (open.empty() || open.back() != name)
                return false;
            open.pop_back();
        } else if (line[end - 1] != '/') {
            open.push_back(name);
        }
        at = end + 1;
        if (open.empty())
            return at == line.size();
    }
    return false;
}

std::vector<std::string> ProfileItems(const std::string& office_version)
{
    std::vector<std::string> items;
    const auto add = [&items](std::string item) { items.push_back(std::move(item)); };
    add(Item("/org.openoffice.Setup/Office", "ooSetupInstCompleted", "true"));
    if (!office_version.empty())
        add(Item("/org.openoffice.Setup/Product", "ooSetupLastVersion", office_version));
    add(Item("/org.openoffice.Office.Common/Misc", "FirstRun", "false"));
    add(Item("/org.openoffice.Office.Common/Misc", "UseLocking", "false"));
    add(Item("/org.openoffice.Office.Common/Misc", "ShowTipOfTheDay", "false"));
    const std::string scripting = "/org.openoffice.Office.Common/Security/Scripting";
    add(Item(scripting, "MacroSecurityLevel", "3"));
    add(Item(scripting, "DisableMacrosExecution", "true"));
    add(Item(scripting, "BlockUntrustedRefererLinks", "true"));
    add(Item("/org.openoffice.Office.Writer/Content/Update", "Link", "2"));
    add(Item("/org.openoffice.Office.Recovery/AutoSave", "Enabled", "false"));
    add(Item("/org.openoffice.Office.Recovery/RecoveryInfo", "Enabled", "false"));
    add(Item("/org.openoffice.Office.Linguistic/SpellChecking", "IsSpellAuto", "false"));
    add(Item("/org.openoffice.Office.UI/ColorScheme", "CurrentColorScheme", "LibreOffice"));
    const std::string scheme =
        "/org.openoffice.Office.UI/ColorScheme/ColorSchemes/"
        "org.openoffice.Office.UI:ColorScheme['LibreOffice']/";
    for (const char* mark : kHiddenScreenMarks)
        add(Item(scheme + mark, "IsVisible", "false"));
    for (const char* deck : kSidePanelDecks)
        add(
            ListItem("/org.openoffice.Office.UI.Sidebar/Content/DeckList/"
                     "org.openoffice.Office.UI.Sidebar:Deck['" +
                         std::string(deck) + "']",
                     "ContextList", "NoApplication, any, visible"));
    add(kHiddenStatusBarItem);
    // Replacements the engine applies everywhere, printing included, before it looks for fonts.
    add(Item("/org.openoffice.Office.Common/Font/Substitution", "Replacement", "true"));
    int pair = 0;
    for (const auto& [named, instead] : kFontReplacements)
        add(FontReplacementItem(pair++, named, instead));
    return items;
}

// Whether the engine will read every setting of ours from `xcu` with our value: each item
// present as we write it and not set again elsewhere, and the file whole. The engine may
// reorder the items and add its own when it rewrites the file, so the bytes may differ.
bool HoldsSettings(const std::string& xcu, const std::vector<std::string>& items)
{
    std::vector<std::string_view> lines;
    for (size_t at = 0; at < xcu.size();) {
        const size_t end = std::min(xcu.find('\n', at), xcu.size());
        lines.push_back(std::string_view(xcu).substr(at, end - at));
        at = end + 1;
    }
    if (lines.size() < 3 || lines[0] != kXmlDeclaration ||
        lines[1].substr(0, 11) != "<oor:items " || lines[1].back() != '>' ||
        lines.back() != kItemsEnd)
        return false;
    std::unordered_map<std::string_view, int> counts;
    for (size_t i = 2; i + 1 < lines.size(); ++i) {
        if (!IsWholeElement(lines[i]))
            return false;
        ++counts[lines[i]];
    }
    for (const std::string& item : items) {
        const std::string_view whole(item.data(), item.size() - 1);  // without its line end
        if (counts.count(whole) == 0)
            return false;
        // Another item for the same property, with another value, would win or lose by order.
        const std::string_view start = whole.substr(0, whole.find(" oor:op="));
        int settings = 0;
        for (const auto& [line, count] : counts)
            if (line.size() > start.size() && line.substr(0, start.size()) == start &&
                (line[start.size()] == ' ' || line[start.size()] == '>'))
                settings += count;
        if (settings != 1)
            return false;
    }
    return true;
}

// mkdir -p. The folder named is made private (0700) when created here; the ones above it get
// the usual mode, as for any other program.
std::error_code MakeFolders(const std::string& path)
{
    std::error_code error;
    if (std::filesystem::create_directories(path, error))
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, error);
    return error;
}

// A folder of ours: a real directory (not a link), owned by this user, private.
bool IsOwnPrivateFolder(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteProfileFile(const std::string& path, const std::string& bytes)
{
    if (const int error = WriteFileAtomically(path, bytes))
        throw Failure(QM_ENGINE_UNAVAILABLE,
                      "cannot write the engine profile file \"" + path + "\": " + ErrnoText(error));
}

}  // namespace

std::string CacheRoot()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/quillmark-converter";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache/quillmark-converter";
    return {};
}

std::string ProfileSettingsXml(const std::string& office_version)
{
    std::string xml = std::string(kXmlDeclaration) +
                      "\n"
                      "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                      "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
    for (const std::string& item : ProfileItems(office_version))
        xml += item;
    xml += std::string(kItemsEnd) + "\n";
    return xml;
}

void PrepareProfile(const std::string& profile_dir, const std::string& office_version)
{
    const std::string user = profile_dir + "/user";
    if (const std::error_code error = MakeFolders(user))
        throw Failure(QM_ENGINE_UNAVAILABLE,
                      "cannot create the engine profile \"" + user + "\": " + error.message());
    const std::string settings = ProfileSettingsXml(office_version);
    const std::string stamp = "revision " + std::to_string(kProfileRevision) + "\n" + settings;
    const std::string stamp_path = profile_dir + "/quillmark-profile.stamp";
    const std::string xcu_path = user + "/registrymodifications.xcu";
    // Checked at every start: the engine silently ignores a damaged file and, on a clean exit,
    // rewrites it without our settings, while the stamp still says the profile is ready.
    if (ReadFile(stamp_path) == stamp) {
        if (HoldsSettings(ReadFile(xcu_path), ProfileItems(office_version)))
            return;
        // The engine may have run on this profile without our settings: keep nothing it wrote.
        RemoveTree(user);
        if (const std::error_code error = MakeFolders(user))
            throw Failure(QM_ENGINE_UNAVAILABLE,
                          "cannot create the engine profile \"" + user + "\": " + error.message());
    }
    WriteProfileFile(xcu_path, settings);
    WriteProfileFile(stamp_path, stamp);
}

ProfileChoice ChooseProfile(const std::string& cache_root, const std::string& private_temp,
                            const std::string& office_version)
{
    if (!cache_root.empty() && !MakeFolders(cache_root) && IsOwnPrivateFolder(cache_root)) {
        // One cached profile per engine running at once: several workers side by side each
        // take the first free one instead of paying for a fresh profile.
        for (int slot = 0; slot < kCachedProfileSlots; ++slot) {
            const std::string name = slot == 0 ? std::string("engine-profile")
                                               : "engine-profile-" + std::to_string(slot);
            const std::string lock_path = cache_root + "/" + name + ".lock";
            const int fd =
                ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0)
                break;
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);
                continue;  // another engine has this one
            }
            // The descriptor stays open: the lock lasts until the process ends.
            const std::string dir = cache_root + "/" + name;
            try {
                PrepareProfile(dir, office_version);
                // An engine killed mid-run leaves its lock; only we use this profile now.
                ::unlink((dir + "/.lock").c_str());
                return {dir, true};
            } catch (const Failure&) {
                // Fall through to a private profile: slower, but the conversion still works.
            }
            ::close(fd);  // also releases the lock of the unusable profile
            break;
        }
    }
    const std::string dir = private_temp + "/profile";
    PrepareProfile(dir, office_version);
    return {dir, false};
}

}  // namespace qm
