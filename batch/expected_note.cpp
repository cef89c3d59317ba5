#include "expected_note.h"

#include "output_note.h"

ConverterSettings EffectiveSettings(const ConverterSettings& environment,
                                    const BatchOptions& options)
{
    ConverterSettings settings = environment;
    settings.page = Overlay(environment.page, options.page);
    std::string ignored;  // the command line was checked when it was read
    SettleFaxChoice(&settings.page, &ignored);
    if (!options.compression.isEmpty())
        settings.compression = qm::ParseCompression(options.compression.toStdString(), &ignored);
    return settings;
}

QString ExpectedOutputNote(const ConverterSettings& environment, const BatchOptions& options)
{
    const ConverterSettings settings = EffectiveSettings(environment, options);
    qm_image_options image = qm::DefaultImageOptions();
    ApplyPageOptions(settings.page, &image);
    if (settings.compression) {
        image.compression = settings.compression->compression;
        image.jpeg_quality = settings.compression->jpeg_quality;
    }
    return QString::fromStdString(qm::OutputNote(image));
}
