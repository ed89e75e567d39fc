/*
 * Window that shows the simulated keyboard: its picture, side light, what came out of it, the
 * firmware version it answers and the reports it received. Device callbacks arrive on other
 * threads and are queued onto the window thread, where onReport, onPlugChanged and onVirtualKeys
 * update main_, side_, plugged_ and typed_. lightsChanged turns main_ and side_ into text, draws
 * one frame and registers with the shared AnimationClock while an effect animates and the panel is
 * visible; animationTick then redraws each frame. Key presses on the picture go the other way, to
 * the port through onKeyChanged.
 */
#include "ui/sim/SimKeyboardPanel.h"

#include "ui/sim/PanelPlacement.h"

#include "binding/KeyNameTable.h"
#include "keyboard/CommandReport.h"
#include "ui/controls/CoordButtonImageAttributes.h"
#include "ui/main/EffectNames.h"
#include "ui/sim/OutputLine.h"
#include "ui/sim/PanelPlacement.h"
#include "ui/sim/SideLightBar.h"
#include "ui/sim/SimKeyboardPicture.h"
#include "ui/toolkit/Attributes.h"
#include "ui/toolkit/ControlRegistry.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QVBoxLayout>

namespace keylume::ui {
namespace {

QString keyName(uint32_t code) {
    const std::string_view name = KeyNameTable::name(code);
    if (!name.empty())
        return QString::fromUtf8(name.data(), qsizetype(name.size()));
    // Unnamed codes show as eight zero-padded hex digits, e.g. 0x70004 becomes "0x00070004".
    return QStringLiteral("0x%1").arg(code, 8, 16, QChar('0'));
}

// The mouse buttons' bits in the report, and their usages in the key name table.
constexpr uint16_t kButtonUsage[] = {0x01, 0x03, 0x02, 0x04, 0x05};

QFrame* card(QWidget* parent) {
    auto* frame = new QFrame(parent);
    // The "card" property lets the style sheet give these frames their look.
    frame->setProperty("card", true);
    return frame;
}

QLabel* label(QWidget* parent, const char* name, const char* role = nullptr) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    if (role)
        l->setProperty("role", QString::fromLatin1(role));
    return l;
}

} // namespace

SimKeyboardPanel::SimKeyboardPanel(const Environment& environment, QWidget* parent)
    : QWidget(parent, Qt::Window), port_(*environment.port),
      clock_(*new AnimationClock(kFrameMs, this)), now_(environment.now) {
    setObjectName("sim_panel");
    clock_.setObjectName("sim_frame_clock");
    setAttribute(Qt::WA_StyledBackground);
    elapsed_.start();
    // Without an injected time source, time is milliseconds since construction.
    if (!now_)
        now_ = [this] { return double(elapsed_.elapsed()); };

    // Controls must exist before the picture attributes are copied onto picture_ and before
    // retranslate sets their texts.
    buildControls();
    if (environment.pictureAttributes) {
        // Copies the attributes the picture is built from before applying them to it.
        for (const char* name : {"bg", "chking", "crdxml"})
            picture_->setProperty(name, environment.pictureAttributes->property(name));
        applyCoordButtonImageAttributes(*picture_, ControlAttributes(*picture_),
                                        *environment.controls);
    }
    // Calls lightsChanged, so now_ must already be set.
    retranslate();

    // What the keyboard holds now, then every change as it comes.
    plugged_ = port_.isPlugged();
    showLightsFromKeyboard();
    // Fills the reports box with what the port already received, oldest first as the port gives
    // them.
    for (const auto& [report, output] : port_.recentReports(kReportLines))
        appendReportLine(report, output);
    const int32_t version = port_.firmwareVersion();
    // The major number is in the high byte and the minor in the low one: 0x0102 shows as "1.2"; a
    // negative version leaves the field empty.
    if (version >= 0)
        firmware_->setText(QStringLiteral("%1.%2").arg(version >> 8).arg(version & 0xFF));
    showPlugState();
    // Registered last, so no callback reaches a panel whose widgets are not yet built.
    port_.setListener(this);
}

SimKeyboardPanel::~SimKeyboardPanel() {
    // Cleared first so no new callback is queued for a panel being destroyed.
    port_.setListener(nullptr); // no device thread reaches this panel after this
    clock_.remove(this);
}

