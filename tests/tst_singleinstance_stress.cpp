/*
 * Stress tests for single-instance startup, run against a test probe program and the launcher.
 * Each test makes a fresh IsolatedUser folder set, starts a first Instance and waits until it
 * reports being first. It then drives that instance through runLaterStart and raw QLocalSocket
 * clients connected to the socket found in its runtime folder. The outcomes are checked through
 * exit codes and printed output, the pid holding the lock, the runtime folder's entries and /proc
 * memory figures. The cases cover simultaneous starts, leftover locks, a stopped first instance,
 * misbehaving clients, a second user, a relocated launcher copy and a launcher that is closing.
 */
#include "Instance.h"
#include "MessageFrame.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a later start allows the running instance in main().
constexpr qint64 sendBudgetMs = 5000;
// The user id that the other user's folders are handed to, and that must own the lock file created
// under them.
constexpr uid_t nobodyId = 65534;

using Program = Instance::Kind;

QString programPath(Program program)
{
    // The path comes from a build-time macro: the probe binary for Probe, and the launcher for
    // every other Kind.
    return QString::fromUtf8(program == Program::Probe ? SINGLEINSTANCE_PROBE : MIRELVA_LAUNCHER);
}

// With the default empty arguments, the later start passes no message text.
Finished runLaterStart(Program program, const IsolatedUser& folders, const QStringList& arguments = {})
{
    return RunLaterStart(programPath(program), folders, arguments);
}

// A figure in kB from /proc/<pid>/status, such as "VmRSS" or "VmHWM" (the peak).
qint64 memoryKiB(qint64 pid, const QByteArray& field)
{
    // If the process has gone or the file can't be opened, the function returns -1, so callers
    // treat anything not above zero as unknown.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Files under /proc claim to be empty; only reading tells what is in them.
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // The colon is part of the prefix, so a field only matches a whole name. Example:
        // "VmRSS:\t 12345 kB" becomes "\t 12345 kB" after the prefix, then "12345 kB" once
        // trimmed; its first word gives 12345.
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    // A missing field also yields -1.
    return -1;
}

// A FIFO whose only writer is ours. Gate programs started on it wait until
// release() and then start their program all at the same moment.
class StartingGate final
{
public:
    // The FIFO is created with mode 0600 in a fresh temporary folder. If the folder or mkfifo
    // fails, m_writer stays -1 and isValid() reports false.
    StartingGate()
    {
        const QByteArray path = fifoPath();
        // Opened for reading too, so that opening it blocks neither us nor the gates.
        if (m_folder.isValid() && ::mkfifo(path.constData(), 0600) == 0)
            m_writer = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    }
    // The destructor closes m_writer, so a copy would close the same descriptor twice.
    Q_DISABLE_COPY_MOVE(StartingGate)
    ~StartingGate() { release(); }

    bool isValid() const { return m_writer >= 0; }
    QString path() const { return QFile::decodeName(fifoPath()); }

    // Closing our descriptor removes the FIFO's only writer, so its readers reach end of file. The
    // function can be called more than once: after the first call m_writer is -1, and the
    // destructor relies on that.
    void release()
    {
        if (m_writer >= 0)
            ::close(m_writer);
        m_writer = -1;
    }

private:
    // The FIFO is always named "gate" inside the temporary folder, encoded to a local byte path
    // for the POSIX calls.
    QByteArray fifoPath() const { return QFile::encodeName(m_folder.filePath(QStringLiteral("gate"))); }

    // Removing this folder on destruction also removes the FIFO.
    QTemporaryDir m_folder;
    int m_writer = -1;
};

using Clients = std::vector<std::unique_ptr<QLocalSocket>>;

// Clients of the running instance that each send bytes and then either hang
// on or, with closeAtOnce, go before any answer could come.
Clients connectClients(const QString& serverPath, int count, const QByteArray& bytes, bool closeAtOnce)
{
    // If any connection fails, the result is empty and the clients already made are dropped; the
    // caller detects this by comparing the size.
    Clients clients;
    for (int i = 0; i < count; ++i) {
        auto client = std::make_unique<QLocalSocket>();
        client->connectToServer(serverPath);
        if (!client->waitForConnected(ProcessTimeoutMs))
            return {};
        client->write(bytes);
        // Until all is out or the instance dropped the client, as it should
        // for most of these.
        while (client->bytesToWrite() > 0 && client->waitForBytesWritten(ProcessTimeoutMs)) {
        }
        // abort() drops the connection at once and discards anything still unsent.
        if (closeAtOnce)
            client->abort();
        // Each client stays connected until the returned vector is destroyed, which holds count
        // connections open together.
        clients.push_back(std::move(client));
    }
    return clients;
}

