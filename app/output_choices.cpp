#include "output_choices.h"

#include "document_library.h"
#include "env_options.h"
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

QString ResolutionText(int xDpi, int yDpi)
{
    return xDpi == yDpi ? QString::number(xDpi) : QStringLiteral("%1x%2").arg(xDpi).arg(yDpi);
}

OutputChoices ReadOutputChoices(const Settings& settings)
{
    std::string ignored;
    std::optional<int> color =
        ParseColorMode(settings.read(SettingKey::ColorMode).toStdString(), &ignored);
    if (!color)
        color = ParseColorMode(InfoOf(SettingKey::ColorMode).fallback, &ignored);
    std::optional<Resolution> resolution =
        ParseResolution(settings.read(SettingKey::Resolution).toStdString(), &ignored);
    if (!resolution)
        resolution = ParseResolution(InfoOf(SettingKey::Resolution).fallback, &ignored);

    OutputChoices choices;
    const QString fax = settings.read(SettingKey::Fax).trimmed().toLower();
    if (!fax.isEmpty() && ParseFaxCoding(fax.toStdString(), &ignored)) {
        choices.fax = fax;
        // A fax page is black and white at one of the two fax resolutions, whatever else the
        // settings say.
        std::optional<int> bw;
        if (!SettleFaxChoice(&bw, &resolution, &ignored)) {
            resolution.reset();
            SettleFaxChoice(&bw, &resolution, &ignored);
        }
        color = bw;
    }
    choices.color = *color == QM_COLOR_GRAY ? QStringLiteral("gray")
                    : *color == QM_COLOR_BW ? QStringLiteral("bw")
                                            : QStringLiteral("color");
    choices.xDpi = resolution->x_dpi;
    choices.yDpi = resolution->y_dpi;
    const QString bw = settings.read(SettingKey::BlackAndWhite).trimmed().toLower();
    choices.bw = ParseBwMethod(bw.toStdString(), &ignored)
                     ? bw
                     : QString::fromLatin1(InfoOf(SettingKey::BlackAndWhite).fallback);
    return choices;
}
