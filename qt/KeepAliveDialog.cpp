#include "KeepAliveDialog.h"

#include "AboutVORN.h"
#include "AccessibleNameSignal.h"
#include "AppIcon.h"
#include "DialogBuilder.h"
#include "FieldWidthValidator.h"
#include "HelpDialog.h"
#include "MountWatcher.h"
#include "PictureControl.h"
#include "PlixHeader.h"
#include "StatusAnnouncer.h"
#include "CommonText.h"

#include "common/DialogTexts.h"

#include "keepalive/DriveList.h"
#include "keepalive/Probe.h"
#include "keepalive/SystemFileSystem.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QWindow>

namespace {

QString fromNative(const std::string& s)
{
    return QFile::decodeName(QByteArray::fromStdString(s));
}

std::string toNative(const QString& s)
{
    return QFile::encodeName(s).toStdString();
}

} // namespace

KeepAliveDialog::KeepAliveDialog(QWidget* parent)
    : KeepAliveDialog(Engine{}, parent)
{
}

KeepAliveDialog::KeepAliveDialog(Engine engine, QWidget* parent)
    : QDialog(parent)
    , m_engine(std::move(engine))
    , m_hIcon(appIcon())
{
    if (m_engine.fileSystem)
        m_fileSystem = std::shared_ptr<keepalive::FileSystem>(std::shared_ptr<void>(), m_engine.fileSystem);
    else
        m_fileSystem = std::make_shared<keepalive::SystemFileSystem>();
    newRunner();
    if (!m_engine.clock) {
        m_ownClock = std::make_unique<keepalive::SystemClock>();
        m_engine.clock = m_ownClock.get();
    }
    if (!m_engine.driveList)
        m_engine.driveList = [](const keepalive::VolumeNames& names) { return keepalive::systemDriveList(names); };
    if (!m_engine.volumeName)
        m_engine.volumeName = keepalive::systemVolumeName;
    // The window shows the list at once; names come in as devices answer.
    m_names = std::make_unique<keepalive::VolumeNameLookup>(m_engine.volumeName, [this] {
        QMetaObject::invokeMethod(this, &KeepAliveDialog::fillInNames, Qt::QueuedConnection);
    });

    DialogBuilder builder(DialogTemplate::load(QStringLiteral(":/res/templates/keepalive-dialog.json")));
    builder.bindClass(1005, [](QWidget* parent) { return new PlixHeader(parent); });
    builder.build(this);
    DoDataExchange(builder);

    // Queued, so that the timer is free to tick again while a tick's probe
    // holds an error box open; Qt does not re-enter a timer's own slot.
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(keepalive::KEEPALIVE_TIMER_ID); },
            Qt::QueuedConnection);
    // Past this moment a waiting probe says so in the status box.
    m_waitingTimer.setSingleShot(true);
    m_waitingTimer.setInterval(300);
    connect(&m_waitingTimer, &QTimer::timeout, this, [this] {
        m_run.probeWaiting();
        showRunState();
    });
    connect(m_intervalSlider, &QSlider::valueChanged, this, &KeepAliveDialog::OnHScroll);
    connect(m_startStopButton, &QPushButton::clicked, this, &KeepAliveDialog::OnStartStop);
    connect(m_browseButton, &QPushButton::clicked, this, &KeepAliveDialog::OnBrowse);
    connect(qobject_cast<QPushButton*>(builder.control(2)), &QPushButton::clicked, this,
            &KeepAliveDialog::OnCloseButton);
    connect(qobject_cast<PictureControl*>(builder.control(1008)), &PictureControl::clicked, this,
            &KeepAliveDialog::OnAboutImage);
    connect(qobject_cast<PictureControl*>(builder.control(1014)), &PictureControl::clicked, this,
            &KeepAliveDialog::OnHelpImage);
    // Names for screen readers where no label gives one: the pictures are
    // named after the dialogs they open.
    m_statusEdit->setAccessibleName(tr("Status"));
    m_statusAnnouncer = std::make_unique<StatusAnnouncer>(m_statusEdit);
    builder.control(1008)->setAccessibleName(toQString(common::texts::aboutTitle));
    builder.control(1014)->setAccessibleName(toQString(common::texts::helpTitle));

    OnInitDialog();
    builder.control(2)->setFocus(); // the first tab stop, Close
}

KeepAliveDialog::~KeepAliveDialog() = default;

void KeepAliveDialog::DoDataExchange(const DialogBuilder& controls)
{
    m_header = qobject_cast<PlixHeader*>(controls.control(1005));
    m_intervalSlider = qobject_cast<QSlider*>(controls.control(1004));
    m_minutesEdit = qobject_cast<QLineEdit*>(controls.control(1003));
    m_startStopButton = qobject_cast<QPushButton*>(controls.control(1007));
    m_statusEdit = qobject_cast<QLineEdit*>(controls.control(1000));
    m_browseButton = qobject_cast<QPushButton*>(controls.control(1002));
    m_filePathEdit = qobject_cast<QLineEdit*>(controls.control(1001));
    m_driveCombo = qobject_cast<QComboBox*>(controls.control(1012));
}