QByteArray randomBytes(qsizetype size)
{
    // A fixed seed gives every run the same bytes, so the data rows are reproducible.
    QRandomGenerator generator(20240611);
    // Rounding up by one word always covers size bytes. Example: 4096 needs 1025 words (4100
    // bytes), of which the first 4096 are kept; a size of 0 still fills one word.
    QList<quint32> words(size / 4 + 1);
    generator.fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.constData()), size);
}

struct Memory
{
    // -1 in either field means the figure could not be read.
    qint64 residentKiB = -1;
    qint64 peakKiB = -1;
};

Memory memoryOf(qint64 pid)
{
    // The two figures come from two separate reads, so they can describe slightly different
    // moments.
    return {memoryKiB(pid, "VmRSS"), memoryKiB(pid, "VmHWM")};
}

// The cases that run against both the test probe and the real launcher.
void AddProgramRows()
{
    QTest::addColumn<Program>("program");
    QTest::newRow("probe") << Program::Probe;
    QTest::newRow("launcher") << Program::Launcher;
}

} // namespace

class TestSingleInstanceStress final : public QObject
{
    Q_OBJECT

private slots:
    void simultaneousStartsElectOneFirst();
    void leftoverLockBlocksNoStart_data();
    void leftoverLockBlocksNoStart();
    void stoppedFirstTimesOutLaterStarts_data();
    void stoppedFirstTimesOutLaterStarts();
    void badClientsNeitherBlockNorGrowTheInstance_data();
    void badClientsNeitherBlockNorGrowTheInstance();
    void otherUserCannotReachTheSocket();
    void otherUserGetsAFirstInstanceOfItsOwn_data();
    void otherUserGetsAFirstInstanceOfItsOwn();
    void launcherCopyElsewhereHandsOver();
    void launcherStartedWhileTheFirstSavesTakesItsPlace();

private:
    void runSimultaneousRound(const IsolatedUser& folders, int round, int starts);
};

// Every gate program blocks on the FIFO before it starts the probe with its own message. Releasing
// the gate lets them all start together. Exactly one must then report "first" and receive every
// other message, each later start must exit quietly, and no runtime file may be left behind.
void TestSingleInstanceStress::runSimultaneousRound(const IsolatedUser& folders, int round, int starts)
{
    StartingGate gate;
    QVERIFY(gate.isValid());
    std::vector<std::unique_ptr<QProcess>> processes;
    QStringList messages;
    for (int i = 0; i < starts; ++i) {
        messages.append(QStringLiteral("round %1 start %2").arg(round).arg(i));
        auto process = std::make_unique<QProcess>();
        SetUpProgram(*process, folders, QStringLiteral(SINGLEINSTANCE_STRESS_GATE),
              {gate.path(), QStringLiteral(SINGLEINSTANCE_PROBE), messages.last()});
        process->start();
        processes.push_back(std::move(process));
    }
    // All gates must report ready before release; otherwise a late one would start after the
    // others, and the starts would not really be simultaneous.
    for (const auto& process : processes)
        QCOMPARE(ReadOutputLine(*process), QByteArray("ready"));
    gate.release();

    std::vector<int> firsts;
    for (int i = 0; i < starts; ++i) {
        // The first line each process prints after release is read in index order. A later start
        // prints nothing, so only the elected one reads as "first".
        if (ReadOutputLine(*processes[i]) == "first")
            firsts.push_back(i);
    }
    // No first and more than one first both fail here, with the round number in the message.
    QVERIFY2(firsts.size() == 1, qPrintable(QStringLiteral("round %1: %2 firsts").arg(round).arg(firsts.size())));
    QProcess& first = *processes[firsts.front()];
    // The first's own message is never sent to itself, so 10 starts leave 9 expected messages.
    messages.removeAt(firsts.front());

    QStringList received;
    // Lines other than "message:" lines are skipped. A null line means the first's output ended
    // before all messages arrived.
    while (received.size() < messages.size()) {
        const QByteArray line = ReadOutputLine(first);
        QVERIFY2(!line.isNull(), qPrintable(QStringLiteral("round %1: %2 messages").arg(round).arg(received.size())));
        if (line.startsWith("message:"))
            received.append(QString::fromUtf8(line.mid(8)));
    }
    // Arrival order depends on scheduling, so both lists are sorted before they are compared.
    received.sort();
    messages.sort();
    QCOMPARE(received, messages);

    for (const auto& process : processes) {
        if (process.get() == &first)
            continue;
        const Finished later = WaitUntilFinished(*process);
        QCOMPARE(later.ExitCode, 0);
        QCOMPARE(later.Output, QByteArray());
    }
    // Closing the first's stdin comes before waiting for its exit code 0. The empty runtime folder
    // then lets the next round reuse the same folders without leftovers.
    first.closeWriteChannel();
    QCOMPARE(WaitUntilFinished(first).ExitCode, 0);
    QCOMPARE(folders.RuntimeEntries(), QStringList());
}

