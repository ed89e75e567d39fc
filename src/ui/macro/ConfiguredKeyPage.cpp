/*
 * Fills the page's combo box from the configuration's media or function key list and keeps the
 * chosen index in the matching library field, saving on each change. The constructor finds the
 * list, fills it and connects it. Only then does it set the current index from the library, with
 * signals blocked. missingForOk builds the binding from the library's choice, with the kind forced
 * to this page's, and retranslate relabels the same entries in place.
 */
#include "ui/macro/ConfiguredKeyPage.h"

#include "binding/BindingChoice.h"
#include "binding/MacroLibrary.h"
#include "config/DeviceConfig.h"
#include "ui/toolkit/ControlFinder.h"

#include <QComboBox>
#include <QCoreApplication>

namespace keylume::ui {
namespace {

// Uses an empty translation context, so the configured names only change language when they are
// registered under that context.
QString translated(const std::string& text) {
    return QCoreApplication::translate("", text.c_str());
}

} // namespace

ConfiguredKeyPage::ConfiguredKeyPage(BindingKind kind, QWidget* form, MacroLibrary& library,
                                     const DeviceConfig* config, QObject* parent)
    : QObject(parent), kind_(kind), library_(library), config_(config) {
    if (!form)
        return;
    // Without the named list, list_ stays null and retranslate does nothing; missingForOk still
    // works from the library alone.
    list_ = ControlFinder(*form).control<QComboBox>(listName(kind_));
    if (!list_)
        return;
    for (size_t i = 0; i < configuredCount(); ++i)
        list_->addItem(translated(configuredName(i)));
    // Assigns through choice(), a reference into the library, so the combo index and
    // library_.media or library_.function always hold the same number.
    connect(list_, &QComboBox::currentIndexChanged, this, [this](int index) {
        choice() = index;
        library_.save();
        emit chosen();
    });
    // The blocker keeps the restore from running the handler above, which would save the library
    // and emit chosen for a pick the user never made.
    const QSignalBlocker block(list_);
    list_->setCurrentIndex(choice());
}

QString ConfiguredKeyPage::listName(BindingKind kind) {
    return kind == BindingKind::MediaKey ? QStringLiteral("cmb_media_keys")
                                         : QStringLiteral("cmb_function_keys");
}

int32_t& ConfiguredKeyPage::choice() {
    return kind_ == BindingKind::MediaKey ? library_.media : library_.function;
}

size_t ConfiguredKeyPage::configuredCount() const {
    if (!config_)
        return 0;
    return kind_ == BindingKind::MediaKey ? config_->mediaKeys.size()
                                          : config_->functionKeys.size();
}

// Has no bounds check: callers keep index below configuredCount(), which is also what guards a
// null config_.
std::string ConfiguredKeyPage::configuredName(size_t index) const {
    return kind_ == BindingKind::MediaKey ? config_->mediaKeys[index].name
                                          : config_->functionKeys[index].name;
}

QString ConfiguredKeyPage::missingForOk() const {
    if (!config_)
        return {};
    BindingChoice choice = choiceFromLibrary(library_);
    choice.kind = kind_;
    // A choice naming no configured entry, or a binding without steps, gives the message.
    const auto binding = buildBinding(0, {}, choice, library_, *config_);
    return binding && !binding->steps.empty() ? QString() : tr("Choose a key from the list.");
}

void ConfiguredKeyPage::retranslate() {
    if (!list_)
        return;
    // Bounded by both counts, so a list and a configuration of different lengths never index past
    // either.
    for (int i = 0; i < list_->count() && size_t(i) < configuredCount(); ++i)
        list_->setItemText(i, translated(configuredName(size_t(i))));
}

} // namespace keylume::ui
