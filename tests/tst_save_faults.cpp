// Saving under faults, each save made by the child program config_probe: a
// save killed at random moments, a disk that fills up part-way, a flush to
// disk that fails, and a file that is a symbolic link or has its own
// permissions.

#include "IsolatedUser.h"
#include "TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

// About 10 MB each; the two differ from their first profile on. The
// sanitizers make every save some twenty times slower: fewer, smaller ones.
#ifdef MIRELVA_SANITIZED
constexpr int OldProfileCount = 10000;
// Number of kill-and-check rounds, each one save started and killed after a random delay.
constexpr int KillRounds = 50;
#else
constexpr int OldProfileCount = 100000;
constexpr int KillRounds = 250;
#endif
// One profile more than the old count, so the two contents differ, and saves alternate between the
// two counts.
constexpr int NewProfileCount = OldProfileCount + 1;
// An odd count, so the median below is a single middle value, index 1 of 3.
constexpr int TimedSaves = 3;
// 64 KiB, far below the size of the several-MB save the full-disk test makes.
constexpr rlim_t FileSizeLimit = 64 * 1024;

// Hidden and system entries are listed too, so a leftover dot-file from a save is seen; the list
// is sorted by name so it compares exactly.
QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}

// readlink fills the buffer without a terminating zero, so its returned length sizes the text; a
// failure, such as on a path that is no link, gives an empty string.
QString LinkText(const QString& path)
{
    char buffer[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(buffer, int(length)));
}

// Only the permission bits, set-id and sticky bits included, or -1 when stat fails; stat follows
// links, so a link gives its target's mode.
int Mode(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

bool SetMode(const QString& path, int mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

// One test's folders. The probe runs as an isolated user; the file under
// test is user/Launcher.ini beside that user's folders.
class Scratch final
{
    Q_DISABLE_COPY_MOVE(Scratch)

public:
    // Creates the three folders: user for the file under test, real for link targets, and
    // reference for expected contents.
    Scratch()
    {
        for (const char* folder : {"user", "real", "reference"})
            QDir().mkpath(Path(QString::fromLatin1(folder)));
    }

    QString Path(const QString& relative) const { return m_user.FilePath(relative); }
    QString UserFile() const { return Path(QStringLiteral("user/Launcher.ini")); }

    // Readies the probe to save that many profiles to path under the isolated user's environment;
    // it does not start it.
    void Prepare(QProcess& probe, const QString& path, int profileCount) const
    {
        probe.setProcessEnvironment(m_user.Environment());
        probe.setProgram(QStringLiteral(CONFIG_PROBE));
        probe.setArguments({QStringLiteral("save"), path, QString::number(profileCount)});
    }

    // The probe's exit code, or -1 when it did not exit normally.
    int Save(const QString& path, int profileCount) const
    {
        QProcess probe;
        Prepare(probe, path, profileCount);
        probe.start();
        if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit)
            return -1;
        return probe.exitCode();
    }

    // What a save of that many profiles writes.
    QByteArray Saved(int profileCount) const
    {
        const QString path = Path(QStringLiteral("reference/%1.ini").arg(profileCount));
        return Save(path, profileCount) == 0 ? ReadWholeFile(path) : QByteArray();
    }

private:
    IsolatedUser m_user;
};

// Removes every file of the folder but Launcher.ini and says how many.
int RemoveStrayFiles(const QString& folder)
{
    int removed = 0;
    for (const QString& name : FilesIn(folder)) {
        if (name != QLatin1String("Launcher.ini") && QFile::remove(folder + u'/' + name))
            ++removed;
    }
    return removed;
}

// The median time from "saving" to the probe's end, over a few saves left
// to finish, alternately of the new and the old count.
qint64 TypicalSaveNs(const Scratch& scratch, const QString& path)
{
    QList<qint64> times;
    for (int k = 0; k < TimedSaves; ++k) {
        QProcess probe;
        scratch.Prepare(probe, path, k % 2 == 0 ? NewProfileCount : OldProfileCount);
        probe.start();
        if (!probe.waitForReadyRead(60000))
            return 0;
        QElapsedTimer saving;
        saving.start();
        if (!probe.waitForFinished(60000))
            return 0;
        times.append(saving.nsecsElapsed());
    }
    // Sorted, so the middle entry is the median and a single slow save does not skew it.
    std::sort(times.begin(), times.end());
    return times[TimedSaves / 2];
}

// Runs in the child between fork and exec. With SIGXFSZ ignored, a write past the limit fails with
// an error instead of killing the process, and both the limit and the ignored signal carry over
// into the probe.
void IgnoreFileSizeSignalAndLimitFiles()
{
    const rlimit limit{FileSizeLimit, FileSizeLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_IGN);
}

} // namespace

class TestSaveFaults final : public QObject
{
    Q_OBJECT

private slots:
    void killedSaveLeavesOldOrNewFile();
    void fullDiskKeepsOldFile_data();
    void fullDiskKeepsOldFile();
    void failedFlushKeepsOldFile_data();
    void failedFlushKeepsOldFile();
    void symbolicLinkStaysLink_data();
    void symbolicLinkStaysLink();
    void permissionsAreKept_data();
    void permissionsAreKept();
};