void TestSingleInstanceStress::simultaneousStartsElectOneFirst()
{
    // All 200 starts share one folder set, so state left over from any round would show up in the
    // next.
    constexpr int rounds = 20;
    constexpr int starts = 10;
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    for (int round = 0; round < rounds; ++round) {
        runSimultaneousRound(folders, round, starts);
        // A failed QVERIFY inside the helper only returns from the helper, so the loop checks for
        // failure itself.
        if (QTest::currentTestFailed()) {
            qInfo("simultaneous starts: failed in round %d", round);
            return;
        }
    }
    qInfo("simultaneous starts: %d rounds of %d survived, one first each", rounds, starts);
}

void TestSingleInstanceStress::leftoverLockBlocksNoStart_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QByteArray>("contents");
    // firstWithinMs is the upper bound on how long the next start may take to become first.
    QTest::addColumn<int>("firstWithinMs");

    // What a launcher killed with SIGKILL leaves: a lock naming a dead process.
    QTest::newRow("killed holder") << false << QByteArray() << 3000;
    // The lock's owner cannot be told: the next start waits out its 5 seconds
    // before it removes the lock and becomes the first.
    QTest::newRow("empty") << true << QByteArray() << 8000;
    QTest::newRow("garbage") << true << QByteArray("not a lock\n\x01\x02\xff\n", 15) << 8000;
}

void TestSingleInstanceStress::leftoverLockBlocksNoStart()
{
    QFETCH(bool, overwrite);
    QFETCH(QByteArray, contents);
    QFETCH(int, firstWithinMs);
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    {
        // The scope ends the killed Instance before the leftover files are checked.
        Instance killed(Program::Launcher, programPath(Program::Launcher), folders);
        QVERIFY(killed.WaitUntilFirst());
        killed.SendSignal(SIGKILL);
        QVERIFY(killed.WaitUntilKilled());
    }
    // The kill must leave both a lock and a socket behind, or the rows would not test leftovers at
    // all.
    const QString lockPath = folders.RuntimeFile(QStringLiteral("*.lock"));
    QVERIFY(!lockPath.isEmpty());
    QVERIFY(!folders.RuntimeFile(QStringLiteral("*.socket")).isEmpty());
    // Truncating and writing replaces the dead holder's contents; the "empty" row leaves a
    // zero-length lock.
    if (overwrite) {
        QFile lock(lockPath);
        QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(lock.write(contents), contents.size());
    }

    Instance next(Program::Launcher, programPath(Program::Launcher), folders);
    QVERIFY(next.WaitUntilFirst());
    qInfo("%s: the next start was the first %lld ms after it started", QTest::currentDataTag(), next.FirstAfterMs());
    QVERIFY2(next.FirstAfterMs() < firstWithinMs, QByteArray::number(next.FirstAfterMs()));
    // Having taken over, the new first must also serve later starts.
    QCOMPARE(runLaterStart(Program::Launcher, folders).ExitCode, 0);
    QVERIFY(next.IsRunning());
}

void TestSingleInstanceStress::stoppedFirstTimesOutLaterStarts_data()
{
    AddProgramRows();
}

