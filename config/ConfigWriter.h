#pragma once

#include "ConfigModel.h"

class QTextStream;

// The value text of a profile's entry: the three header/index pairs, each
// followed by a blank, then the arguments trimmed at both ends.
QString EncodeProfile(const QList<ConfigSection>& sections, const Profile& profile);

// Writes the whole file in its canonical layout, the Profile section's
// entries encoded from profiles.
void WriteConfigText(QTextStream& out, const QList<ConfigSection>& sections, const QList<Profile>& profiles);