void SimKeyboardPanel::buildControls() {
    resize(960, 700);
    setMinimumSize(720, 560);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(12);

    // Title, plug state and the plug buttons.
    auto* head = new QHBoxLayout;
    title_ = label(this, "sim_title", "title");
    plugState_ = label(this, "sim_plug_state");
    unplug_ = new QPushButton(this);
    unplug_->setObjectName("btn_sim_unplug");
    // The "destructive" property is for the style sheet.
    unplug_->setProperty("destructive", true);
    plug_ = new QPushButton(this);
    plug_->setObjectName("btn_sim_plug");
    head->addWidget(title_);
    head->addStretch(1);
    head->addWidget(plugState_);
    head->addSpacing(8);
    head->addWidget(unplug_);
    head->addWidget(plug_);
    root->addLayout(head);

    // The keyboard and its side light, with what they show in words.
    auto* keyboardCard = card(this);
    auto* keyboardLayout = new QVBoxLayout(keyboardCard);
    keyboardLayout->setContentsMargins(12, 12, 12, 12);
    keyboardLayout->setSpacing(8);
    picture_ = new SimKeyboardPicture(keyboardCard);
    picture_->setObjectName("sim_keyboard");
    sideBar_ = new SideLightBar(keyboardCard);
    sideBar_->setObjectName("sim_side_strip");
    auto* lightsRow = new QHBoxLayout;
    mainText_ = label(keyboardCard, "sim_effect");
    sideText_ = label(keyboardCard, "sim_side");
    sideText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lightsRow->addWidget(mainText_, 1);
    lightsRow->addWidget(sideText_, 1);
    keyboardLayout->addWidget(picture_, 1);
    keyboardLayout->addWidget(sideBar_);
    keyboardLayout->addLayout(lightsRow);
    root->addWidget(keyboardCard, 1);
    picture_->setMinimumHeight(220);

    // What came out.
    auto* outputCard = card(this);
    auto* outputLayout = new QVBoxLayout(outputCard);
    outputLayout->setContentsMargins(12, 10, 12, 12);
    outputLayout->setSpacing(6);
    outputCaption_ = label(outputCard, "sim_output_caption", "caption");
    output_ = new OutputLine(outputCard);
    output_->setObjectName("sim_output");
    outputLayout->addWidget(outputCaption_);
    outputLayout->addWidget(output_);
    root->addWidget(outputCard);

    // The firmware version it answers, and the reports it received.
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    auto* firmwareCard = card(this);
    auto* firmwareLayout = new QVBoxLayout(firmwareCard);
    firmwareLayout->setContentsMargins(12, 10, 12, 12);
    firmwareLayout->setSpacing(6);
    firmwareCaption_ = label(firmwareCard, "sim_firmware_caption", "caption");
    firmware_ = new QLineEdit(firmwareCard);
    firmware_->setObjectName("edit_sim_firmware");
    // Accepts only "major.minor" with each part 0 to 255, e.g. "1.0" or "255.12", matching the two
    // bytes onFirmwareEdited sends.
    firmware_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("(25[0-5]|2[0-4]\\d|1?\\d?\\d)\\."
                                          "(25[0-5]|2[0-4]\\d|1?\\d?\\d)")),
        firmware_));
    firmware_->setMaximumWidth(120);
    firmwareHint_ = label(firmwareCard, "sim_firmware_hint", "caption");
    firmwareHint_->setWordWrap(true);
    firmwareLayout->addWidget(firmwareCaption_);
    firmwareLayout->addWidget(firmware_);
    firmwareLayout->addWidget(firmwareHint_);
    firmwareLayout->addStretch(1);
    bottom->addWidget(firmwareCard, 1);

    auto* reportsCard = card(this);
    auto* reportsLayout = new QVBoxLayout(reportsCard);
    reportsLayout->setContentsMargins(12, 10, 12, 12);
    reportsLayout->setSpacing(6);
    reportsCaption_ = label(reportsCard, "sim_reports_caption", "caption");
    reports_ = new QPlainTextEdit(reportsCard);
    reports_->setObjectName("sim_reports");
    reports_->setReadOnly(true);
    // Older lines are dropped so the box holds at most kReportLines.
    reports_->setMaximumBlockCount(kReportLines);
    reports_->setLineWrapMode(QPlainTextEdit::NoWrap);
    reports_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    reports_->setFocusPolicy(Qt::ClickFocus);
    // Sized to show kReportLines lines at once, plus 16 px for the frame and margins.
    reports_->setFixedHeight(reports_->fontMetrics().lineSpacing() * kReportLines + 16);
    reportsLayout->addWidget(reportsCaption_);
    reportsLayout->addWidget(reports_);
    bottom->addWidget(reportsCard, 2);
    root->addLayout(bottom);

    connect(picture_, &SimKeyboardPicture::keyChanged, this, &SimKeyboardPanel::onKeyChanged);
    connect(unplug_, &QPushButton::clicked, this, [this] { port_.unplug(); });
    connect(plug_, &QPushButton::clicked, this, [this] { port_.plug(); });
    connect(firmware_, &QLineEdit::editingFinished, this, &SimKeyboardPanel::onFirmwareEdited);
    // Focusing the panel focuses the picture, so keys typed into the window reach it.
    setFocusProxy(picture_);
    picture_->setFocus(); // typing into the panel presses the keyboard's keys
}

