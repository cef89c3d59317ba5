#include "expected_note.h"

#include "convert_document.h"
#include "output_note.h"

QString ExpectedOutputNote(const ConverterSettings& environment, const BatchOptions& options)
{
    PageOptions page = Overlay(environment.page, options.page);
    std::string ignored;  // the command line was checked when it was read
    SettleFaxChoice(&page, &ignored);
    qm_image_options image = qm::DefaultImageOptions();
    ApplyPageOptions(page, &image);
    return QString::fromStdString(qm::OutputNote(image));
}