void TestSingleInstanceStress::stoppedFirstTimesOutLaterStarts()
{
    QFETCH(Program, program);
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    Instance first(program, programPath(program), folders);
    QVERIFY(first.WaitUntilFirst());

    // SIGSTOP freezes the first while it still holds the lock and the socket, so a later start can
    // reach it but gets no answer.
    first.SendSignal(SIGSTOP);
    const Finished blocked = runLaterStart(program, folders, {QStringLiteral("while stopped")});
    first.SendSignal(SIGCONT);
    qInfo("%s: a later start to a stopped first exited %d after %lld ms", QTest::currentDataTag(),
          blocked.ExitCode, blocked.ElapsedMs);
    // The later start must give up with exit 1 within 500 ms of sendBudgetMs: 4600 or 5400 ms
    // passes, 5600 fails. It must also leave the lock with the stopped holder.
    QCOMPARE(blocked.ExitCode, 1);
    QCOMPARE(blocked.Output, QByteArray());
    QVERIFY2(qAbs(blocked.ElapsedMs - sendBudgetMs) <= 500, QByteArray::number(blocked.ElapsedMs));
    QCOMPARE(folders.LockHolder(), first.Pid());

    const Finished later = runLaterStart(program, folders, {QStringLiteral("after resuming")});
    QCOMPARE(later.ExitCode, 0);
    QCOMPARE(later.Output, QByteArray());
    // Only the probe reports received messages, so only its rows check delivery.
    if (program == Program::Probe)
        QVERIFY(first.WaitForMessage(QStringLiteral("after resuming")));
    QVERIFY(first.IsRunning());
}

void TestSingleInstanceStress::badClientsNeitherBlockNorGrowTheInstance_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("atOnce");
    QTest::addColumn<bool>("closeAtOnce");

    // atOnce is how many clients are held open together in each batch.
    QTest::newRow("silent") << QByteArray() << 1 << false;
    QTest::newRow("100 idle at once") << QByteArray() << 100 << false;
    QTest::newRow("random bytes") << randomBytes(4096) << 10 << false;
    // Followed by more than the cap, which an instance that believed the
    // header would go on buffering.
    QTest::newRow("4 GiB announced") << FrameHeader(0xffffffffU) + randomBytes(4 * 1024 * 1024) << 10 << false;
    // Only the first 6 bytes of a header, which can never complete a frame.
    QTest::newRow("partial header") << FrameHeader(0).first(6) << 10 << false;
    // A well-formed frame, combined with closeAtOnce so the client disappears before any reply.
    QTest::newRow("gone before the answer") << singleinstance::frame::Encode(QStringLiteral("gone")).value() << 10
                                            << true;
}

void TestSingleInstanceStress::badClientsNeitherBlockNorGrowTheInstance()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, atOnce);
    QFETCH(bool, closeAtOnce);
    // Enough that a few kB kept per client would show.
    constexpr int clientCount = 1000;
    constexpr int laterStartsMeanwhile = 3;
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    Instance first(Program::Probe, programPath(Program::Probe), folders);
    QVERIFY(first.WaitUntilFirst());
    const QString serverPath = folders.RuntimeFile(QStringLiteral("*.socket"));
    QVERIFY(!serverPath.isEmpty());

    // Whatever the first message costs once is not growth.
    QCOMPARE(runLaterStart(Program::Probe, folders, {QStringLiteral("warm-up")}).ExitCode, 0);
    QVERIFY(first.WaitForMessage(QStringLiteral("warm-up")));
    const Memory before = memoryOf(first.Pid());
    QVERIFY(before.residentKiB > 0 && before.peakKiB > 0);

    // Later starts run at every laterStartEvery-th batch, four in each row. Examples: with 100 at
    // once there are 10 batches, one every 3 (0, 3, 6, 9); with 1 at once there are 1000, one
    // every 333 (0, 333, 666, 999).
    const int batches = clientCount / atOnce;
    const int laterStartEvery = qMax(1, batches / laterStartsMeanwhile);
    qint64 slowestLaterStartMs = 0;
    for (int batch = 0; batch < batches; ++batch) {
        // The clients are destroyed at the end of each iteration, even on continue, so at most
        // atOnce are connected at any time.
        const Clients clients = connectClients(serverPath, atOnce, bytes, closeAtOnce);
        QCOMPARE(int(clients.size()), atOnce);
        if (batch % laterStartEvery != 0)
            continue;
        const QString message = QStringLiteral("meanwhile %1").arg(batch);
        const Finished later = runLaterStart(Program::Probe, folders, {message});
        QCOMPARE(later.ExitCode, 0);
        QVERIFY(first.WaitForMessage(message));
        // A later start that stays under the budget shows the bad clients did not block the
        // instance.
        slowestLaterStartMs = qMax(slowestLaterStartMs, later.ElapsedMs);
    }

    // A final later start shows the instance still serves after all 1000 bad clients.
    QCOMPARE(runLaterStart(Program::Probe, folders, {QStringLiteral("afterwards")}).ExitCode, 0);
    QVERIFY(first.WaitForMessage(QStringLiteral("afterwards")));
    const Memory after = memoryOf(first.Pid());
    qInfo("%s: %d clients, %d at once; VmRSS %lld -> %lld kB, peak %lld -> %lld kB; slowest later start "
          "meanwhile %lld ms",
          QTest::currentDataTag(), clientCount, atOnce, before.residentKiB, after.residentKiB, before.peakKiB,
          after.peakKiB, slowestLaterStartMs);
