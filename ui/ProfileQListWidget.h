#pragma once

#include <QListWidget>

class SizeCachingDelegate;

// The profile list: as wide as its widest profile name plus a scroll bar,
// and a fixed preferred height. Each name is measured once, however often the
// list and its layout ask for the rows' sizes.
class ProfileQListWidget final : public QListWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProfileQListWidget)

public:
    explicit ProfileQListWidget(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;

private:
    SizeCachingDelegate* m_rowSizes;
};
