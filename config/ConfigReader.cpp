#include "ConfigReaderInternal.h"

#include "TextLineReader.h"

#include <QDebug>
#include <QTextStream>

namespace {

bool IsTokenSeparator(QChar c)
{
    return c == u' ' || c == u',' || c == u'=' || c == u'\t';
}

// The next token of a line cut at runs of separators; empty pieces skipped.
QStringView NextNonEmptyToken(QStringView line, qsizetype* pos)
{
    qsizetype i = *pos;
    while (i < line.size() && IsTokenSeparator(line[i]))
        ++i;
    const qsizetype start = i;
    while (i < line.size() && !IsTokenSeparator(line[i]))
        ++i;
    *pos = i;
    return line.sliced(start, i - start);
}

QString UnescapeName(QStringView name)
{
    QString result = name.toString();
    if (name.contains(u'\\'))
        result.replace(QLatin1String("\\t"), QLatin1String("\t"));
    return result;
}

QString DefaultName()
{
    return QStringLiteral("Default");
}

struct EntryPieces
{
    QStringView Name;
    QStringView Value;
};

// The pieces between double quotes, empty ones dropped: the first is the
// name, the third the value; the second (the TAB between them) and any
// further pieces are ignored. False when there is no piece at all.
bool SplitEntryLine(QStringView line, EntryPieces* entry)
{
    QStringView pieces[3];
    int found = 0;
    qsizetype start = 0;
    while (found < 3 && start <= line.size()) {
        qsizetype quote = line.indexOf(u'"', start);
        if (quote < 0)
            quote = line.size();
        if (quote > start)
            pieces[found++] = line.sliced(start, quote - start);
        start = quote + 1;
    }
    if (found == 0)
        return false;
    entry->Name = pieces[0];
    entry->Value = found == 3 ? pieces[2] : QStringView();
    return true;
}

// QChar::isSpace, with one comparison for the printable ASCII characters.
bool IsWhiteSpace(QChar c)
{
    const char16_t u = c.unicode();
    if (char16_t(u - u'!') < char16_t(0x85 - u'!')) // '!' to U+0084: none is white space
        return false;
    return c.isSpace();
}

// The extra arguments of a profile as they are decoded: every piece is
// appended after one blank. Pieces that stand one blank apart in the value
// are appended together, as the run of the value that holds them.
class ArgumentsBuilder final
{
    Q_DISABLE_COPY_MOVE(ArgumentsBuilder)

public:
    ArgumentsBuilder(QStringView value, QString* arguments)
        : m_value(value)
        , m_arguments(arguments)
    {
    }

    // Adds the piece of the value from start to end.
    void Add(qsizetype start, qsizetype end)
    {
        if (m_runEnd >= 0 && start == m_runEnd + 1 && m_value[m_runEnd] == u' ') {
            m_runEnd = end;
            return;
        }
        AppendRun();
        if (m_arguments->isEmpty())
            m_arguments->reserve(m_value.size() - start + 1);
        m_runStart = start;
        m_runEnd = end;
    }

    void Finish() { AppendRun(); }

private:
    void AppendRun()
    {
        if (m_runEnd < 0)
            return;
        *m_arguments += u' ';
        *m_arguments += m_value.sliced(m_runStart, m_runEnd - m_runStart);
        m_runEnd = -1;
    }

    QStringView m_value;
    QString* m_arguments;
    qsizetype m_runStart = 0;
    qsizetype m_runEnd = -1; // no run yet
};

// Sets the indices and arguments of the profile from an encoded value.
void DecodeProfileValue(QStringView value, Profile* profile)
{
    ArgumentsBuilder arguments(value, &profile->Arguments);
    int awaitingIndexOf = -1; // option section whose header was the previous piece
    qsizetype i = 0;
    while (true) {
        while (i < value.size() && IsWhiteSpace(value[i]))
            ++i;
        if (i == value.size())
            break;
        const qsizetype start = i;
        while (i < value.size() && !IsWhiteSpace(value[i]))
            ++i;
        const QStringView piece = value.sliced(start, i - start);

        if (awaitingIndexOf > 0) {
            const int section = awaitingIndexOf;
            awaitingIndexOf = -1;
            qint32 index = 0;
            if (ParseInt32(piece, &index)) {
                profile->Indices[section - 1] = index;
                continue;
            }
        }
        const int section = SectionOfHeader(piece);
        if (section > 0) {
            awaitingIndexOf = section;
            continue;
        }
        arguments.Add(start, i);
    }
    arguments.Finish();
}

} // namespace

bool IsCurrentConfigVersion(int version)
{
    return version >= OldestCurrentConfigVersion && version <= ConfigVersion;
}

bool ParseInt32(QStringView text, qint32* value)
{
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == u'-';
    if (negative)
        ++i;
    if (i == text.size())
        return false;
    qint64 magnitude = 0;
    const qint64 limit = negative ? qint64(2147483648LL) : qint64(2147483647LL);
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        magnitude = magnitude * 10 + (c - u'0');
        if (magnitude > limit)
            return false;
    }
    *value = static_cast<qint32>(negative ? -magnitude : magnitude);
    return true;
}