void SimKeyboardPanel::retranslate() {
    setWindowTitle(tr("Simulated keyboard"));
    title_->setText(tr("Simulated keyboard"));
    unplug_->setText(tr("Unplug"));
    plug_->setText(tr("Plug in"));
    outputCaption_->setText(tr("Out of the keyboard: typed by the virtual keyboard (violet), "
                               "passed through by the filter (grey)"));
    firmwareCaption_->setText(tr("Firmware version it answers"));
    firmwareHint_->setText(tr("Major.minor; the firmware check finds 1.0 already the latest."));
    reportsCaption_->setText(tr("Last reports received"));
    // Set after the captions so the accessible names take their translated text.
    firmware_->setAccessibleName(firmwareCaption_->text());
    reports_->setAccessibleName(reportsCaption_->text());
    output_->setAccessibleName(tr("Output"));
    // These two rebuild texts that are also translated.
    showPlugState();
    lightsChanged();
}

void SimKeyboardPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

QString SimKeyboardPanel::outputText() const {
    return output_->text();
}

void SimKeyboardPanel::showPlugState() {
    plugState_->setText(plugged_ ? tr("● Plugged in") : tr("○ Unplugged"));
    plugState_->setStyleSheet(plugged_ ? QStringLiteral("color: #3DDC97;")
                                       : QStringLiteral("color: #FF5C6C;"));
    unplug_->setEnabled(plugged_);
    plug_->setEnabled(!plugged_);
}

// Rereads the lights the port holds; unplugged, both lights are reset to their defaults (nothing
// lit) whatever the port stores.
void SimKeyboardPanel::showLightsFromKeyboard() {
    main_ = {};
    side_ = {};
    if (plugged_) {
        // A missing or undecodable command leaves the light at its default.
        if (auto report = port_.mainLight())
            if (auto fields = decodeMainLightCommand(*report))
                main_ = {fields->effect, fields->brightness, fields->speed, fields->position};
        if (auto report = port_.sideLight())
            if (auto fields = decodeSideLightCommand(*report))
                side_ = {fields->sideEffect, fields->level};
    }
    lightsChanged();
}

