#pragma once

#include "ConfigReader.h"

// A configuration of the given number of profiles over eight resolutions,
// four pixel densities and two inputs. The content depends on the profile
// count throughout, so that two of different counts differ from their first
// profile on.
ConfigContents SampleConfig(int profileCount);
