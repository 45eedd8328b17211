// Times reading and writing configuration files of 1,000, 10,000 and 100,000
// profiles next to a bare QTextStream::readLine loop over the same file.
// Prints the best of several rounds for each. Not a test: it never fails.

#include "ConfigFile.h"
#include "SampleConfig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

double BestMilliseconds(int rounds, const std::function<void()>& work)
{
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// The baseline: the same file opened as the launcher opens it, each line
// read and nothing else done.
qsizetype CountLines(const QString& path)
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

qsizetype ProfileCount(const QString& path)
{
    ConfigContents contents;
    if (LoadConfigFile(path, &contents) != ConfigFileStatus::Read)
        qFatal("cannot read %s", qPrintable(path));
    return contents.Profiles.size();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const int rounds = 5;
    std::printf("%10s %10s %12s %12s %8s %12s\n", "profiles", "file KiB", "readLine ms", "reader ms",
                "ratio", "writer ms");
    for (const int count : {1000, 10000, 100000}) {
        const QString path = dir.filePath(QStringLiteral("Launcher%1.ini").arg(count));
        const ConfigContents config = SampleConfig(count);
        if (!SaveConfigFile(path, config.Sections, config.Profiles))
            qFatal("cannot write %s", qPrintable(path));

        qsizetype lines = 0;
        const double bare = BestMilliseconds(rounds, [&] { lines += CountLines(path); });
        qsizetype profiles = 0;
        const double reader = BestMilliseconds(rounds, [&] { profiles += ProfileCount(path); });
        const QString out = dir.filePath(QStringLiteral("Written%1.ini").arg(count));
        const double writer = BestMilliseconds(rounds, [&] {
            if (!SaveConfigFile(out, config.Sections, config.Profiles))
                qFatal("cannot write %s", qPrintable(out));
        });
        if (profiles != qsizetype(rounds) * count || lines == 0)
            qFatal("unexpected read result");
        std::printf("%10d %10lld %12.2f %12.2f %8.2f %12.2f\n", count,
                    static_cast<long long>(QFileInfo(path).size() / 1024), bare, reader, reader / bare, writer);
    }
    return 0;
}