#ifdef MIRELVA_SANITIZED
    // AddressSanitizer keeps freed memory in quarantine, so resident memory
    // grows regardless; LeakSanitizer checks for leaks at exit instead.
    qInfo("memory unchecked under the sanitizers");
#else
    // What stays (a leak) and what came and went (buffering).
    QVERIFY2(after.residentKiB - before.residentKiB < 2 * 1024, QByteArray::number(after.residentKiB));
    // 2 MiB of lasting growth over 1000 clients is about 2 kB each. In the 4 GiB row, buffering
    // one batch's ten 4 MiB payloads would reach 40 MiB, far over the 10 MiB peak limit.
    QVERIFY2(after.peakKiB - before.peakKiB < 10 * 1024, QByteArray::number(after.peakKiB));
#endif
    QVERIFY(first.IsRunning());
}

void TestSingleInstanceStress::otherUserCannotReachTheSocket()
{
    // Only root can run one client as nobody and another as itself.
    if (::geteuid() != 0)
        QSKIP("needs root, to run a client as another user");
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    IsolatedUser nobodyFolders;
    // Handing the folders over must succeed, or the client would not really run as the other user.
    QVERIFY(nobodyFolders.IsValid() && nobodyFolders.HandOverTo(nobodyId));
    Instance first(Program::Launcher, programPath(Program::Launcher), folders);
    QVERIFY(first.WaitUntilFirst());
    const QString serverPath = folders.RuntimeFile(QStringLiteral("*.socket"));
    QVERIFY(!serverPath.isEmpty());

    // With the folder open to everyone, only the socket's own mode keeps
    // other users out.
    const QByteArray runtimePath = QFile::encodeName(folders.RuntimeDir());
    // Mode 0711 lets other users traverse the runtime folder. It is set back to 0700 once both
    // clients have finished, before any of their results are compared.
    QCOMPARE(::chmod(runtimePath.constData(), 0711), 0);
    QProcess asNobody;
    SetUpProgram(asNobody, nobodyFolders, QStringLiteral(SINGLEINSTANCE_STRESS_CONNECT), {serverPath});
    asNobody.start();
    const Finished refused = WaitUntilFinished(asNobody);
    QProcess asRoot;
    SetUpProgram(asRoot, folders, QStringLiteral(SINGLEINSTANCE_STRESS_CONNECT), {serverPath});
    asRoot.start();
    const Finished connected = WaitUntilFinished(asRoot);
    QCOMPARE(::chmod(runtimePath.constData(), 0700), 0);

    // The refused client must print the socket access error code and exit with 3, while root's own
    // client connects.
    QCOMPARE(refused.Output.trimmed(), "refused:" + QByteArray::number(int(QLocalSocket::SocketAccessError)));
    QCOMPARE(refused.ExitCode, 3);
    QCOMPARE(connected.Output.trimmed(), QByteArray("connected"));
    QCOMPARE(runLaterStart(Program::Launcher, folders).ExitCode, 0);
    QVERIFY(first.IsRunning());
}

void TestSingleInstanceStress::otherUserGetsAFirstInstanceOfItsOwn_data()
{
    AddProgramRows();
}

void TestSingleInstanceStress::otherUserGetsAFirstInstanceOfItsOwn()
{
    QFETCH(Program, program);
    if (::geteuid() != 0)
        QSKIP("needs root, to start the program as another user");
    const IsolatedUser rootFolders;
    QVERIFY(rootFolders.IsValid());
    IsolatedUser nobodyFolders;
    QVERIFY(nobodyFolders.IsValid() && nobodyFolders.HandOverTo(nobodyId));
    Instance rootFirst(program, programPath(program), rootFolders);
    QVERIFY(rootFirst.WaitUntilFirst());
    // A snapshot of root's runtime entries, to show that nobody's instance adds nothing there.
    const QStringList rootEntries = rootFolders.RuntimeEntries();

    Instance nobodyFirst(program, programPath(program), nobodyFolders);
    QVERIFY(nobodyFirst.WaitUntilFirst());
    const QFileInfo nobodyLock(nobodyFolders.RuntimeFile(QStringLiteral("*.lock")));
    // The second instance's lock must belong to nobody, in nobody's own folders.
    QCOMPARE(nobodyLock.ownerId(), nobodyId);

    const QString rootMessage = QStringLiteral("from root");
    const QString nobodyMessage = QStringLiteral("from nobody");
    QCOMPARE(runLaterStart(program, rootFolders, {rootMessage}).ExitCode, 0);
    QCOMPARE(runLaterStart(program, nobodyFolders, {nobodyMessage}).ExitCode, 0);
    if (program == Program::Probe) {
        QVERIFY(rootFirst.WaitForMessage(rootMessage));
        QVERIFY(nobodyFirst.WaitForMessage(nobodyMessage));
    }
    // Root's runtime folder and lock holder are unchanged after both users' later starts.
    QCOMPARE(rootFolders.RuntimeEntries(), rootEntries);
    QCOMPARE(rootFolders.LockHolder(), rootFirst.Pid());
    QVERIFY(rootFirst.IsRunning());
    QVERIFY(nobodyFirst.IsRunning());
}

