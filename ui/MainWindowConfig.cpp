// Loading and saving the window's model.

#include "MainWindow.h"

#include "ConfigFile.h"
#include "ConfigFileWatcher.h"
#include "ConfigMerge.h"
#include "ConfigWriter.h"
#include "LauncherFiles.h"
#include "ProfileQListWidget.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

const QString WarningTitle = QStringLiteral("Mirelva Emulator Launcher Warning");

} // namespace

// Returns false when the file cannot be read and when an outdated user config is set aside; in
// both cases Sections and Profiles stay as they were. An outdated config that is not the user's is
// replaced by DefaultOnlyConfig for its version, and the function still returns true.
bool MainWindow::ReadConfig(const QString& path, bool isUserConfig)
{
    ConfigContents contents;
    // Any status other than Read, whatever its cause, leaves the model untouched and reports
    // false.
    if (LoadConfigFile(path, &contents) != ConfigFileStatus::Read)
        return false;

    if (!IsCurrentConfigVersion(contents.Version)) {
        if (isUserConfig) {
            // The outdated user file is moved out of the way, so a later save writes a new file
            // instead of over it. An empty result means the rename failed, which picks the first
            // message.
            const QString renamed = RenameOutdatedConfig(contents.Version);
            const QString text = renamed.isEmpty()
                ? QStringLiteral("Your Launcher.ini configuration file is out of date and will not be used. "
                                 "It could not be renamed, so it will be replaced by a new configuration "
                                 "file when the launcher closes.")
                : QStringLiteral("Your Launcher.ini configuration file is out of date and will not be used. "
                                 "It has been renamed to %1 to make place for a new configuration file.")
                      .arg(renamed);
            QMessageBox::warning(this, WarningTitle, text, QMessageBox::Ok, QMessageBox::NoButton);
            return false;
        }
        QMessageBox::warning(this, WarningTitle, QStringLiteral("Config file is out of date"),
                             QMessageBox::Ok, QMessageBox::NoButton);
        // The model is taken from DefaultOnlyConfig for that version, and the function goes on to
        // replace the window's model with it.
        contents = DefaultOnlyConfig(contents.Version);
    }
    // The model is moved in only after every check has passed, so a failed read never leaves a
    // half-replaced model.
    Sections = std::move(contents.Sections);
    Profiles = std::move(contents.Profiles);
    return true;
}

// Returns the new path, or an empty string when the rename failed; ReadConfig picks its message
// from that.
QString MainWindow::RenameOutdatedConfig(int version)
{
    // Beside it as Launcher.<version>.ini, or Launcher.<version>.<k>.ini
    // when that is taken.
    const QString userConfig = LauncherFilePath(LauncherFile::UserConfig);
    const QString target = FreeConfigCopyPath(userConfig, QString::number(version));
    // QFile::rename never replaces an existing file.
    return QFile::rename(userConfig, target) ? target : QString();
}

QString MainWindow::EncodeProfile(const Profile& profile) const
{
    return ::EncodeProfile(Sections, profile);
}

// The window is hidden first, and m_savedAtEnd is set whether or not the write succeeds. With
// showFailure false, neither the failure box nor the kept-copies notice appears. With it true, the
// kept copies are listed even after a successful save.
bool MainWindow::SaveAtEnd(bool showFailure)
{
    hide();
    m_savedAtEnd = true;
    QString reason;
    const bool saved = WriteConfig(&reason);
    if (!saved && showFailure) {
        const QString path = QDir::toNativeSeparators(LauncherFilePath(LauncherFile::UserConfig));
        QMessageBox box(QMessageBox::Warning, WarningTitle,
                        QStringLiteral("Unable to save the launcher configuration to %1.").arg(path), QMessageBox::Ok);
        box.setInformativeText(reason);
        box.exec();
    }
    if (showFailure)
        ShowKeptCopies();
    return saved;
}

void MainWindow::ShowKeptCopies()
{
    const QStringList copies = m_userFile.KeptCopies();
    // With no kept copies there is nothing to report, so no box is shown.
    if (copies.isEmpty())
        return;
    QStringList paths;
    for (const QString& copy : copies)
        paths.append(QDir::toNativeSeparators(copy));
    QMessageBox box(QMessageBox::Information, WarningTitle,
                    QStringLiteral("Launcher.ini was changed by another program while the launcher was open. "
                                   "Where its changes and yours differed, yours were saved; the file as the "
                                   "other program left it is kept as:"),
                    QMessageBox::Ok);
    box.setInformativeText(paths.join(u'\n'));
    box.exec();
}

