#pragma once

// The main window opened on a user of the test's own, whose Launcher.ini
// starts as the window tests' file (tests/data/window.ini): for a test
// class's init() and cleanup().

#include "IsolatedUser.h"
#include "MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

class WindowFixture
{
protected:
    void OpenWindow()
    {
        m_user = std::make_unique<IsolatedUser>();
        QVERIFY(m_user->IsValid());
        m_user->UseInThisProcess();
        QVERIFY(QDir().mkpath(m_user->UserConfigDir()));
        m_userFile = m_user->UserConfigPath();
        QVERIFY(QFile::copy(QStringLiteral(MIRELVA_TEST_DATA_DIR "/window.ini"), m_userFile));
        QFile::setPermissions(m_userFile, QFile::ReadOwner | QFile::WriteOwner);
        m_window = std::make_unique<MainWindow>(nullptr);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void CloseWindow()
    {
        m_window.reset();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
        m_user.reset();
    }

    std::unique_ptr<IsolatedUser> m_user;
    QString m_userFile;
    std::unique_ptr<MainWindow> m_window;
};