// Another version of the launcher, in a folder of its own with none of its
// files beside it, would write the same Launcher.ini: it hands over to the
// launcher that runs, before it reads anything.
void TestSingleInstanceStress::launcherCopyElsewhereHandsOver()
{
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    Instance first(Program::Launcher, programPath(Program::Launcher), folders);
    QVERIFY(first.WaitUntilFirst());
    // An empty path means the copy could not be installed.
    const QString copy = folders.InstallProgram(programPath(Program::Launcher), QStringLiteral("MirelvaLauncher"));
    QVERIFY(!copy.isEmpty());

    // The copy is started by its own path, not through programPath, with the same folders.
    const Finished later = RunLaterStart(copy, folders);
    QCOMPARE(later.ExitCode, 0);
    // The copy handed over and left the lock with the running launcher.
    QCOMPARE(folders.LockHolder(), first.Pid());
    QVERIFY(first.IsRunning());
}

// Told to stop, the first launcher writes Launcher.ini on its way out, slowly
// here. A launcher started meanwhile must neither hand its message to the
// one that is closing nor give up: it waits and becomes the first.
void TestSingleInstanceStress::launcherStartedWhileTheFirstSavesTakesItsPlace()
{
#ifdef MIRELVA_SANITIZED
    // Preloading the shim needs the library to load first, which conflicts with the sanitizer
    // runtime.
    QSKIP("the sanitizers' runtime must come first; a preloaded library cannot");
#endif
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    const QString saving = folders.FilePath(QStringLiteral("saving"));
    // The environment preloads the shim with a 2500 ms setting, and names the mark file that is
    // polled for below.
    Instance closing(Program::Launcher, programPath(Program::Launcher), folders,
                     {QStringLiteral("LD_PRELOAD=" SLOW_RENAME_SHIM), QStringLiteral("SLOW_RENAME_MS=2500"),
                      QStringLiteral("SLOW_RENAME_MARK=") + saving});
    QVERIFY(closing.WaitUntilFirst());
    // Its signal handlers are in place once it serves later starts.
    QVERIFY(WaitUntilServing(programPath(Program::Launcher), folders));
    // The mark is removed only after startup, so its reappearance shows saving during the close.
    QFile::remove(saving);

    QElapsedTimer stopped;
    stopped.start();
    closing.SendSignal(SIGTERM);
    // The loop polls every 10 ms, for up to ProcessTimeoutMs, for the mark to appear.
    const QDeadlineTimer deadline(ProcessTimeoutMs);
    while (!QFile::exists(saving) && !deadline.hasExpired())
        QThread::msleep(10);
    QVERIFY(QFile::exists(saving));
    // While saving, the closing launcher still holds the lock, yet it no longer has a server path.
    QCOMPARE(folders.LockHolder(), closing.Pid());
    // It stopped listening as it started to close.
    QCOMPARE(folders.ServerPath(), QString());

    // Reopened can only become first once closing gives up the lock, so this wait spans the rest
    // of the slow save.
    Instance reopened(Program::Launcher, programPath(Program::Launcher), folders);
    QVERIFY(reopened.WaitUntilFirst());
    // The closing launcher must still end cleanly after the slow save.
    QCOMPARE(closing.ExitCode(), 0);
    qInfo("the first launcher took %lld ms from its stop to its end", stopped.elapsed());
    QCOMPARE(runLaterStart(Program::Launcher, folders).ExitCode, 0);
    QVERIFY(reopened.IsRunning());
}

QTEST_GUILESS_MAIN(TestSingleInstanceStress)
#include "tst_singleinstance_stress.moc"
