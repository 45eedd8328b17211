/*
 * Builds the launcher's window around its loaded model: a profile list with Add and Remove, one
 * combo-box row per option section, an arguments edit, and Help and Launch buttons. The
 * constructor loads the configuration or exits. It then has each builder append its widgets to one
 * readingOrder list that becomes the tab chain, and runs the selection slots once for the first
 * entries. Only after that does it start watching the user file. The destructor writes the model
 * back unless SaveAtEnd already did.
 */
#include "MainWindow.h"

#include "ConfigFileWatcher.h"
#include "LauncherFiles.h"
#include "ProfileQListWidget.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// "[PixelDensity]" -> "PixelDensity", which names the section's widgets.
QString HeaderName(const QString& header)
{
    // "[Resolution]" has size 12, so mid(1, 10) gives "Resolution"; the brackets are dropped
    // without being checked.
    return header.mid(1, header.size() - 2);
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_userFile(LauncherFilePath(LauncherFile::UserConfig))
{
    setWindowTitle(QStringLiteral("Mirelva Emulator"));
    // Must run before any widget is built, since the builders fill their lists from Profiles and
    // Sections.
    LoadConfigOrExit();

    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* layout = new QVBoxLayout;

    auto* profileBox = new QGroupBox(QStringLiteral("Profile"));
    layout->addWidget(profileBox);
    auto* profileLayout = new QHBoxLayout;
    profileBox->setLayout(profileLayout);
    // Tab follows the window as it reads, not the order the widgets are made
    // in (the buttons at the bottom are made Help first).
    QWidgetList readingOrder;
    profileLayout->addLayout(CreateProfileGrid(readingOrder), 0);
    QLayout* options = CreateOptionsForm(readingOrder);
    profileLayout->addSpacing(10);
    profileLayout->addLayout(options, 0);

    layout->addWidget(CreateButtonBox(readingOrder));
    central->setLayout(layout);
    // Links each widget to the next, so n widgets take n-1 calls: the profile list, then Add, then
    // Remove, then the first combo box, and so on.
    for (qsizetype i = 1; i < readingOrder.size(); ++i)
        setTabOrder(readingOrder[i - 1], readingOrder[i]);

    // Every widget and connection exists now; show the first profile
    // through the same slots that later selections run.
    OnProfileChanged(0);
    // Each first index became current before its slot was connected: setCurrentRow did this for
    // the list, and addItems did it for the combo boxes. setCurrentIndex(0) on an index that is
    // already 0 emits nothing, so these calls are the only run for the first values.
    OnResolution(0);
    OnPixelDensity(0);

    // F1 is the help key everywhere; the Help button keeps its own mnemonic.
    auto* helpKey = new QShortcut(QKeySequence::HelpContents, this);
    connect(helpKey, SIGNAL(activated()), this, SLOT(OnHelp()));

    // Made after every widget, so OnConfigFileChanged can only run on a finished window.
    m_userFileWatcher = new ConfigFileWatcher(m_userFile.Path(), this);
    connect(m_userFileWatcher, SIGNAL(Changed()), this, SLOT(OnConfigFileChanged()));
}

MainWindow::~MainWindow()
{
    // The write's result is ignored here, as nothing is shown from the destructor.
    if (!m_savedAtEnd)
        WriteConfig();
}

// Tries the user's file, then the defaults. On success it records the loaded model and a stamp of
// the user file as the base; otherwise it reports the failure and ends the process.
void MainWindow::LoadConfigOrExit()
{
    // Taken before the file is read: a change made while it is read shows
    // as a change afterwards.
    const SharedConfigFile::Stamp userFileStamp = m_userFile.CurrentStamp();
    if (ReadConfig(m_userFile.Path(), true)) {
        m_userFile.SetBase(Model(), userFileStamp);
        return;
    }
    // With the defaults loaded, the base pairs their model with the user file's stamp as it is
    // now.
    if (ReadConfig(LauncherFilePath(LauncherFile::DefaultConfig), false)) {
        m_userFile.SetBase(Model(), m_userFile.CurrentStamp());
        return;
    }
    {
        QMessageBox box;
        box.setWindowTitle(QStringLiteral("Mirelva Emulator"));
        box.setText(QStringLiteral("Unable to start Mirelva Emulator Launcher"));
        box.setInformativeText(QStringLiteral("Unable to read configuration file."));
        box.setIcon(QMessageBox::Critical);
        box.exec();
    }
    // Never returns, so the constructor builds nothing after a failed load.
    std::exit(1);
}

QLayout* MainWindow::CreateProfileGrid(QWidgetList& readingOrder)
{
    auto* grid = new QGridLayout;
    // Made without a parent; the layout reparents it once it is set on the window.
    ProfileList = new ProfileQListWidget;
    ProfileList->setObjectName(QStringLiteral("ProfileList"));
    ProfileList->setAccessibleName(QStringLiteral("Profiles"));
    FillProfileList();
    // Set before the connection below, so this selection runs no slot.
    ProfileList->setCurrentRow(0);
    connect(ProfileList, SIGNAL(currentRowChanged(int)), this, SLOT(OnProfileChanged(int)));
    // Delete is the list's own key for what the Remove button does; the slot
    // refuses the rows the button is disabled for.
    auto* removeKey = new QShortcut(QKeySequence::Delete, ProfileList, nullptr, nullptr, Qt::WidgetShortcut);
    connect(removeKey, SIGNAL(activated()), this, SLOT(OnRemoveProfile()));
    // A column span of -1 stretches the list across both button columns.
    grid->addWidget(ProfileList, 0, 0, 1, -1);

    AddUpdateProfileButton = new QPushButton(QStringLiteral("Add"));
    AddUpdateProfileButton->setObjectName(QStringLiteral("AddUpdateProfileButton"));
    connect(AddUpdateProfileButton, SIGNAL(clicked()), this, SLOT(OnAddUpdateProfile()));
    RemoveProfileButton = new QPushButton(QStringLiteral("Remove"));
    RemoveProfileButton->setObjectName(QStringLiteral("RemoveProfileButton"));
    RemoveProfileButton->setAccessibleName(QStringLiteral("Remove profile"));
    RemoveProfileButton->setToolTip(QStringLiteral("Remove profile (Del)"));
    connect(RemoveProfileButton, SIGNAL(clicked()), this, SLOT(OnRemoveProfile()));
    grid->addWidget(AddUpdateProfileButton, 1, 0);
    grid->addWidget(RemoveProfileButton, 1, 1);
    readingOrder << ProfileList << AddUpdateProfileButton << RemoveProfileButton;
    return grid;
}

void MainWindow::FillProfileList()
{
    QStringList names;
    names.reserve(Profiles.size());
    for (const Profile& profile : std::as_const(Profiles))
        names.append(profile.Name);
    ProfileList->clear();
    ProfileList->addItems(names); // one insertion for the model and the view, not one per row
}

void MainWindow::FillOptionList(int k)
{
    QStringList names;
    names.reserve(Sections[k].Entries.size());
    for (const ConfigEntry& entry : std::as_const(Sections[k].Entries))
        names.append(entry.Name);
    Sections[k].ComboBox->clear();
    Sections[k].ComboBox->addItems(names);
}

QLayout* MainWindow::CreateOptionsForm(QWidgetList& readingOrder)
{
    auto* form = new QFormLayout;
    // Starts at 1: the form shows Sections 1 to OptionSectionCount and never Sections[0].
    for (int k = 1; k <= OptionSectionCount; ++k) {
        QGridLayout* row = CreateOptionRow(k, readingOrder);
        // The buddy names the combo box for a screen reader; the title has
        // no mnemonic, so nothing changes on screen.
        auto* label = new QLabel(SectionTitle(Sections[k].Header, false));
        label->setBuddy(Sections[k].ComboBox);
        form->addRow(label, row);
    }

    ArgumentsEdit = new QLineEdit;
    ArgumentsEdit->setObjectName(QStringLiteral("ArgumentsEdit"));
    connect(ArgumentsEdit, SIGNAL(textChanged(QString)), this, SLOT(OnTextCtrlEdit()));
    // The ampersand gives the label a mnemonic, and QFormLayout makes the edit its buddy, so Alt+A
    // moves focus there.
    form->addRow(QStringLiteral("&Arguments"), ArgumentsEdit);
    readingOrder << ArgumentsEdit;
    return form;
}

QGridLayout* MainWindow::CreateOptionRow(int k, QWidgetList& readingOrder)
{
    auto* grid = new QGridLayout;
    // "[PixelDensity]" names its widgets PixelDensityComboBox, AddPixelDensityButton, ...
    const QString name = HeaderName(Sections[k].Header);
    auto* comboBox = new QComboBox;
    comboBox->setObjectName(name + QStringLiteral("ComboBox"));
    Sections[k].ComboBox = comboBox;
    // Filled before any connection, so the index 0 that addItems makes current on the empty box
    // runs no slot; the constructor calls the slots itself.
    FillOptionList(k);
    grid->addWidget(comboBox, 0, 0, 1, -1);
    readingOrder << comboBox;

    QPushButton* addButton = nullptr;
    QPushButton* removeButton = nullptr;
    // Only Resolution and PixelDensity get Add and Remove buttons and slots of their own; any
    // other section reports changes through OnInput.
    switch (static_cast<SectionIndex>(k)) {
    case SectionIndex::Resolution:
        connect(comboBox, SIGNAL(currentIndexChanged(int)), this, SLOT(OnResolution(int)));
        addButton = new QPushButton(QStringLiteral("Add"));
        connect(addButton, SIGNAL(clicked()), this, SLOT(OnAddResolution()));
        RemoveResolutionButton = removeButton = new QPushButton(QStringLiteral("Remove"));
        connect(removeButton, SIGNAL(clicked()), this, SLOT(OnRemoveResolution()));
        break;
    case SectionIndex::PixelDensity:
        connect(comboBox, SIGNAL(currentIndexChanged(int)), this, SLOT(OnPixelDensity(int)));
        addButton = new QPushButton(QStringLiteral("Add"));
        connect(addButton, SIGNAL(clicked()), this, SLOT(OnAddPixelDensity()));
        RemovePixelDensityButton = removeButton = new QPushButton(QStringLiteral("Remove"));
        connect(removeButton, SIGNAL(clicked()), this, SLOT(OnRemovePixelDensity()));
        break;
    default:
        connect(comboBox, SIGNAL(currentIndexChanged(int)), this, SLOT(OnInput()));
        break;
    }
    // Both buttons are made together, so testing one covers the other.
    if (addButton) {
        addButton->setObjectName(QStringLiteral("Add") + name + QStringLiteral("Button"));
        removeButton->setObjectName(QStringLiteral("Remove") + name + QStringLiteral("Button"));
        // "Add" and "Remove" appear three times in the window; the names say
        // which list each one acts on.
        const QString valueName = SectionTitle(Sections[k].Header, true);
        addButton->setAccessibleName(QStringLiteral("Add ") + valueName);
        removeButton->setAccessibleName(QStringLiteral("Remove ") + valueName);
        grid->addWidget(addButton, 1, 0);
        grid->addWidget(removeButton, 1, 1);
        readingOrder << addButton << removeButton;
    }
    comboBox->setCurrentIndex(0);
    return grid;
}

QWidget* MainWindow::CreateButtonBox(QWidgetList& readingOrder)
{
    auto* help = new QPushButton(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("HelpButton"));
    help->setToolTip(QStringLiteral("Help (F1)"));
    connect(help, SIGNAL(clicked()), this, SLOT(OnHelp()));
    LaunchButton = new QPushButton(QStringLiteral("&Launch"));
    LaunchButton->setObjectName(QStringLiteral("LaunchButton"));
    connect(LaunchButton, SIGNAL(clicked()), this, SLOT(OnLaunch()));
    auto* buttons = new QDialogButtonBox(Qt::Horizontal);
    buttons->addButton(help, QDialogButtonBox::HelpRole);
    buttons->addButton(LaunchButton, QDialogButtonBox::AcceptRole);
    // Launch goes before Help in the tab chain, though Help is made first and the box places the
    // buttons by role.
    readingOrder << LaunchButton << help;
    return buttons;
}

