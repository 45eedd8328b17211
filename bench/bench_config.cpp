// Times reading configuration files of 1,000, 10,000 and 100,000 profiles
// next to a bare QTextStream::readLine loop over the same file, and writing
// them. Only the read itself is timed, not destroying what it made; each
// figure is the median of rounds that alternate the two reads. Where
// valgrind is installed it then counts the instructions of one read of
// each kind under callgrind, which a busy machine does not disturb.
// Not a test: it never fails.
//
//   bench_config                       times, then instruction counts
//   bench_config --no-instructions     times only
//   bench_config --instructions <readLine|reader> <file>
//       one read with callgrind's instrumentation on around it (how the
//       counts are made; run under valgrind --tool=callgrind --instr-atstart=no)

#include "ConfigFile.h"
#include "SampleConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define HAVE_CALLGRIND_H 1
#endif

namespace {

struct Size
{
    int Profiles;
    int Rounds;
};
constexpr Size Sizes[] = {{1000, 101}, {10000, 51}, {100000, 15}};

// The baseline: the same file opened as the launcher opens it, each line
// read and nothing else done.
qsizetype ReadLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        qFatal("cannot open %s", qPrintable(path));
    QTextStream in(&file);
    in.setEncoding(QStringConverter::System);
    qsizetype lines = 0;
    QString line;
    while (in.readLineInto(&line))
        lines += line.size() > 0 ? 1 : 0;
    return lines;
}

void ReadConfig(const QString& path, ConfigContents* contents)
{
    if (LoadConfigFile(path, contents) != ConfigFileStatus::Read)
        qFatal("cannot read %s", qPrintable(path));
}

double Milliseconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Times
{
    double ReadLine = 0;
    double Reader = 0;
    double Writer = 0;
};

Times Measure(const QString& path, const QString& writtenPath, const ConfigContents& config, int rounds)
{
    std::vector<double> readLine, reader, writer;
    for (int r = 0; r < rounds; ++r) {
        qsizetype lines = 0;
        readLine.push_back(Milliseconds([&] { lines = ReadLines(path); }));
        ConfigContents contents;
        reader.push_back(Milliseconds([&] { ReadConfig(path, &contents); }));
        if (lines == 0 || contents.Profiles.size() != config.Profiles.size())
            qFatal("unexpected read result");
        writer.push_back(Milliseconds([&] {
            if (!SaveConfigFile(writtenPath, config.Sections, config.Profiles))
                qFatal("cannot write %s", qPrintable(writtenPath));
        }));
    }
    return {Median(readLine), Median(reader), Median(writer)};
}

// One read with callgrind counting only it; the result is destroyed after.
int ReadUnderCallgrind(const char* kind, const QString& path)
{
#ifdef HAVE_CALLGRIND_H
    ConfigContents contents;
    qsizetype lines = 0;
    const bool readLine = std::strcmp(kind, "readLine") == 0;
    CALLGRIND_START_INSTRUMENTATION;
    if (readLine)
        lines = ReadLines(path);
    else
        ReadConfig(path, &contents);
    CALLGRIND_STOP_INSTRUMENTATION;
    return lines > 0 || contents.Profiles.size() > 0 ? 0 : 1;
#else
    Q_UNUSED(kind)
    Q_UNUSED(path)
    return 1;
#endif
}

// Why no instruction counts can be made here, or an empty string.
QString WhyNoInstructionCounts(const QString& valgrind)
{
#ifndef HAVE_CALLGRIND_H
    Q_UNUSED(valgrind)
    return QStringLiteral("built without valgrind/callgrind.h (Debian: apt-get install valgrind, then rebuild)");
#else
    return valgrind.isEmpty() ? QStringLiteral("valgrind is not installed (Debian: apt-get install valgrind)")
                              : QString();
#endif
}

// The instructions callgrind counted in one read, or -1.
qint64 CountInstructions(const QString& valgrind, const QString& kind, const QString& path, const QDir& dir)
{
    const QString out = dir.filePath(QStringLiteral("callgrind.%1.out").arg(kind));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(valgrind, {QStringLiteral("--tool=callgrind"), QStringLiteral("--instr-atstart=no"),
                           QStringLiteral("--callgrind-out-file=") + out, QStringLiteral("--quiet"),
                           QCoreApplication::applicationFilePath(), QStringLiteral("--instructions"), kind, path});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return -1;
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QRegularExpression totals(QStringLiteral("^totals: (\\d+)"),
                                    QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = totals.match(QString::fromLatin1(file.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 4 && std::strcmp(argv[1], "--instructions") == 0)
        return ReadUnderCallgrind(argv[2], QString::fromLocal8Bit(argv[3]));

    QCoreApplication app(argc, argv);
    const bool withInstructions = !(argc == 2 && std::strcmp(argv[1], "--no-instructions") == 0);
    QTemporaryDir dir;
    QStringList paths;

    std::printf("Reading and writing; median of alternating rounds, only the read timed\n");
    std::printf("%10s %10s %7s %12s %12s %8s %12s\n", "profiles", "file KiB", "rounds", "readLine ms", "reader ms",
                "ratio", "writer ms");
    for (const Size& size : Sizes) {
        const QString path = dir.filePath(QStringLiteral("Launcher%1.ini").arg(size.Profiles));
        const ConfigContents config = SampleConfig(size.Profiles);
        if (!SaveConfigFile(path, config.Sections, config.Profiles))
            qFatal("cannot write %s", qPrintable(path));
        paths << path;
        const Times times = Measure(path, dir.filePath(QStringLiteral("Written.ini")), config, size.Rounds);
        std::printf("%10d %10lld %7d %12.2f %12.2f %8.2f %12.2f\n", size.Profiles,
                    static_cast<long long>(QFileInfo(path).size() / 1024), size.Rounds, times.ReadLine,
                    times.Reader, times.Reader / times.ReadLine, times.Writer);
        std::fflush(stdout);
    }
    if (!withInstructions)
        return 0;

    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    const QString missing = WhyNoInstructionCounts(valgrind);
    if (!missing.isEmpty()) {
        std::printf("\nNo instruction counts: %s\n", qPrintable(missing));
        return 0;
    }
    std::printf("\nInstructions of one read (callgrind)\n");
    std::printf("%10s %16s %16s %8s\n", "profiles", "readLine", "reader", "ratio");
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const qint64 readLine = CountInstructions(valgrind, QStringLiteral("readLine"), paths[i], QDir(dir.path()));
        const qint64 reader = CountInstructions(valgrind, QStringLiteral("reader"), paths[i], QDir(dir.path()));
        if (readLine <= 0 || reader <= 0) {
            std::printf("%10d callgrind failed\n", Sizes[i].Profiles);
            continue;
        }
        std::printf("%10d %16lld %16lld %8.2f\n", Sizes[i].Profiles, static_cast<long long>(readLine),
                    static_cast<long long>(reader), double(reader) / double(readLine));
        std::fflush(stdout);
    }
    return 0;
}
