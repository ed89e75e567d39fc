/*
 * Turns a key event into a HID keyboard-page code in three layers. keyCodeOf takes the kernel key
 * code from the native scan code on X11 and Wayland. keyCodeOfKey weighs that place against the
 * code the Qt key names. keyCodeOfQtKey maps the Qt key by ranges and tables.
 */
#include "ui/sim/KeyCodes.h"

#include "UsageTable.h"

#include <QGuiApplication>

#include <utility>

namespace keylume::ui {
namespace {

// Each usage is ORed into 0x70000, so Key_A, usage 0x04, becomes 0x70004.
constexpr uint32_t kKeyboardPage = 0x07u << 16;

constexpr std::pair<int, uint16_t> kKeys[] = {
    {Qt::Key_Return, 0x28},    {Qt::Key_Enter, 0x28},        {Qt::Key_Escape, 0x29},
    {Qt::Key_Backspace, 0x2A}, {Qt::Key_Tab, 0x2B},          {Qt::Key_Backtab, 0x2B},
    {Qt::Key_Space, 0x2C},     {Qt::Key_Minus, 0x2D},        {Qt::Key_Underscore, 0x2D},
    {Qt::Key_Equal, 0x2E},     {Qt::Key_Plus, 0x2E},         {Qt::Key_BracketLeft, 0x2F},
    {Qt::Key_BraceLeft, 0x2F}, {Qt::Key_BracketRight, 0x30}, {Qt::Key_BraceRight, 0x30},
    {Qt::Key_Backslash, 0x31}, {Qt::Key_Bar, 0x31},          {Qt::Key_Semicolon, 0x33},
    {Qt::Key_Colon, 0x33},     {Qt::Key_Apostrophe, 0x34},   {Qt::Key_QuoteDbl, 0x34},
    {Qt::Key_QuoteLeft, 0x35}, {Qt::Key_AsciiTilde, 0x35},   {Qt::Key_Comma, 0x36},
    {Qt::Key_Less, 0x36},      {Qt::Key_Period, 0x37},       {Qt::Key_Greater, 0x37},
    {Qt::Key_Slash, 0x38},     {Qt::Key_Question, 0x38},     {Qt::Key_CapsLock, 0x39},
    {Qt::Key_Print, 0x46},     {Qt::Key_ScrollLock, 0x47},   {Qt::Key_Pause, 0x48},
    {Qt::Key_Insert, 0x49},    {Qt::Key_Home, 0x4A},         {Qt::Key_PageUp, 0x4B},
    {Qt::Key_Delete, 0x4C},    {Qt::Key_End, 0x4D},          {Qt::Key_PageDown, 0x4E},
    {Qt::Key_Right, 0x4F},     {Qt::Key_Left, 0x50},         {Qt::Key_Down, 0x51},
    {Qt::Key_Up, 0x52},        {Qt::Key_NumLock, 0x53},      {Qt::Key_Menu, 0x65},
    {Qt::Key_Control, 0xE0},   {Qt::Key_Shift, 0xE1},        {Qt::Key_Alt, 0xE2},
    {Qt::Key_Meta, 0xE3},      {Qt::Key_Super_L, 0xE3},      {Qt::Key_AltGr, 0xE6},
    {Qt::Key_Super_R, 0xE7},
};

// Shifted digits as a US layout types them.
constexpr std::pair<int, uint16_t> kShiftedDigits[] = {
    {Qt::Key_Exclam, 0x1E},     {Qt::Key_At, 0x1F},       {Qt::Key_NumberSign, 0x20},
    {Qt::Key_Dollar, 0x21},     {Qt::Key_Percent, 0x22},  {Qt::Key_AsciiCircum, 0x23},
    {Qt::Key_Ampersand, 0x24},  {Qt::Key_Asterisk, 0x25}, {Qt::Key_ParenLeft, 0x26},
    {Qt::Key_ParenRight, 0x27},
};

constexpr std::pair<int, uint16_t> kKeypad[] = {
    {Qt::Key_Slash, 0x54}, {Qt::Key_Asterisk, 0x55}, {Qt::Key_Minus, 0x56},
    {Qt::Key_Plus, 0x57},  {Qt::Key_Enter, 0x58},    {Qt::Key_Period, 0x63},
};

// Linear search that returns the first match. Key_Slash, Key_Minus and others appear in more than
// one table, so the caller's choice of table decides.
template <size_t N>
std::optional<uint16_t> find(const std::pair<int, uint16_t> (&table)[N], int key) {
    for (const auto& [k, usage] : table)
        if (k == key)
            return usage;
    return std::nullopt;
}

} // namespace

std::optional<uint32_t> keyCodeOfQtKey(int key, Qt::KeyboardModifiers modifiers) {
    std::optional<uint16_t> usage;
    // With the keypad modifier, keypad usages are tried first: Key_3 gives 0x59 + 2 = 0x5B, and
    // Key_0 gives 0x62. A key not found here falls through to the main tables below.
    if (modifiers & Qt::KeypadModifier) {
        if (key >= Qt::Key_1 && key <= Qt::Key_9)
            usage = uint16_t(0x59 + (key - Qt::Key_1));
        else if (key == Qt::Key_0)
            usage = 0x62;
        else
            usage = find(kKeypad, key);
    }
    // Here Key_3 gives 0x1E + 2 = 0x20 and Key_F5 gives 0x3A + 4 = 0x3E. kKeys is searched before
    // the shifted digits.
    if (!usage) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            usage = uint16_t(0x04 + (key - Qt::Key_A));
        else if (key >= Qt::Key_1 && key <= Qt::Key_9)
            usage = uint16_t(0x1E + (key - Qt::Key_1));
        else if (key == Qt::Key_0)
            usage = 0x27;
        else if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
            usage = uint16_t(0x3A + (key - Qt::Key_F1));
        else if (!(usage = find(kKeys, key)))
            usage = find(kShiftedDigits, key);
    }
    if (!usage)
        return std::nullopt;
    return kKeyboardPage | *usage;
}

