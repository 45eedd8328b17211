#pragma once

#include <QObject>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a quit of the event loop, so that the
// launcher ends as if its window had been closed and saves its profiles. The
// handler only writes a byte to a non-blocking socket pair (a flood of
// signals drops bytes rather than blocking the only thread) and keeps errno;
// the event loop does the rest.
//
// A signal that was ignored when the launcher started stays ignored: started
// through nohup, SIGHUP must not end it, nor SIGINT when a script started it
// in the background. The actions found at construction are restored on
// destruction.
class TerminationSignals final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminationSignals)

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Whether a signal has been taken by an event loop so far.
    bool Received() const { return m_received; }

private:
    void OnSignal();

    QSocketNotifier* m_notifier = nullptr;
    bool m_received = false;
#ifdef Q_OS_UNIX
    struct Saved
    {
        int Signal = 0;
        struct sigaction Action {};
    };
    Saved m_saved[3];
    int m_savedCount = 0;
#endif
};