void KeepAliveDialog::OnInitDialog()
{
    setWindowIcon(m_hIcon);
    m_header->SetTitle(toQString(common::texts::mainTitle));

    m_strDrive.clear();
    m_intervalSlider->setRange(keepalive::RunState::kMinMinutes, keepalive::RunState::kMaxMinutes);
    // A page is a fifth of the range, as on the trackbar the dialog was drawn for.
    m_intervalSlider->setPageStep((m_intervalSlider->maximum() - m_intervalSlider->minimum()) / 5);
    m_intervalSlider->setValue(m_run.minutes());
    m_minutesEdit->setText(QString::number(m_intervalSlider->value()));
    m_statusEdit->setText(QString::fromStdString(m_run.statusText()));

    m_driveCombo->setValidator(new FieldWidthValidator(m_driveCombo->lineEdit()));
}

// The list is read, and names are asked of the devices, right after the
// window's first frame: the window shows without waiting for either.
void KeepAliveDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_mountWatcher && windowHandle())
        windowHandle()->installEventFilter(this);
}

bool KeepAliveDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != windowHandle() || event->type() != QEvent::Expose || m_mountWatcher
        || !windowHandle()->isExposed())
        return QDialog::eventFilter(watched, event);
    watched->removeEventFilter(this);
    watched->event(event); // paints the frame and hands it to the display
    fillDriveList();
    return true;
}

void KeepAliveDialog::fillDriveList()
{
    m_driveCombo->addItems(driveItems());
    m_driveCombo->setCurrentIndex(0);
    m_listChoice = m_driveCombo->itemText(0);
    // Drives plugged in or taken out while the window is open.
    m_mountWatcher = new MountWatcher(this);
    connect(m_mountWatcher, &MountWatcher::changed, this, &KeepAliveDialog::refreshDriveList);
}

QStringList KeepAliveDialog::driveItems()
{
    QStringList items;
    for (const std::string& entry : m_engine.driveList(*m_names))
        items << fromNative(entry);
    m_names->forgetUnused();
    return items;
}

bool KeepAliveDialog::fieldFollowsEntry() const
{
    return !m_listChoice.isEmpty() && m_driveCombo->currentIndex() >= 0
        && m_driveCombo->lineEdit()->text() == m_listChoice;
}

void KeepAliveDialog::fillInNames()
{
    const QStringList items = driveItems();
    bool sameDrives = items.size() == m_driveCombo->count();
    for (int i = 0; sameDrives && i < items.size(); ++i)
        sameDrives = keepalive::isSameDriveEntry(toNative(m_driveCombo->itemText(i)), toNative(items[i]));
    if (!sameDrives) {
        refreshDriveList(); // a mount came or went meanwhile
        return;
    }
    QLineEdit* field = m_driveCombo->lineEdit();
    const QString text = field->text();
    const int cursor = field->cursorPosition();
    const int selectionStart = field->selectionStart();
    const int selectionLength = field->selectedText().size();
    // Changing the current entry would put its text into the field.
    const bool followEntry = fieldFollowsEntry();
    for (int i = 0; i < items.size(); ++i)
        if (m_driveCombo->itemText(i) != items[i])
            m_driveCombo->setItemText(i, items[i]);
    if (followEntry) {
        m_listChoice = m_driveCombo->itemText(m_driveCombo->currentIndex());
        field->setText(m_listChoice);
        return;
    }
    m_listChoice.clear();
    field->setText(text);
    // The cursor stays at the end of the selection it was at.
    if (selectionLength == 0)
        field->setCursorPosition(cursor);
    else if (cursor == selectionStart)
        field->setSelection(selectionStart + selectionLength, -selectionLength);
    else
        field->setSelection(selectionStart, selectionLength);
}

void KeepAliveDialog::refreshDriveList()
{
    // Only the list follows the mounts: the field keeps what it shows, typed
    // or chosen, so a running timer goes on probing the same text. The entry
    // chosen at start still follows its name, which may have come in meanwhile.
    QLineEdit* field = m_driveCombo->lineEdit();
    const QString text = field->text();
    const int cursor = field->cursorPosition();
    const bool followEntry = fieldFollowsEntry();
    m_driveCombo->clear();
    m_driveCombo->addItems(driveItems());
    int index = m_driveCombo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    for (int i = 0; followEntry && index < 0 && i < m_driveCombo->count(); ++i)
        if (keepalive::isSameDriveEntry(toNative(text), toNative(m_driveCombo->itemText(i))))
            index = i;
    m_driveCombo->setCurrentIndex(index);
    if (followEntry && index >= 0 && m_driveCombo->itemText(index) != text) {
        m_listChoice = m_driveCombo->itemText(index);
        field->setText(m_listChoice);
        return;
    }
    field->setText(text);
    field->setCursorPosition(cursor);
}

void KeepAliveDialog::OnSysCommand(unsigned nID)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX)
        OnAboutImage();
}

void KeepAliveDialog::OnBrowse()
{
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("*.TXT"));
    if (!path.isEmpty())
        m_filePathEdit->setText(path);
}

