#pragma once

#include <QObject>
#include <QString>

// Makes an image file the application's window icon without holding up the
// first window: decoding the 256-pixel icon takes milliseconds, so it is done
// right after the first paint of a window. A dialog that opens before that
// (a warning while the configuration loads) gets the icon before it appears,
// as every window did when the icon was set first thing.
class DeferredWindowIcon final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeferredWindowIcon)

public:
    explicit DeferredWindowIcon(QString path, QObject* parent = nullptr);
    ~DeferredWindowIcon() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetIcon();

    QString m_path;
    bool m_waiting = true;
};