ConfigLine ClassifyConfigLine(QStringView line)
{
    ConfigLine result;
    if (line.isEmpty()) {
        result.Kind = ConfigLineKind::Blank;
        return result;
    }
    if (line[0] == u'#') {
        result.Kind = ConfigLineKind::Comment;
        return result;
    }
    // Only "$VERSION" and the headers make a line more than an entry.
    if (line[0] != u'$' && line[0] != u'[')
        return result;
    qsizetype end = 0;
    while (end < line.size() && !IsTokenSeparator(line[end]))
        ++end;
    const QStringView first = line.first(end);
    if (first == u"$VERSION") {
        result.Kind = ConfigLineKind::Version;
        qsizetype pos = end;
        while (pos < line.size()) {
            const QStringView token = NextNonEmptyToken(line, &pos);
            if (!token.isEmpty() && ParseInt32(token, &result.Version)) {
                result.HasVersion = true;
                break;
            }
        }
        return result;
    }
    result.Section = SectionOfHeader(first);
    if (result.Section >= 0)
        result.Kind = ConfigLineKind::Header;
    return result;
}

bool ParseEntryLine(QStringView line, ConfigEntry* entry)
{
    EntryPieces pieces;
    if (!SplitEntryLine(line, &pieces))
        return false;
    entry->Name = UnescapeName(pieces.Name);
    entry->Value = pieces.Value.toString();
    return true;
}

bool ParseProfileLine(QStringView line, Profile* profile)
{
    EntryPieces pieces;
    if (!SplitEntryLine(line, &pieces))
        return false;
    profile->Name = UnescapeName(pieces.Name);
    DecodeProfileValue(pieces.Value, profile);
    return true;
}

QList<ConfigSection> EmptySections()
{
    QList<ConfigSection> sections;
    sections.reserve(SectionCount);
    for (int s = 0; s < SectionCount; ++s)
        sections.append(ConfigSection{SectionHeader(static_cast<SectionIndex>(s)), {}, nullptr});
    return sections;
}

void FillEmptySections(QList<ConfigSection>& sections)
{
    for (qsizetype s = int(SectionIndex::Profile) + 1; s < sections.size(); ++s) {
        if (sections[s].Entries.isEmpty())
            sections[s].Entries.append(ConfigEntry{DefaultName(), QString()});
    }
}

void CompleteConfig(ConfigContents& contents)
{
    FillEmptySections(contents.Sections);
    if (contents.Profiles.isEmpty()) {
        Profile profile;
        profile.Name = DefaultName();
        contents.Profiles.append(std::move(profile));
    }
}

Profile DecodeProfile(const ConfigEntry& entry)
{
    Profile profile;
    profile.Name = entry.Name;
    DecodeProfileValue(entry.Value, &profile);
    return profile;
}

namespace {

// Lines from a QTextStream, one buffer reused for all of them.
class StreamLines final
{
    Q_DISABLE_COPY_MOVE(StreamLines)

public:
    explicit StreamLines(QTextStream& text)
        : m_text(text)
    {
    }

    bool ReadLine(QStringView* line)
    {
        if (!m_text.readLineInto(&m_line))
            return false;
        *line = m_line;
        return true;
    }

private:
    QTextStream& m_text;
    QString m_line;
};

// Adds every entry of the text to its section, and every entry of the
// Profile section to the profiles, and keeps the last version number found.
template <typename Lines>
ConfigContents ReadContents(Lines& lines)
{
    ConfigContents contents;
    contents.Sections = EmptySections();
    int current = -1; // no section yet
    QStringView line;
    ConfigEntry entry;
    while (lines.ReadLine(&line)) {
        const ConfigLine kind = ClassifyConfigLine(line);
        switch (kind.Kind) {
        case ConfigLineKind::Blank:
        case ConfigLineKind::Comment:
            break;
        case ConfigLineKind::Version:
            if (kind.HasVersion)
                contents.Version = kind.Version;
            break;
        case ConfigLineKind::Header:
            current = kind.Section;
            break;
        case ConfigLineKind::Other:
            if (current == int(SectionIndex::Profile)) {
                Profile profile;
                if (ParseProfileLine(line, &profile))
                    contents.Profiles.append(std::move(profile));
            } else if (current > 0 && ParseEntryLine(line, &entry)) {
                contents.Sections[current].Entries.append(std::move(entry));
            }
            break;
        }
    }
    CompleteConfig(contents);
    return contents;
}

} // namespace

ConfigContents ParseConfig(TextLineReader& lines)
{
    return ReadContents(lines);
}

ConfigContents ParseConfig(QTextStream& text)
{
    StreamLines lines(text);
    return ReadContents(lines);
}

ConfigContents DefaultOnlyConfig(qint32 version)
{
    ConfigContents contents;
    contents.Sections = EmptySections();
    contents.Version = version;
    CompleteConfig(contents);
    return contents;
}

bool operator==(const ConfigContents& a, const ConfigContents& b)
{
    return a.Version == b.Version && a.Sections == b.Sections && a.Profiles == b.Profiles;
}

QDebug operator<<(QDebug debug, const ConfigContents& contents)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "ConfigContents(version " << contents.Version << ", " << contents.Sections << ", "
                    << contents.Profiles << ')';
    return debug;
}