void SimKeyboardPanel::lightsChanged() {
    const QStringList mainNames = mainEffectNames();
    const QStringList sideNames = sideEffectNames();
    // An effect index outside the names list reads as off when plugged in, or as no power when
    // not.
    if (main_.effect >= 0 && main_.effect < mainNames.size()) {
        static const char* const kSpeeds[] = {QT_TR_NOOP("Slow"), QT_TR_NOOP("Medium"),
                                              QT_TR_NOOP("Fast")};
        QString text = tr("Main light: %1 · brightness %2/5")
                           .arg(mainNames[main_.effect])
                           .arg(main_.brightness);
        // Effect 0 has no speed to show; a speed outside 0-2 is shown as its number.
        if (main_.effect != 0)
            text += tr(" · speed %1")
                        .arg(main_.speed >= 0 && main_.speed <= 2 ? tr(kSpeeds[main_.speed])
                                                                  : QString::number(main_.speed));
        // Only effect 1 has a start position; e.g. effect 1, brightness 3, speed 2, position 0
        // reads "Main light: <name> · brightness 3/5 · speed Fast · from the left".
        if (main_.effect == 1) {
            static const char* const kPositions[] = {QT_TR_NOOP("from the left"),
                                                     QT_TR_NOOP("from the center"),
                                                     QT_TR_NOOP("from the right")};
            if (main_.position >= 0 && main_.position <= 2)
                text += QStringLiteral(" · ") + tr(kPositions[main_.position]);
        }
        mainText_->setText(text);
    } else {
        mainText_->setText(plugged_ ? tr("Main light: off") : tr("Main light: no power"));
    }
    // Side effects 0-2 use the level as a speed, the rest as a brightness.
    if (side_.effect >= 0 && side_.effect < sideNames.size())
        sideText_->setText((side_.effect <= 2 ? tr("Side light: %1 · speed %2")
                                              : tr("Side light: %1 · brightness %2"))
                               .arg(sideNames[side_.effect])
                               .arg(side_.level));
    else
        sideText_->setText(plugged_ ? tr("Side light: off") : tr("Side light: no power"));

    // One frame always, so a steady light is drawn even though it needs no ticks.
    drawFrame(now_());
    // A hidden panel is registered later by showEvent.
    if (animating() && isVisible()) {
        clock_.add(this);
        clock_.wake();
    }
}

bool SimKeyboardPanel::animating() const {
    return LightAnimation::animates(main_) || LightAnimation::animates(side_);
}

void SimKeyboardPanel::drawFrame(double now) {
    picture_->showLight(main_, now);
    sideBar_->showLight(side_, now);
}

bool SimKeyboardPanel::animationTick() {
    // Draws nothing while hidden or steady.
    if (!isVisible() || !animating())
        return false;
    drawFrame(now_());
    return true;
}

void SimKeyboardPanel::reopen() {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void SimKeyboardPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A steady light needs no ticks: lightsChanged already drew its one frame.
    if (!animating())
        return;
    clock_.add(this);
    clock_.wake();
}

void SimKeyboardPanel::hideEvent(QHideEvent* event) {
    // Hidden, the panel wants no tick: the clock stops once no other client needs it.
    clock_.remove(this);
    QWidget::hideEvent(event);
}

// Devices' threads: hand over only.

void SimKeyboardPanel::reportReceived(const HidReport& report, bool output) {
    // The report is copied into the lambda, and the call is queued to this object's thread so
    // widgets are touched only there.
    QMetaObject::invokeMethod(
        this, [this, report, output] { onReport(report, output); }, Qt::QueuedConnection);
}

void SimKeyboardPanel::plugChanged(bool plugged) {
    QMetaObject::invokeMethod(
        this, [this, plugged] { onPlugChanged(plugged); }, Qt::QueuedConnection);
}

// The state is copied, so the device thread may change its own afterwards.
void SimKeyboardPanel::virtualKeysChanged(const sim::VirtualHidState& state) {
    QMetaObject::invokeMethod(
        this, [this, state] { onVirtualKeys(state); }, Qt::QueuedConnection);
}

// The window thread.

void SimKeyboardPanel::appendReportLine(const HidReport& report, bool output) {
    QString line = output ? QStringLiteral("sim: output") : QStringLiteral("sim: feature");
    // Each byte as two lowercase hex digits: "sim: feature 0a ff".
    for (uint8_t b : report)
        line += QStringLiteral(" %1").arg(b, 2, 16, QChar('0'));
    reports_->appendPlainText(line);
}

void SimKeyboardPanel::onReport(const HidReport& report, bool output) {
    appendReportLine(report, output);
    // Output reports carry no light command; only the factory restore changes what is shown.
    if (output) {
        if (report == factoryRestoreCommand()) {
            // The keyboard forgets its lights.
            main_ = {};
            side_ = {};
            lightsChanged();
        }
        return;
    }
    // Feature reports are tried as a main light command, then as a side light command; anything
    // else is only logged.
    if (auto fields = decodeMainLightCommand(report)) {
        main_ = {fields->effect, fields->brightness, fields->speed, fields->position};
        lightsChanged();
    } else if (auto side = decodeSideLightCommand(report)) {
        side_ = {side->sideEffect, side->level};
        lightsChanged();
    }
}

