#pragma once

#include "ConfigModel.h"
#include "SharedConfigFile.h"

#include <QMainWindow>

class ConfigFileWatcher;
class ProfileQListWidget;
class QGridLayout;
class QLineEdit;
class QPushButton;

// The launcher's one window and the owner of its model, which it loads when
// it is built and writes back to the user's configuration at the end of the
// run: through SaveAtEnd once the event loop is over, or else, silently, when
// destroyed. Nothing is shown from the destructor. While it is open, changes
// that other programs make to the file are merged into the model and shown.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    bool ReadConfig(const QString& path, bool isUserConfig);
    QString RenameOutdatedConfig(int version);
    // On failure, errorString (when given) receives the reason.
    bool WriteConfig(QString* errorString = nullptr);
    // The save at the end of a run, called once the event loop is over: hides
    // the window and writes the model back, after which the destructor writes
    // nothing. A failure is reported in a warning box without parent when
    // showFailure is set (not when a signal or the desktop session's end
    // stops the launcher, as nobody may be there to answer). Returns whether
    // the configuration was saved. Where versions of the file changed
    // outside lost to the window's and were kept beside it, a message with
    // showFailure says where.
    bool SaveAtEnd(bool showFailure);
    QString EncodeProfile(const Profile& profile) const;

    void RefreshAddUpdateButton();
    // Tells a screen reader what Launch would start, with the values shown.
    void RefreshLaunchDescription();
    QString EncodeCurrentSelection() const;
    void CopySelectionToProfile(Profile& profile) const;
    bool RemoveOptionValue(int k);

    QList<Profile> Profiles;
    QList<ConfigSection> Sections;
    ProfileQListWidget* ProfileList = nullptr;
    QPushButton* AddUpdateProfileButton = nullptr;
    QPushButton* RemoveProfileButton = nullptr;
    QLineEdit* ArgumentsEdit = nullptr;
    QPushButton* RemoveResolutionButton = nullptr;
    QPushButton* RemovePixelDensityButton = nullptr;
    QPushButton* LaunchButton = nullptr;

public slots:
    void OnProfileChanged(int index);
    void OnAddUpdateProfile();
    void OnRemoveProfile();
    void OnResolution(int index);
    void OnAddResolution();
    void OnRemoveResolution();
    void OnPixelDensity(int index);
    void OnAddPixelDensity();
    void OnRemovePixelDensity();
    void OnInput();
    void OnTextCtrlEdit();
    void OnHelp();
    void OnLaunch();
    void OnConfigFileChanged();

private:
    void LoadConfigOrExit();
    ConfigContents Model() const;
    void ShowMergedModel(ConfigContents merged);
    void FillProfileList();
    void FillOptionList(int k);
    void ShowKeptCopies();
    // Each adds the widgets it makes to readingOrder, as the window reads.
    QLayout* CreateProfileGrid(QWidgetList& readingOrder);
    QLayout* CreateOptionsForm(QWidgetList& readingOrder);
    QGridLayout* CreateOptionRow(int k, QWidgetList& readingOrder);
    QWidget* CreateButtonBox(QWidgetList& readingOrder);

    int CurrentIndex(int k) const;
    QString SelectedValue(int k) const;
    QString LaunchArguments() const;
    bool ArgumentsCanBeStored(const QString& title);
    bool AskProfileName(QString* name);
    void AddProfile();
    void AppendOptionValue(SectionIndex section, const ConfigEntry& entry);

    SharedConfigFile m_userFile;
    ConfigFileWatcher* m_userFileWatcher = nullptr;
    bool m_savedAtEnd = false;
};
