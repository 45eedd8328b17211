#include "DeferredWindowIcon.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QIcon>

DeferredWindowIcon::DeferredWindowIcon(QString path, QObject* parent)
    : QObject(parent)
    , m_path(std::move(path))
{
    qApp->installEventFilter(this);
}

DeferredWindowIcon::~DeferredWindowIcon()
{
    qApp->removeEventFilter(this);
}

bool DeferredWindowIcon::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_waiting)
        return false;
    const auto* dialog = qobject_cast<QDialog*>(watched);
    if (event->type() == QEvent::Show && dialog && dialog->isWindow()) {
        // A window's Show event comes before the window is mapped.
        SetIcon();
    } else if (event->type() == QEvent::Paint) {
        // Queued, it runs once the painted window is on the screen.
        m_waiting = false;
        QMetaObject::invokeMethod(this, &DeferredWindowIcon::SetIcon, Qt::QueuedConnection);
    }
    return false;
}

void DeferredWindowIcon::SetIcon()
{
    m_waiting = false;
    qApp->removeEventFilter(this);
    QApplication::setWindowIcon(QIcon(m_path));
}
