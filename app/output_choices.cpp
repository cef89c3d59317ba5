/*
 * Supplies the window's fixed colour and resolution lists and turns the stored settings into the
 * page options a run uses. Colour, resolution and black-and-white method are each parsed from
 * their setting and, when that fails, from the key's default text. The fax setting is read
 * trimmed, and when it parses it decides the colour and resolution.
 */
#include "output_choices.h"

#include "settings.h"

const std::vector<ColourChoice>& ColourChoices()
{
    static const std::vector<ColourChoice> choices = {
        {"Colour", "color", ""},       {"Grey", "gray", ""},          {"Black and white", "bw", ""},
        {"Fax (Group 3)", "bw", "g3"}, {"Fax (Group 4)", "bw", "g4"},
    };
    return choices;
}

const std::vector<ResolutionChoice>& ResolutionChoices()
{
    static const std::vector<ResolutionChoice> choices = {
        {"100 dpi", "100"},          {"150 dpi", "150"},          {"200 dpi", "200"},
        {"300 dpi", "300"},          {"400 dpi", "400"},          {"600 dpi", "600"},
        {"204x196 fine", "204x196"}, {"204x98 normal", "204x98"},
    };
    return choices;
}

PageOptions ReadPageOptions(const Settings& settings)
{
    PageOptions page;
    page.color = ParseColorMode(settings.read(SettingKey::ColorMode).toStdString());
    if (!page.color)
        page.color = ParseColorMode(InfoOf(SettingKey::ColorMode).fallback);
    page.resolution = ParseResolution(settings.read(SettingKey::Resolution).toStdString());
    if (!page.resolution)
        page.resolution = ParseResolution(InfoOf(SettingKey::Resolution).fallback);

    page.fax = ParseFaxCoding(settings.read(SettingKey::Fax).trimmed().toStdString());
    if (page.fax) {
        // A fax page is black and white at one of the two fax resolutions, whatever else the
        // settings say.
        std::string ignored;
        // Colour is cleared so the fax choice decides it; when SettleFaxChoice refuses the stored
        // resolution, the resolution is cleared too and it settles again, and its message is
        // dropped.
        page.color.reset();
        if (!SettleFaxChoice(&page, &ignored)) {
            page.resolution.reset();
            SettleFaxChoice(&page, &ignored);
        }
    }
    page.bw = ParseBwMethod(settings.read(SettingKey::BlackAndWhite).trimmed().toStdString());
    if (!page.bw)
        page.bw = ParseBwMethod(InfoOf(SettingKey::BlackAndWhite).fallback);
    return page;
}