// Opened with no parent of their own, the main window owns them: in Qt that is
// the parent, which also centres them over it.
void KeepAliveDialog::OnAboutImage()
{
    AboutVORN dialog(this);
    dialog.exec();
}

void KeepAliveDialog::OnHelpImage()
{
    HelpDialog dialog(this);
    dialog.exec();
}

void KeepAliveDialog::OnHScroll()
{
    // Follows every move of the slider, Home and End included, so the box
    // always shows the interval that Start will use.
    m_minutesEdit->setText(QString::number(m_intervalSlider->value()));
}

// Starts the probe on its own thread; probeEnded takes its outcome here.
void KeepAliveDialog::CheckDrive()
{
    m_strDrive = m_driveCombo->currentText();
    if (!m_target)
        m_target = std::make_shared<keepalive::DriveTarget>(toNative(m_strDrive));
    const std::int64_t reading = m_engine.clock->now();
    // The target looks at the drive too, so it is asked on the probe's thread.
    m_runner->start([fs = m_fileSystem, target = m_target, reading] {
        return keepalive::probeRoot(target->root(*fs), reading, *fs);
    });
    m_waitingTimer.start();
}

void KeepAliveDialog::probeEnded()
{
    const std::optional<keepalive::ProbeOutcome> outcome = m_runner->take();
    if (!outcome)
        return;
    m_waitingTimer.stop();
    m_strTempFile = fromNative(outcome->tempFile);
    const bool wasRunning = m_run.isRunning();
    const bool openErrorBox = m_run.probeEnded(*outcome);
    if (m_run.isRunning() && !wasRunning) {
        const auto period = std::chrono::milliseconds(qint64(m_run.timerPeriodMs()) * m_minuteMs
                                                      / keepalive::RunState::kMsPerMinute);
        // Whole minutes need no precision, so the idle program can sleep until
        // the tick; a very coarse timer would round shortened test minutes away.
        m_timer.setTimerType(period >= std::chrono::seconds(20) ? Qt::VeryCoarseTimer : Qt::CoarseTimer);
        m_timer.start(period);
    }
    // The error box speaks for itself.
    showRunState(!openErrorBox);
    if (openErrorBox) {
        // Ticks and their outcomes go on in the box's loop meanwhile.
        QMessageBox::critical(this, QCoreApplication::applicationName(), fromNative(outcome->errorText));
        m_run.errorBoxClosed();
    }
}

// A probe the old runner still runs goes on alone: it removes its file if it
// can, and its outcome is dropped.
void KeepAliveDialog::newRunner()
{
    m_runner = std::make_unique<keepalive::ProbeRunner>([this] {
        QMetaObject::invokeMethod(this, &KeepAliveDialog::probeEnded, Qt::QueuedConnection);
    });
}

void KeepAliveDialog::OnStartStop()
{
    const bool wasRunning = m_run.isRunning();
    if (m_run.startStop(m_intervalSlider->value())) {
        m_target.reset(); // each Start takes the drive list's text afresh
        CheckDrive();
    }
    if (wasRunning) {
        m_timer.stop();
        m_waitingTimer.stop();
        if (m_runner->busy())
            newRunner();
    }
    showRunState();
}

void KeepAliveDialog::OnTimer(int nIDEvent)
{
    if (m_run.tick(nIDEvent)) {
        showRunState(); // "Checking drive status..."
        CheckDrive();
    }
}

void KeepAliveDialog::OnCloseButton()
{
    m_timer.stop();
    QDialog::reject();
}

// Escape and the window's close box come here, as the Close button does.
void KeepAliveDialog::reject()
{
    OnCloseButton();
}

void KeepAliveDialog::showRunState(bool newOutcome)
{
    const QString title = QString::fromStdString(m_run.windowTitle());
    if (title != windowTitle()) {
        setWindowTitle(title);
        AccessibleNameSignal::send(this);
    }
    const QString status = QString::fromStdString(m_run.statusText());
    const bool newLine = newOutcome || status != m_statusEdit->text();
    m_statusEdit->setText(status);
    if (newLine)
        m_statusAnnouncer->announce(status);
    const QString caption = QString::fromStdString(m_run.buttonCaption());
    if (caption != m_startStopButton->text()) {
        m_startStopButton->setText(caption);
        AccessibleNameSignal::send(m_startStopButton);
    }
    for (QWidget* w : {static_cast<QWidget*>(m_intervalSlider), static_cast<QWidget*>(m_browseButton),
                       static_cast<QWidget*>(m_driveCombo)})
        w->setEnabled(m_run.controlsEnabled());
}

void KeepAliveDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        OnHelpImage(); // the question mark takes no focus, so F1 stands in for it
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter presses a focused push button; anywhere else it ends the
        // dialog as accepted, leaving the texts as they are.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
            button->click();
        else
            accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The window manager owns the system menu on Linux; the dialog's own
// context menu carries the About item instead.
void KeepAliveDialog::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addSeparator();
    QAction* about = menu.addAction(toQString(common::texts::aboutMenuItem));
    if (menu.exec(event->globalPos()) == about)
        OnSysCommand(IDM_ABOUTBOX);
}
