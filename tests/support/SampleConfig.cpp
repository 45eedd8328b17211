/*
 * Builds an in-memory configuration for tests: three option sections with fixed entries, plus
 * profileCount profiles whose names and arguments carry the count.
 */
#include "SampleConfig.h"

#include "ConfigReaderInternal.h"

ConfigContents SampleConfig(int profileCount)
{
    ConfigContents config;
    config.Version = ConfigVersion;
    config.Sections = EmptySections();
    QList<ConfigSection>& sections = config.Sections;
    // Sections 1 to 3 are filled; section 0 stays as EmptySections() left it.
    for (int i = 0; i < 8; ++i)
        sections[1].Entries.append({QStringLiteral("Screen %1").arg(i), QStringLiteral(" -windowsize %1x%2").arg(480 + i).arg(800 + i)});
    for (int i = 0; i < 4; ++i)
        sections[2].Entries.append({QStringLiteral("Density %1").arg(i), QStringLiteral(" -ppi %1").arg(160 + 80 * i)});
    sections[3].Entries = {{QStringLiteral("Touch"), QStringLiteral(" -input touch")},
                           {QStringLiteral("Mouse"), QStringLiteral(" -input mouse")}};
    const QString count = QString::number(profileCount);
    config.Profiles.reserve(profileCount);
    for (int i = 0; i < profileCount; ++i) {
        Profile profile;
        profile.Name = QLatin1String("Profile ") + QString::number(i) + QLatin1String(" of ") + count;
        // Each index wraps within its section's size; for example, profile 9 gets {1, 1, 1}.
        profile.Indices = {i % 8, i % 4, i % 2};
        profile.Arguments = QLatin1String(" -verbose -log level") + QString::number(i % 10) + QLatin1String(" -seed ") + count;
        config.Profiles.append(std::move(profile));
    }
    return config;
}