ConfigContents MainWindow::Model() const
{
    return ConfigContents{Sections, Profiles, ConfigVersion};
}

bool MainWindow::WriteConfig(QString* errorString)
{
    // A model with fewer sections than SectionCount is not written; false is returned and
    // errorString is left as it was.
    if (Sections.size() < SectionCount)
        return false;
    ConfigContents model = Model();
    const bool saved = m_userFile.Save(&model, errorString);
    // Save may merge outside changes into the copy it was given. When the result differs from the
    // window's model, the lists are refilled from it, so the window shows what the merge produced.
    if (model != Model())
        ShowMergedModel(std::move(model));
    return saved;
}

void MainWindow::OnConfigFileChanged()
{
    // What a dialog's answer does is decided on the model the dialog was
    // opened on; a change from outside waits until it has closed.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        // The check is postponed, not dropped: the watcher is asked to look again once no dialog
        // or popup is open.
        m_userFileWatcher->CheckAgainLater();
        return;
    }
    ConfigContents model = Model();
    // Follow merges outside changes into a copy of the model. Only a Merged result replaces what
    // the window shows; TryLater reschedules the check.
    switch (m_userFile.Follow(&model)) {
    case SharedConfigFile::FollowResult::Unchanged:
        break;
    case SharedConfigFile::FollowResult::TryLater:
        m_userFileWatcher->CheckAgainLater();
        break;
    case SharedConfigFile::FollowResult::Merged:
        ShowMergedModel(std::move(model));
        break;
    }
}

// Takes a model merged with changes made outside and shows it: the lists
// filled again, the selected profile kept by name, and a form the user
// changed without storing it kept as it is.
void MainWindow::ShowMergedModel(ConfigContents merged)
{
    const int row = ProfileList->currentRow();
    const std::optional<ItemKey> selected = KeyAt(Profiles, row);
    // The selection is kept as a key, not a row, because the merge can reorder or remove profiles.
    // formChanged uses the same encoded comparison as RefreshAddUpdateButton.
    const bool formChanged = row >= 0 && row < Profiles.size() && EncodeCurrentSelection() != EncodeProfile(Profiles[row]);
    std::optional<ItemKey> chosen[OptionSectionCount];
    // Each option section's choice (sections 1 to OptionSectionCount; section 0 is skipped) is
    // remembered by key, so an unsaved form can be restored after the lists are refilled.
    for (int k = 1; k <= OptionSectionCount; ++k)
        chosen[k - 1] = KeyAt(Sections[k].Entries, CurrentIndex(k));

    Sections = std::move(merged.Sections);
    Profiles = std::move(merged.Profiles);
    // When the selected profile is gone after the merge, a negative IndexOfKey result is clamped
    // to row 0.
    const int newRow = int(std::max<qsizetype>(IndexOfKey(Profiles, selected), 0));
    {
        // Signals are blocked while refilling, so OnProfileChanged and the option handlers never
        // run on half-filled lists; they are called once afterwards instead.
        const QSignalBlocker blockList(ProfileList);
        FillProfileList();
        ProfileList->setCurrentRow(newRow);
        for (int k = 1; k <= OptionSectionCount; ++k) {
            const QSignalBlocker blockOption(Sections[k].ComboBox);
            FillOptionList(k);
            // With an unsaved form, each combo box gets its remembered entry back by key.
            // Otherwise it is left at -1, and OnProfileChanged below sets it from the profile.
            Sections[k].ComboBox->setCurrentIndex(formChanged ? int(IndexOfKey(Sections[k].Entries, chosen[k - 1])) : -1);
        }
    }
    // An unsaved form keeps its values, so only the remove button is updated (row 0 cannot be
    // removed). Otherwise the stored profile is loaded into the form.
    if (formChanged)
        RemoveProfileButton->setEnabled(newRow != 0);
    else
        OnProfileChanged(newRow);
    // Called directly because the blocked combo boxes emitted no change signals. This refreshes
    // the remove buttons, the Add/Update button and the launch description.
    OnResolution(CurrentIndex(int(SectionIndex::Resolution)));
    OnPixelDensity(CurrentIndex(int(SectionIndex::PixelDensity)));
}