void TestSaveFaults::killedSaveLeavesOldOrNewFile()
{
    Scratch scratch;
    // Index 0 holds the old content and index 1 the new, matching the values of current and whole
    // below.
    const QByteArray contents[2] = {scratch.Saved(OldProfileCount), scratch.Saved(NewProfileCount)};
    QVERIFY(!contents[0].isEmpty() && !contents[1].isEmpty() && contents[0] != contents[1]);
    const QString path = scratch.UserFile();
    // The file starts out holding the old content.
    QCOMPARE(scratch.Save(path, OldProfileCount), 0);

    const qint64 saveNs = TypicalSaveNs(scratch, path);
    QVERIFY(saveNs > 0);
    // The timed saves rewrote the file, so which content it now holds is read back rather than
    // assumed.
    int current = ReadWholeFile(path) == contents[1] ? 1 : 0;
    int killed = 0;
    int strayFiles = 0;
    int outcomes[2] = {0, 0};
    // Logged, so that a failing run can be replayed with the same moments.
    const quint32 seed = qEnvironmentVariableIsSet("MIRELVA_KILL_SEED")
        ? quint32(qEnvironmentVariableIntValue("MIRELVA_KILL_SEED"))
        : QRandomGenerator::system()->generate();
    qInfo("kill moments from seed %u (MIRELVA_KILL_SEED=%u replays them)", seed, seed);
    QRandomGenerator moments(seed);
    QElapsedTimer total;
    total.start();
    for (int round = 0; round < KillRounds; ++round) {
        QProcess probe;
        // Each round saves the other content, so a finished save changes the file and a killed one
        // leaves the previous content.
        scratch.Prepare(probe, path, current == 0 ? NewProfileCount : OldProfileCount);
        probe.start();
        // Waits for the probe's first output, the same starting point the typical save time was
        // measured from.
        QVERIFY(probe.waitForReadyRead(60000));
        // Uniform in [0, 1.1 × saveNs): the extra tenth lets some saves finish before the kill.
        // For a 200 ms save, delays run up to 220 ms.
        const double delayNs = moments.bounded(1.1 * double(saveNs));
        std::this_thread::sleep_for(std::chrono::nanoseconds(qint64(delayNs)));
        probe.kill();
        QVERIFY(probe.waitForFinished(60000));
        // A probe that finished before the kill must have saved successfully.
        if (probe.exitStatus() == QProcess::NormalExit)
            QCOMPARE(probe.exitCode(), 0);
        else
            ++killed;

        const QByteArray now = ReadWholeFile(path);
        // 0 for the old content, 1 for the new, -1 for anything else.
        const int whole = now == contents[0] ? 0 : now == contents[1] ? 1 : -1;
        QVERIFY2(whole >= 0, qPrintable(QStringLiteral("round %1: the file holds %2 bytes, neither the old "
                                                       "nor the new content")
                                            .arg(round)
                                            .arg(now.size())));
        ++outcomes[whole];
        current = whole;
        // Leftover files are counted for the log, but their presence does not fail the round.
        strayFiles += RemoveStrayFiles(QFileInfo(path).path());
    }
    qInfo("%d rounds of %lld/%lld bytes in %.1f s: %d killed, file old %d times and new %d times, "
          "%d stray temporary files; a whole save takes %.0f ms",
          KillRounds, static_cast<long long>(contents[0].size()), static_cast<long long>(contents[1].size()),
          total.elapsed() / 1000.0, killed, outcomes[0], outcomes[1], strayFiles, saveNs / 1e6);
    // At least one kill must have landed before the save finished, or the rounds tested only
    // completed saves.
    QVERIFY(killed > 0);
}

void TestSaveFaults::fullDiskKeepsOldFile_data()
{
    QTest::addColumn<bool>("hadFile");
    QTest::newRow("over an old file") << true;
    QTest::newRow("no file yet") << false;
}

void TestSaveFaults::fullDiskKeepsOldFile()
{
    QFETCH(bool, hadFile);
    Scratch scratch;
    const QString path = scratch.UserFile();
    // Three profiles stay far under the file size limit, so this first save succeeds.
    if (hadFile)
        QCOMPARE(scratch.Save(path, 3), 0);
    const QByteArray old = ReadWholeFile(path);

    // A file size limit fails the write part-way as a full disk would, for
    // root too; the save is several MB, far over the limit.
    QProcess probe;
    scratch.Prepare(probe, path, 50000);
    probe.setChildProcessModifier(&IgnoreFileSizeSignalAndLimitFiles);
    probe.start();
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    // Exit code 1 is the probe's report of a failed save.
    QCOMPARE(probe.exitCode(), 1);
    QCOMPARE(QFileInfo::exists(path), hadFile);
    QCOMPARE(ReadWholeFile(path), old);
    // No temporary file may remain: the folder holds only the old file, or nothing.
    QCOMPARE(FilesIn(QFileInfo(path).path()), hadFile ? QStringList(QStringLiteral("Launcher.ini")) : QStringList());
}

