// Huge and malformed configuration files, each loaded by the child program
// config_probe so that its peak memory can be measured: every one loads
// without crashing, gives exactly the model it holds, and takes memory in
// proportion to its size. Time and peak memory are printed per case.

#include "IsolatedUser.h"
#include "TextLineReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

constexpr qint64 MiB = 1024 * 1024;
#ifdef MIRELVA_SANITIZED
// The sanitizers make reading several times slower and its memory is not
// checked under them, so the files are made ten times smaller.
constexpr qint64 SizeDivisor = 10;
#else
constexpr qint64 SizeDivisor = 1;
#endif
// Qt's own share of a process, beyond which memory must grow with the file:
// text is held in UTF-16, two bytes per ASCII byte, and one 50 MB line is
// held twice while it is read (the line, then the arguments it holds).
constexpr qint64 BaseAllowance = 40 * MiB;
constexpr qint64 AllowedPerByte = 4;

// The sections in the reader's order.
enum Section : int
{
    Profiles,
    Resolutions,
    PixelDensities,
    Inputs,
};

enum class Hostile
{
    HugeFile,
    HugeLine,
    NulBytes,
    InvalidUtf8,
    ManyHeaders,
};

// Writes a configuration file line by line and keeps count of the model it
// holds, in the form config_probe prints.
class HostileFile final
{
    Q_DISABLE_COPY_MOVE(HostileFile)

public:
    explicit HostileFile(const QString& path)
        : m_file(path)
    {
        if (!m_file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
    }

    void Raw(const QByteArray& line) { m_file.write(line + '\n'); }
    void Version(int version)
    {
        Raw("$VERSION " + QByteArray::number(version));
        m_version = version;
    }
    void Header(Section section)
    {
        static const char* const headers[] = {"[Profile]", "[Resolution]", "[PixelDensity]", "[Input]"};
        Raw(headers[section]);
        m_section = section;
    }
    // A line the reader takes whole as an entry's name.
    void Plain(const QByteArray& line)
    {
        Raw(line);
        Count(line, QByteArray());
    }
    // name and value hold no double quote, and name no backslash.
    void Entry(const QByteArray& name, const QByteArray& value)
    {
        Q_ASSERT(m_section != Profiles);
        m_file.write('"' + name + "\"\t\"" + value + "\"\n");
        Count(name, value);
    }
    // A profile whose value is the header/index pairs and then arguments in
    // the form the profile keeps them: each piece after one blank.
    void Profile(const QByteArray& name, const QByteArray& pairs, const QByteArray& arguments)
    {
        Q_ASSERT(m_section == Profiles);
        m_file.write('"' + name + "\"\t\"" + pairs + arguments + "\"\n");
        Count(name, arguments);
    }
    qint64 Size() const { return m_file.pos(); }

    // Closes the file and gives the line config_probe must print first. The
    // model keeps the Profile section's lines only as profiles.
    QByteArray Finish()
    {
        m_file.close();
        QByteArrayList counts{"0"};
        for (int section = Resolutions; section <= Inputs; ++section)
            counts << QByteArray::number(std::max<qint64>(m_entries[section], 1));
        qint64 chars = m_chars;
        for (const qint64 count : m_entries)
            chars += count == 0 ? 7 : 0; // a "Default" entry or profile
        return "entries=" + counts.join(',') + " profiles=" + QByteArray::number(std::max<qint64>(m_entries[0], 1))
            + " version=" + QByteArray::number(m_version) + " chars=" + QByteArray::number(chars) + '\n';
    }

private:
    void Count(const QByteArray& name, const QByteArray& value)
    {
        if (m_section < 0)
            return;
        ++m_entries[m_section];
        m_chars += Characters(name) + Characters(value);
    }

    // As config_probe counts them: replacement characters left out.
    static qint64 Characters(const QByteArray& text)
    {
        const QString decoded = QString::fromUtf8(text);
        return decoded.size() - decoded.count(QChar::ReplacementCharacter);
    }

    QFile m_file;
    int m_section = -1; // none yet
    int m_version = 0;
    qint64 m_entries[4] = {0, 0, 0, 0};
    qint64 m_chars = 0;
};

void WriteHugeFile(HostileFile& file)
{
    file.Version(106);
    file.Header(Resolutions);
    file.Entry("Small", " -windowsize 480x800");
    file.Header(Profiles);
    for (int i = 0; file.Size() < 100 * MiB / SizeDivisor; ++i) {
        file.Profile("Profile " + QByteArray::number(i),
                     "[Resolution] " + QByteArray::number(i % 8) + " [PixelDensity] 0 [Input] 1",
                     " -verbose -log level" + QByteArray::number(i % 10));
    }
}

void WriteHugeLine(HostileFile& file)
{
    file.Version(106);
    file.Header(Profiles);
    QByteArray arguments;
    arguments.reserve(50 * MiB / SizeDivisor);
    while (arguments.size() < 50 * MiB / SizeDivisor)
        arguments += " -x";
    file.Profile("Long", QByteArray(), arguments);
    file.Header(Inputs);
    file.Entry("Touch", " -input touch");
}

void WriteNulBytes(HostileFile& file)
{
    const QByteArray nul(1, '\0');
    file.Raw(QByteArray(64, '\0')); // before any header: read and dropped
    file.Version(106);
    file.Header(Resolutions);
    file.Plain("[Input]" + nul); // no header: the NUL makes it an entry
    for (int i = 0; file.Size() < 20 * MiB / SizeDivisor; ++i) {
        file.Entry("Scr" + nul + "een " + QByteArray::number(i),
                   " -windowsize 480x800" + nul + " -x" + nul + nul + 'y' + QByteArray::number(i));
        if (i % 100 == 0)
            file.Plain(QByteArray(i % 7 + 1, '\0'));
    }
}

void WriteInvalidUtf8(HostileFile& file)
{
    // A stray continuation byte, an overlong '/', an encoded surrogate, a
    // code point above U+10FFFF, bytes that never occur. (A sequence cut
    // short is left to brokenSequenceAtReadEnd.)
    const QByteArrayList invalid = {"\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFE\xFF"};
    file.Version(106);
    file.Header(Inputs);
    for (int i = 0; file.Size() < 20 * MiB / SizeDivisor; ++i) {
        const QByteArray& bad = invalid[i % invalid.size()];
        file.Entry("Scr" + bad + "een " + QByteArray::number(i), " -windowsize 480x800 -x" + bad + 'y');
        if (i % 10 == 0)
            file.Plain('c' + bad + bad + 'd');
    }
}

void WriteManyHeaders(HostileFile& file)
{
    file.Version(105);
    for (int i = 0; i < 100000; ++i)
        file.Header(Section(i % 4));
    file.Entry("Touch", " -input touch");
}

void Write(Hostile kind, HostileFile& file)
{
    switch (kind) {
    case Hostile::HugeFile:
        return WriteHugeFile(file);
    case Hostile::HugeLine:
        return WriteHugeLine(file);
    case Hostile::NulBytes:
        return WriteNulBytes(file);
    case Hostile::InvalidUtf8:
        return WriteInvalidUtf8(file);
    case Hostile::ManyHeaders:
        return WriteManyHeaders(file);
    }
}

struct ProbeRun
{
    bool Exited = false;
    int ExitCode = -1;
    QByteArray Model; // the probe's first line
    double Seconds = 0;
    qint64 PeakBytes = 0;
};

// One test's folders: the probe runs as an isolated user.
class Scratch final
{
    Q_DISABLE_COPY_MOVE(Scratch)

public:
    Scratch() = default;

