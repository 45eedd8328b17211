#pragma once

#include <QProcess>
#include <QString>

// An X server of the test's own (Xvfb) on a display number it chose itself,
// with one 1024x768 screen; ended with this object. Nothing is started where
// Xvfb is missing.
class VirtualDisplay final
{
public:
    VirtualDisplay();
    Q_DISABLE_COPY_MOVE(VirtualDisplay)
    ~VirtualDisplay();

    // ":<number>"; empty when the server did not start.
    QString Name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};
