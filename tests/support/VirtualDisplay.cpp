/*
 * Starts Xvfb with -displayfd 1, so the server picks a free display and writes its number on
 * standard output; the first line read becomes m_name.
 */
#include "VirtualDisplay.h"

#include "Instance.h"

VirtualDisplay::VirtualDisplay()
{
    // It reports every display number it tried that was taken.
    m_server.setStandardErrorFile(QProcess::nullDevice());
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1024x768x24")});
    if (!m_server.waitForStarted(ProcessTimeoutMs))
        return;
    // A null array, when no line came, leaves the name empty.
    const QByteArray number = ReadOutputLine(m_server);
    if (!number.isEmpty())
        m_name = QStringLiteral(":") + QString::fromLatin1(number);
}

VirtualDisplay::~VirtualDisplay()
{
    m_server.terminate();
    // Xvfb gets five seconds to end after SIGTERM before it is killed.
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished();
    }
}
