#pragma once

// Checks the libFuzzer targets share: a broken property aborts with its
// description, which libFuzzer reports with the input that broke it.

#include "ConfigReader.h"

void Require(bool holds, const char* what);

// The model as every reading gives it: four canonical sections, option
// sections with entries, at least one profile, all of it storable.
void RequireWellFormed(const ConfigContents& contents);

// The text, and the model, as a file in UTF-8 carries them: a lone
// surrogate, which a UTF-16 or UTF-32 file can hold, becomes U+FFFD.
QString ThroughUtf8(QString text);
ConfigContents ThroughUtf8(ConfigContents contents);

// Starting from a first reading: written and read back, the model keeps its
// option entries and profiles (only the version becomes the current one),
// and a second writing is byte for byte the first.
void RequireStableRewriting(const ConfigContents& read);
