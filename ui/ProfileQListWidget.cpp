#include "ProfileQListWidget.h"

#include "SizeCachingDelegate.h"

#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

ProfileQListWidget::ProfileQListWidget(QWidget* parent)
    : QListWidget(parent)
    , m_rowSizes(new SizeCachingDelegate(model(), this))
{
    setItemDelegate(m_rowSizes);
}

QSize ProfileQListWidget::sizeHint() const
{
    const QScrollBar* scrollBar = verticalScrollBar();
    const QStyleOptionSlider option;
    const int scrollBarExtent = scrollBar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, &option, scrollBar);
    return QSize(sizeHintForColumn(0) + scrollBarExtent + 5, 192);
}

bool ProfileQListWidget::event(QEvent* event)
{
    // A new style sheet can change the rows' sizes while the style object
    // stays the same; the view lays its items out again as it handles the
    // event, so the sizes are forgotten first.
    if (event->type() == QEvent::StyleChange)
        m_rowSizes->Forget();
    return QListWidget::event(event);
}