    QString Path(const QString& relative) const { return m_user.FilePath(relative); }

    // Loads the file in config_probe, timing it; the probe reports its peak memory.
    ProbeRun Load(const QString& file) const
    {
        QProcess probe;
        probe.setProcessEnvironment(m_user.Environment());
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        probe.start(QStringLiteral(CONFIG_PROBE), {QStringLiteral("load"), file});
        ProbeRun run;
        if (!probe.waitForFinished(120000))
            return run;
        run.Seconds = timer.nsecsElapsed() / 1e9;
        run.Exited = probe.exitStatus() == QProcess::NormalExit;
        run.ExitCode = probe.exitCode();
        const QList<QByteArray> lines = probe.readAllStandardOutput().split('\n');
        run.Model = lines.value(0) + '\n';
        const QByteArray peak = lines.value(1);
        if (peak.startsWith("peak_kib="))
            run.PeakBytes = peak.mid(9).toLongLong() * 1024;
        return run;
    }

private:
    IsolatedUser m_user;
};

} // namespace

Q_DECLARE_METATYPE(Hostile)

class TestHostileInput final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadsInProportion_data();
    void loadsInProportion();
    void brokenSequenceAtReadEnd_data();
    void brokenSequenceAtReadEnd();

private:
    qint64 m_baseBytes = 0;
};

