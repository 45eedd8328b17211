/*
 * Filters both the application's and the window's events to record whether a Quit came before any
 * Close of the window.
 */
#include "SessionEnd.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

SessionEnd::SessionEnd(QGuiApplication& app, QWidget& window)
    : m_app(app)
    , m_window(window)
{
    m_app.installEventFilter(this);
    m_window.installEventFilter(this);
}

bool SessionEnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window && event->type() == QEvent::Close)
        m_windowClosed = true;
    else if (watched == &m_app && event->type() == QEvent::Quit && !m_windowClosed)
        m_toldToQuit = true;
    // Returning false lets every event still reach its target.
    return false;
}
