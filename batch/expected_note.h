#pragma once
// The note (render/output_note.h) the workers' TIFFs will carry in this batch: the library's
// defaults, the converter's settings from the environment, and the command line's choices over
// them, settled as a worker settles a job's.

#include <QString>

#include "batch_options.h"
#include "env_options.h"

QString ExpectedOutputNote(const ConverterSettings& environment, const BatchOptions& options);
