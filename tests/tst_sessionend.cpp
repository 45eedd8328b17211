// Whether a run ends with the desktop session: what the session asked, and
// then what ended the run, in the order the application sees them.

#include "SessionEnd.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

class TestSessionEnd final : public QObject
{
    Q_OBJECT

private slots:
    void decidedByWhatEndsTheRun_data();
    void decidedByWhatEndsTheRun();
};

void TestSessionEnd::decidedByWhatEndsTheRun_data()
{
    // s: the session asks to save; c: the window is closed (the user); q: the
    // application is told to quit (and, unless closed, closes its window).
    QTest::addColumn<QString>("events");
    QTest::addColumn<bool>("ending");
    QTest::newRow("closed by the user") << "cq" << false;
    QTest::newRow("the session ends") << "sq" << true;
    QTest::newRow("a checkpoint, or a cancelled logout, then the user closes") << "scq" << false;
    QTest::newRow("a cancelled logout, then a real one") << "ssq" << true;
    QTest::newRow("told to quit without a save request") << "q" << false;
}

void TestSessionEnd::decidedByWhatEndsTheRun()
{
    QFETCH(QString, events);
    QFETCH(bool, ending);
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SessionEnd sessionEnd(*qApp, window);
    for (const QChar event : events) {
        if (event == u's') {
            sessionEnd.OnSaveRequested();
        } else if (event == u'c') {
            window.close();
        } else {
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(qApp, &quit);
        }
    }
    QVERIFY(!window.isVisible());
    QCOMPARE(sessionEnd.IsEnding(), ending);
}

QTEST_MAIN(TestSessionEnd)
#include "tst_sessionend.moc"
