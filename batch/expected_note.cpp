/*
 * Works out the page settings and the matching note the workers' TIFFs will carry.
 * EffectiveSettings starts from the environment and lays each given command-line choice over it;
 * ExpectedOutputNote then lays those settings over the library's defaults and asks qm::OutputNote
 * for the text.
 */
#include "expected_note.h"

#include "output_note.h"

ConverterSettings EffectiveSettings(const ConverterSettings& environment,
                                    const BatchOptions& options)
{
    ConverterSettings settings = environment;
    // Parse errors land here and are dropped.
    std::string ignored;  // the command line was checked when it was read
    if (!options.color.isEmpty())
        settings.color_mode = ParseColorMode(options.color.toStdString(), &ignored);
    // One resolution axis alone leaves the environment's resolution as it was.
    if (options.xDpi > 0 && options.yDpi > 0)
        settings.resolution = Resolution {options.xDpi, options.yDpi};
    if (!options.fax.isEmpty())
        settings.fax = ParseFaxCoding(options.fax.toStdString(), &ignored);
    if (!options.bw.isEmpty())
        settings.bw_method = ParseBwMethod(options.bw.toStdString(), &ignored);
    // Settling runs after colour, resolution and fax are all applied, so it sees their final
    // values.
    if (settings.fax)
        SettleFaxChoice(&settings.color_mode, &settings.resolution, &ignored);
    if (!options.compression.isEmpty())
        settings.compression = qm::ParseCompression(options.compression.toStdString(), &ignored);
    return settings;
}

QString ExpectedOutputNote(const ConverterSettings& environment, const BatchOptions& options)
{
    const ConverterSettings settings = EffectiveSettings(environment, options);

    // Any setting left unset keeps the library default here.
    qm_image_options image = qm::DefaultImageOptions();
    if (settings.color_mode)
        image.color_mode = *settings.color_mode;
    if (settings.resolution) {
        image.x_dpi = settings.resolution->x_dpi;
        image.y_dpi = settings.resolution->y_dpi;
    }
    if (settings.fax)
        image.fax = *settings.fax;
    if (settings.bw_method)
        image.bw_method = *settings.bw_method;
    if (settings.compression) {
        // Compression and JPEG quality are taken together from one parsed choice.
        image.compression = settings.compression->compression;
        image.jpeg_quality = settings.compression->jpeg_quality;
    }
    return QString::fromStdString(qm::OutputNote(image));
}