void SimKeyboardPanel::onPlugChanged(bool plugged) {
    // A repeated state is ignored, so no signal or reread happens twice.
    if (plugged == plugged_)
        return;
    plugged_ = plugged;
    // Unplugged, keys held in the picture would never be released, so they are cleared here.
    if (!plugged)
        picture_->releaseAll();
    showPlugState();
    // Plugged in, the lights are reread from the port; unplugged, they go dark.
    showLightsFromKeyboard();
    emit keyboardPlugged(plugged);
}

void SimKeyboardPanel::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    emit closed();
}

void SimKeyboardPanel::onVirtualKeys(const sim::VirtualHidState& state) {
    using Source = OutputLine::Source;
    // The previous state is kept to find which keys, buttons and usages changed.
    const sim::VirtualHidState before = typed_;
    typed_ = state;
    // Releases first, then presses, as a key change reads.
    for (bool down : {false, true}) {
        for (unsigned usage = 0; usage < 256; ++usage) {
            const auto u = uint8_t(usage);
            // Keyboard usages are on page 7, so their key name codes are 0x70000 plus the usage.
            if (before.keyDown(u) != state.keyDown(u) && state.keyDown(u) == down)
                output_->add(keyName(0x70000u | u), down, Source::VirtualKeyboard);
        }
        for (size_t bit = 0; bit < std::size(kButtonUsage); ++bit) {
            // Bit n of buttons maps to kButtonUsage[n] on page 1.
            const bool was = before.buttons & (1u << bit), is = state.buttons & (1u << bit);
            if (was != is && is == down)
                output_->add(keyName(0x10000u | kButtonUsage[bit]), down, Source::VirtualKeyboard);
        }
        // Consumer and system controls hold one usage at a time, so a change releases the old one
        // and presses the new one: 5 to 7 logs 5 ↑ in the release pass and 7 ↓ in the press pass;
        // a zero side logs nothing.
        const auto usageChange = [&](uint16_t was, uint16_t is, uint32_t page) {
            if (was == is)
                return;
            if (!down && was)
                output_->add(keyName(page << 16 | was), false, Source::VirtualKeyboard);
            if (down && is)
                output_->add(keyName(page << 16 | is), true, Source::VirtualKeyboard);
        };
        usageChange(before.consumer, state.consumer, 0x0C);
        usageChange(before.system, state.system, 0x01);
    }
}

void SimKeyboardPanel::onKeyChanged(quint32 code, bool down) {
    // An unplugged keyboard sends nothing; a release still clears what the picture shows.
    picture_->setKeyHeld(code, down && plugged_);
    if (!plugged_)
        return;
    if (down)
        picture_->notePress(code, now_());
    // The code packs the usage in its low 16 bits and the page in bits 16-23.
    port_.keyChange({uint16_t(code & 0xFFFF), uint8_t(code >> 16),
                     uint8_t(down ? HidUsbFilter::KeyEvent::kDown : 0)});
    // Keys the filter takes are not shown as passed through.
    if (!port_.isIntercepted(code))
        output_->add(keyName(code), down, OutputLine::Source::PassedThrough);
}

void SimKeyboardPanel::onFirmwareEdited() {
    const QStringList parts = firmware_->text().split(u'.');
    // The validator requires both parts, so an incomplete text never gets past this check.
    if (parts.size() != 2)
        return;
    port_.setFirmwareVersion(uint8_t(parts[0].toUInt()), uint8_t(parts[1].toUInt()));
}

void placeBeside(QWidget& mainWindow, QWidget& panel) {
    QScreen* screen = mainWindow.screen();
    if (!screen)
        return;
    // Sizes with the panel's frame where the window system told it (after the first show).
    const QSize frame = panel.frameSize() - panel.size();
    const PanelPlacement place = placePanel(screen->availableGeometry(), mainWindow.frameGeometry(),
                                            panel.frameSize(), panel.minimumSize() + frame);
    mainWindow.move(place.window);
    // resize takes the inner size, so the frame is taken off again; move places the frame's top
    // left.
    panel.resize(place.panelSize - frame);
    panel.move(place.panel);
}

} // namespace keylume::ui