void TestSaveFaults::failedFlushKeepsOldFile_data()
{
    // Runs the same two rows: over an existing file and with none yet.
    fullDiskKeepsOldFile_data();
}

// Every write succeeds and only the flush to disk fails, as on a network home
// folder whose server went away: the save must fail, and nothing be renamed.
void TestSaveFaults::failedFlushKeepsOldFile()
{
    QFETCH(bool, hadFile);
    Scratch scratch;
    const QString path = scratch.UserFile();
    if (hadFile)
        QCOMPARE(scratch.Save(path, 3), 0);
    const QByteArray old = ReadWholeFile(path);

    QProcess probe;
    scratch.Prepare(probe, path, 7);
    QProcessEnvironment environment = probe.processEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAIL_FSYNC_SHIM));
    // A sanitized probe wants its runtime first among the loaded libraries.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    probe.setProcessEnvironment(environment);
    probe.start();
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 1);
    const QByteArray reason = probe.readAllStandardError();
    // The probe's error output must name both the failure and the flush, and is printed if it does
    // not.
    QVERIFY2(reason.contains("not saved: ") && reason.contains("flushed to disk"), reason.constData());
    QCOMPARE(QFileInfo::exists(path), hadFile);
    QCOMPARE(ReadWholeFile(path), old);
    QCOMPARE(FilesIn(QFileInfo(path).path()), hadFile ? QStringList(QStringLiteral("Launcher.ini")) : QStringList());
}

void TestSaveFaults::symbolicLinkStaysLink_data()
{
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<bool>("throughSecondLink");
    QTest::addColumn<bool>("targetExists");
    // Absolute link text is the target's full path; relative text resolves from user/ to
    // ../real/target.ini.
    QTest::newRow("absolute") << true << false << true;
    QTest::newRow("relative") << false << false << true;
    // Launcher.ini points at second.ini, which points on to the real target.
    QTest::newRow("link to a link") << false << true << true;
    // An absolute link whose target does not exist yet, so the save must create it.
    QTest::newRow("dangling") << true << false << false;
}

void TestSaveFaults::symbolicLinkStaysLink()
{
    QFETCH(bool, absolute);
    QFETCH(bool, throughSecondLink);
    QFETCH(bool, targetExists);
    Scratch scratch;
    const QString target = scratch.Path(QStringLiteral("real/target.ini"));
    if (targetExists) {
        QCOMPARE(scratch.Save(target, 3), 0);
        // A mode set before the save, checked afterwards to be unchanged.
        QVERIFY(SetMode(target, 0600));
    }
    const QString second = scratch.Path(QStringLiteral("user/second.ini"));
    const QString relativeTarget = QStringLiteral("../real/target.ini");
    if (throughSecondLink)
        QCOMPARE(::symlink(QFile::encodeName(relativeTarget).constData(), QFile::encodeName(second).constData()), 0);
    // Picks the link text for Launcher.ini: the full target path, second.ini for the two-link
    // case, or the relative path.
    const QString linkText = absolute ? target : throughSecondLink ? QStringLiteral("second.ini") : relativeTarget;
    const QString path = scratch.UserFile();
    QCOMPARE(::symlink(QFile::encodeName(linkText).constData(), QFile::encodeName(path).constData()), 0);

    // What saving 7 profiles writes, taken from a separate reference file.
    const QByteArray expected = scratch.Saved(7);
    QCOMPARE(scratch.Save(path, 7), 0);
    // Launcher.ini must still be a link with the same text, so the save wrote through the link
    // rather than replacing it.
    QVERIFY(QFileInfo(path).isSymLink());
    QCOMPARE(LinkText(path), linkText);
    if (throughSecondLink)
        QCOMPARE(LinkText(second), relativeTarget);
    QCOMPARE(ReadWholeFile(target), expected);
    if (targetExists)
        QCOMPARE(Mode(target), 0600);
    // The target's folder must hold only the target, with no temporary file left beside it.
    QCOMPARE(FilesIn(scratch.Path(QStringLiteral("real"))), QStringList(QStringLiteral("target.ini")));
    // The user folder holds only the link or links, two when second.ini exists.
    QCOMPARE(FilesIn(scratch.Path(QStringLiteral("user"))).size(), throughSecondLink ? 2 : 1);
}

void TestSaveFaults::permissionsAreKept_data()
{
    QTest::addColumn<int>("mode");
    // Two modes, so the check cannot pass just because one mode happens to match whatever a new
    // file gets.
    QTest::newRow("0600") << 0600;
    QTest::newRow("0660") << 0660;
}

void TestSaveFaults::permissionsAreKept()
{
    QFETCH(int, mode);
    Scratch scratch;
    const QString path = scratch.UserFile();
    QCOMPARE(scratch.Save(path, 3), 0);
    // The mode is changed between the two saves, so the second save must keep this mode.
    QVERIFY(SetMode(path, mode));
    QCOMPARE(scratch.Save(path, 7), 0);
    QCOMPARE(ReadWholeFile(path), scratch.Saved(7));
    QCOMPARE(Mode(path), mode);
}

QTEST_GUILESS_MAIN(TestSaveFaults)
#include "tst_save_faults.moc"