void TestHostileInput::initTestCase()
{
    Scratch scratch;
    const QString path = scratch.Path(QStringLiteral("small.ini"));
    HostileFile file(path);
    file.Version(106);
    const QByteArray expected = file.Finish();
    const ProbeRun run = scratch.Load(path);
    QVERIFY(run.Exited);
    QCOMPARE(run.Model, expected);
    m_baseBytes = run.PeakBytes;
    qInfo("a small file: %.2f s, peak %.1f MB", run.Seconds, double(run.PeakBytes) / MiB);
}

void TestHostileInput::loadsInProportion_data()
{
    QTest::addColumn<Hostile>("kind");
    QTest::newRow("100 MB of profiles") << Hostile::HugeFile;
    QTest::newRow("one 50 MB line") << Hostile::HugeLine;
    QTest::newRow("NUL bytes") << Hostile::NulBytes;
    QTest::newRow("invalid UTF-8") << Hostile::InvalidUtf8;
    QTest::newRow("100,000 section headers") << Hostile::ManyHeaders;
}

void TestHostileInput::loadsInProportion()
{
    QFETCH(Hostile, kind);
    Scratch scratch;
    const QString path = scratch.Path(QStringLiteral("Launcher.ini"));
    QByteArray expected;
    qint64 size = 0;
    {
        HostileFile file(path);
        Write(kind, file);
        size = file.Size();
        expected = file.Finish();
    }
    const ProbeRun run = scratch.Load(path);
    QVERIFY2(run.Exited, "the probe crashed");
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Model, expected);

    const double megabytes = double(size) / MiB;
    qInfo("%.1f MB: %.2f s (%.0f MB/s), peak %.0f MB, %.2f times the file above the %.0f MB of a small file",
          megabytes, run.Seconds, megabytes / run.Seconds, double(run.PeakBytes) / MiB,
          double(run.PeakBytes - m_baseBytes) / double(size), double(m_baseBytes) / MiB);
#ifdef MIRELVA_SANITIZED
    qInfo("memory unchecked: the sanitizers' own bookkeeping dominates");
#else
    QVERIFY2(run.PeakBytes <= AllowedPerByte * size + BaseAllowance,
             qPrintable(QStringLiteral("peak %1 MB for a %2 MB file").arg(run.PeakBytes / MiB).arg(size / MiB)));
#endif
}

// "Café" from an editor writing Latin-1 leaves a lone 0xE9, the start of a
// three-byte sequence. Where it ends a read of the file, the line break
// after it must still end the line. (Qt 6.4's QTextStream, which the
// launcher once read with, lost it at the end of its 16 KiB reads.)
void TestHostileInput::brokenSequenceAtReadEnd_data()
{
    QTest::addColumn<qint64>("readSize");
    QTest::newRow("16 KiB") << qint64(16 * 1024);
    QTest::newRow("the reader's block") << qint64(TextLineReader::DefaultBlockSize);
}

void TestHostileInput::brokenSequenceAtReadEnd()
{
    QFETCH(qint64, readSize);
    Scratch scratch;
    const QString path = scratch.Path(QStringLiteral("Launcher.ini"));
    HostileFile file(path);
    file.Version(106);
    file.Header(Inputs);
    file.Plain(QByteArray(readSize - file.Size() - 4, 'x') + "Caf\xE9");
    QCOMPARE(file.Size(), readSize + 1); // the 0xE9 is the read's last byte
    file.Entry("Next", " -x");
    const QByteArray expected = file.Finish();

    const ProbeRun run = scratch.Load(path);
    QVERIFY(run.Exited);
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Model, expected);
}

QTEST_GUILESS_MAIN(TestHostileInput)
#include "tst_hostile_input.moc"
