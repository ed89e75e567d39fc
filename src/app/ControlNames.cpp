/*
 * Builds, once, a name-sorted table of control names and ids from a list kept in id order, and
 * answers name lookups by binary search on that table. Ids come from position: "_name_start" is
 * 65535 and each listed name gets 65536 plus its index. Reordering kNamesInIdOrder therefore
 * changes ids.
 */
#include "app/ControlNames.h"

#include <algorithm>
#include <array>

namespace keylume {
namespace {

// In id order: main window 65536-65559, binding dialog 65560-65596, message box 65597-65603.
constexpr std::array<std::string_view, 68> kNamesInIdOrder = {
    "title", "btn_more", "btn_min", "img_keyboard", "cbx_color_effect", "tab_color_effect",
    "bar_general_speed_0", "bar_const_brightness_0", "radio_direction_left_0",
    "radio_direction_right_0", "bar_general_speed_1", "bar_const_brightness_1",
    "bar_const_brightness_2", "bar_general_speed_3", "bar_const_brightness_3",
    "radio_loader_left_3", "radio_loader_center_3", "radio_loader_right_3", "btn_restore_factory",
    "cbx_in_lv", "version", "cbx_side_color_effect", "text_side_brightness", "bar_side_brightness",
    // binding dialog
    "btnMin", "btnRestore", "btnCancel", "text_recording_keys", "tab_macro_mode_selection",
    "item_up", "item_down", "item_delete", "item_clear", "groupDel", "groupAdd", "groupImport",
    "groupExport", "macro_group", "group_name", "key_info", "col1", "key_code", "col2", "key_name",
    "col3", "key_state", "col4", "key_delay", "edit_macro_repeat_times", "edit_macro_delay_time",
    "chk_macro_realy_delay", "chk_macro_fixed_delay", "chk_macro_no_delay", "chk_macro_record",
    "macro_play_mode", "chk_single_record", "edit_single_key", "cmb_media_keys",
    "cmb_function_keys", "btnOK", "btnDelete",
    // message box
    "msgtitle", "msgicon", "msgtext", "btnSwitch", "button1st", "button2nd", "button3rd"};

// Slot 0 holds "_name_start", so list index i lands at slot i + 1: "title" (i = 0) gets 65536,
// "bar_side_brightness" (i = 23) gets 65559 and "button3rd" (i = 67) gets 65603. The sort then
// uses string_view's byte-order comparison.
std::array<ControlName, 69> buildTable() {
    std::array<ControlName, 69> table{};
    table[0] = {"_name_start", 65535};
    for (size_t i = 0; i < kNamesInIdOrder.size(); ++i)
        table[i + 1] = {kNamesInIdOrder[i], static_cast<uint32_t>(65536 + i)};
    std::sort(table.begin(), table.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return table;
}

} // namespace

std::span<const ControlName> controlNameTable() {
    // The table is initialised on the first call; later calls return a view of the same static
    // array.
    static const auto table = buildTable();
    return table;
}

std::optional<uint32_t> controlId(std::string_view name) {
    auto table = controlNameTable();
    // lower_bound depends on buildTable's sort using the same comparison. The equality check
    // rejects the next larger name that the search lands on for an unknown name, giving nullopt.
    auto it = std::lower_bound(table.begin(), table.end(), name,
                               [](const ControlName& c, std::string_view n) { return c.name < n; });
    if (it == table.end() || it->name != name)
        return std::nullopt;
    return it->id;
}

} // namespace keylume
