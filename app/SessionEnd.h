#pragma once

#include <QObject>

class QGuiApplication;
class QWidget;

// Whether the run ends with the desktop session, decided when it ends.
//
// A request to save is no proof: session managers also ask at checkpoints,
// and Windows asks before a shutdown that the user or another program may
// still cancel. What ends the run tells: at the session's end the session
// manager tells the application to quit, which then closes the window; a
// user closes the window, and only then does the application quit.
class SessionEnd final : public QObject
{
    Q_OBJECT

public:
    SessionEnd(QGuiApplication& app, QWidget& window);

    bool IsEnding() const { return m_saveRequested && m_toldToQuit; }

public slots:
    void OnSaveRequested() { m_saveRequested = true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGuiApplication& m_app;
    QWidget& m_window;
    bool m_saveRequested = false;
    bool m_toldToQuit = false;
    bool m_windowClosed = false;
};
