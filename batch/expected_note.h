#pragma once
// The note (render/output_note.h) the workers' TIFFs will carry in this batch: the library's
// defaults, the converter's settings from the environment, and the command line's choices over
// them, settled as a worker settles a job's.

#include <QString>

#include "batch_options.h"
#include "env_options.h"

QString ExpectedOutputNote(const ConverterSettings& environment, const BatchOptions& options);

// The page settings the workers convert with: the environment's with the command line's over
// them, a fax settled as a worker settles a job's. The compression is not settled here.
ConverterSettings EffectiveSettings(const ConverterSettings& environment,
                                    const BatchOptions& options);
