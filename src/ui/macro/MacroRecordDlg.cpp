#include "ui/macro/MacroRecordDlg.h"

#include "binding/BindingChoice.h"
#include "binding/FilterMonitor.h"
#include "binding/MacroLibrary.h"
#include "ui/controls/SEditEx.h"
#include "ui/macro/ConfiguredKeyPage.h"
#include "ui/macro/SingleKeyPage.h"
#include "ui/toolkit/ControlFinder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <functional>

namespace keylume::ui {
namespace {

const std::chrono::steady_clock::time_point kProgramStart = std::chrono::steady_clock::now();

} // namespace

int32_t MacroRecordDlg::programClock() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - kProgramStart);
    return static_cast<int32_t>(ms.count());
}

MacroRecordDlg::MacroRecordDlg(QWidget* form, const std::map<int32_t, QString>& keys,
                               const Environment& environment, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), form_(form), keys_(keys),
      env_(environment), library_(*environment.library), monitor_(*environment.monitor) {
    if (!env_.clock)
        env_.clock = &MacroRecordDlg::programClock;
    setObjectName("macro_dialog");
    setWindowTitle(tr("Bind a key"));
    auto* layout = new QVBoxLayout(this);
    // The dialog has no system frame: a line of the palette's border colour stands for it.
    layout->setContentsMargins(1, 1, 1, 1);
    if (form_) {
        form_->setParent(this);
        layout->addWidget(form_);
        resize(form_->size().expandedTo(form_->minimumSize()));
        setMinimumSize(form_->minimumSize());
    }
    monitor_.addListener(this, &MacroRecordDlg::onKeyEvent);
    findControls();
    opening();
    // The keyboard starts at the page choice, not at the caption's first button.
    if (tabs_)
        tabs_->setFocus(Qt::OtherFocusReason);
}

MacroRecordDlg::~MacroRecordDlg() {
    // An open in-place editor commits while its list is still whole.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    // After removeListener no event reaches this dialog; invocations already queued die with it.
    monitor_.removeListener(this, &MacroRecordDlg::onKeyEvent);
    monitor_.start();
}

int MacroRecordDlg::onKeyEvent(uint8_t usagePage, uint16_t usage, bool down) {
    const uint32_t code = uint32_t{usagePage} << 16 | usage;
    QMetaObject::invokeMethod(
        this,
        [this, code, down] {
            keyEvent(code, down);
            emit keyEventHandled(code, down);
        },
        Qt::QueuedConnection);
    return 1;
}

void MacroRecordDlg::findControls() {
    if (!form_)
        return;
    ControlFinder find(*form_);
    tabs_ = find.control<QTabWidget>("tab_macro_mode_selection");
    // Enter means OK only: no other button becomes the default when it has the focus.
    for (auto* button : form_->findChildren<QPushButton*>())
        button->setAutoDefault(false);
    if (auto* ok = form_->findChild<QPushButton*>("btnOK"))
        ok->setDefault(true);
    ok_ = form_->findChild<QAbstractButton*>("btnOK");
    // The settings' edits report Enter rather than pass it on: there it means OK as anywhere.
    for (const char* name : {"edit_macro_repeat_times", "edit_macro_delay_time"})
        if (auto* edit = form_->findChild<SEditEx*>(name))
            connect(edit, &SEditEx::keyEnter, this, [this] {
                if (ok_ && ok_->isEnabled())
                    ok_->click();
            });
    caption_ = form_->findChild<QWidget*>("caption");
    if (caption_)
        caption_->installEventFilter(this);
}

// The library's choices become the binding's, in memory. False when its macro group is gone.
bool MacroRecordDlg::openOnBinding() {
    if (!env_.binding || !env_.config || static_cast<uint32_t>(env_.binding->type) > 3)
        return true;
    const BindingChoice choice = choiceFromBinding(*env_.binding, library_, *env_.config);
    library_.type = static_cast<int32_t>(choice.kind);
    switch (choice.kind) {
    case BindingKind::Macro:
        library_.repeat = choice.repeat;
        library_.currentGroup = choice.group;
        return choice.group >= 0;
    case BindingKind::SingleKey:
        library_.singleKey = choice.singleKey;
        break;
    case BindingKind::MediaKey:
        library_.media = choice.media;
        break;
    case BindingKind::FunctionKey:
        library_.function = choice.function;
        break;
    }
    return true;
}

void MacroRecordDlg::opening() {
    // A bound key opens on its binding; a group that is gone leaves none chosen, so that OK
    // cannot quietly bind another.
    MacroPage::Environment macro;
    macro.library = &library_;
    macro.monitor = &monitor_;
    macro.clock = env_.clock;
    macro.binding = env_.binding;
    macro.groupKept = openOnBinding();
    macro.files = env_.files;
    macro.messages = env_.messages;
    macro.owner = this;

    // The pages, each showing what the library holds for it.
    macro_ = std::make_unique<MacroPage>(form_, keys_, macro);
    singleKey_ = std::make_unique<SingleKeyPage>(form_, library_);
    media_ =
        std::make_unique<ConfiguredKeyPage>(BindingKind::MediaKey, form_, library_, env_.config);
    function_ =
        std::make_unique<ConfiguredKeyPage>(BindingKind::FunctionKey, form_, library_, env_.config);

    connectControls();

    // The page (its change handler runs when the page changes).
    if (tabs_)
        tabs_->setCurrentIndex(library_.type);

    // The single-key page captures from the start.
    if (tabs_ && tabs_->currentIndex() == 1 && monitor_.start())
        monitor_.setValue(0);

    updateOk();
}