std::optional<uint32_t> keyCodeOfKey(int key, Qt::KeyboardModifiers modifiers,
                                     std::optional<uint16_t> kernelKeycode) {
    std::optional<uint32_t> placed;
    // placed stays empty without a kernel key code, or when usageForKeycode has no usage for it.
    if (kernelKeycode)
        if (auto usage = vhidflt::usageForKeycode(*kernelKeycode))
            placed = kKeyboardPage | *usage;
    const std::optional<uint32_t> named = keyCodeOfQtKey(key, modifiers);
    if (!named)
        return placed; // a key of another layout: the keyboard's key in its place
    // The Qt key tells no left from right modifier; where the place names the same modifier,
    // it tells which. Any other place is not trusted: a program typing through a keymap of its
    // own (wtype) sends places that name other keys.
    const auto modifier = [](uint32_t code) {
        // Usages 0xE0 to 0xE7 fold to 0 to 3, so 0xE0 and 0xE4 both give 0; every other usage
        // gives none.
        const uint32_t usage = code & 0xFFFF;
        return usage >= 0xE0 && usage <= 0xE7 ? std::optional<uint32_t>((usage - 0xE0) % 4)
                                              : std::nullopt;
    };
    // For example, named 0x700E0 and placed 0x700E4 both fold to 0, so placed is returned. A
    // placed 0x700E1 folds to 1 instead, and named is returned.
    if (placed && modifier(*named) && modifier(*named) == modifier(*placed))
        return placed;
    return named;
}

std::optional<uint32_t> keyCodeOf(const QKeyEvent& event) {
    const QString platform = QGuiApplication::platformName();
    const quint32 scan = event.nativeScanCode();
    std::optional<uint16_t> kernelKeycode;
    // Scan codes 9 to 0x10007 leave a key code from 1 to 0xFFFF once 8 is taken off, so it fits
    // uint16_t; scan 38 gives key code 30. On other platforms there is no key code, and the Qt key
    // alone decides.
    if ((platform == "xcb" || platform.startsWith("wayland")) && scan > 8 && scan < 0x10000 + 8)
        kernelKeycode = uint16_t(scan - 8);
    return keyCodeOfKey(event.key(), event.modifiers(), kernelKeycode);
}

} // namespace keylume::ui