QString MacroRecordDlg::missingForOk() const {
    const int page = tabs_ ? tabs_->currentIndex() : -1;
    if (page < 0 || page > 3 || !env_.config)
        return {};
    switch (page) {
    case 0:
        return macro_->missingForOk();
    case 1:
        return singleKey_->missingForOk();
    case 2:
        return media_->missingForOk();
    default:
        return function_->missingForOk();
    }
}

void MacroRecordDlg::updateOk() {
    if (!ok_)
        return;
    const QString missing = missingForOk();
    ok_->setEnabled(missing.isEmpty());
    ok_->setToolTip(missing);
}

void MacroRecordDlg::connectControls() {
    const QHash<QString, std::function<void()>> clicks = {
        {"btnRestore", [this] { showNormal(); }},
        {"btnMin", [this] { showMinimized(); }},
        {"btnOK",
         [this] {
             if (!missingForOk().isEmpty())
                 return; // never a binding that does nothing
             const int page = tabs_ ? tabs_->currentIndex() : -1;
             if (!keys_.empty() && page >= 0 && page <= 2)
                 library_.currentGroup = macro_->selectedGroupRow();
             done(kOk);
         }},
        {"btnDelete", [this] { done(kDeleteResult); }},
        {"btnCancel", [this] { done(kCancel); }},
    };
    if (form_)
        for (auto* button : form_->findChildren<QAbstractButton*>())
            if (auto it = clicks.constFind(button->objectName()); it != clicks.constEnd())
                connect(button, &QAbstractButton::clicked, this, *it);
    if (tabs_)
        connect(tabs_, &QTabWidget::currentChanged, this, &MacroRecordDlg::pageChanged);
    // What OK would make follows every page's choices.
    connect(macro_.get(), &MacroPage::changed, this, &MacroRecordDlg::updateOk);
    connect(singleKey_.get(), &SingleKeyPage::keyCaptured, this, &MacroRecordDlg::updateOk);
    connect(media_.get(), &ConfiguredKeyPage::chosen, this, &MacroRecordDlg::updateOk);
    connect(function_.get(), &ConfiguredKeyPage::chosen, this, &MacroRecordDlg::updateOk);
}

// --- Key events and pages ---------------------------------------------------------------------

void MacroRecordDlg::keyEvent(uint32_t code, bool down) {
    const int page = tabs_ ? tabs_->currentIndex() : -1;
    if (page == 1)
        singleKey_->keyEvent(code, down);
    else if (page == 0)
        macro_->keyEvent(code, down);
}

// The single-key page keeps the monitor running, the macro page only while recording, the
// others stop it.
void MacroRecordDlg::pageChanged(int page) {
    if (page == 1) {
        monitor_.start();
        monitor_.setValue(0);
    } else {
        monitor_.stop();
        if (page == 0)
            macro_->recorder().resume();
    }
    library_.type = page;
    library_.save();
    updateOk();
}

// --- Window -----------------------------------------------------------------------------------

void MacroRecordDlg::reject() {
    done(kCancel);
}

void MacroRecordDlg::retranslate() {
    setWindowTitle(tr("Bind a key"));
    macro_->retranslate();
    updateOk();
    media_->retranslate();
    function_->retranslate();
}

void MacroRecordDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void MacroRecordDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!placed_) {
        placed_ = true;
        placeBelowOwnersCaption();
    }
}

// Centred across the owner, its top below the owner's caption bar, so the owner's title and
// window buttons stay readable; kept on the owner's screen.
void MacroRecordDlg::placeBelowOwnersCaption() {
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible())
        return;
    const QRect area = owner->frameGeometry();
    int top = area.top() + kOwnerCaptionGap;
    if (const auto* caption = owner->findChild<QWidget*>(QStringLiteral("caption"));
        caption && caption->isVisible())
        top = caption->mapToGlobal(QPoint(0, caption->height())).y() + kOwnerCaptionGap;
    if (const QScreen* screen = owner->screen()) // a small screen (or a large scale) gets all of it
        resize(size().boundedTo(screen->availableGeometry().size()).expandedTo(minimumSize()));
    QPoint at(area.center().x() - width() / 2, top);
    if (const QScreen* screen = owner->screen()) {
        const QRect free = screen->availableGeometry();
        at.setX(std::clamp(at.x(), free.left(), std::max(free.left(), free.right() - width())));
        at.setY(std::clamp(at.y(), free.top(), std::max(free.top(), free.bottom() - height())));
    }
    move(at);
}

void MacroRecordDlg::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

bool MacroRecordDlg::eventFilter(QObject* watched, QEvent* event) {
    // The dialog has no system frame: its caption bar moves it.
    if (watched == caption_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace keylume::ui
