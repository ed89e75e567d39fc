/*
 * Builds each command report as a fresh 8-byte array with byte 0 the command report id, and reads
 * light reports back into their fields.
 */
#include "keyboard/CommandReport.h"

namespace keylume {

CommandReport firmwareVersionRequest() {
    return {kCommandReportId, 0xF1, 0, 0, 0, 0, 0, 0};
}

int32_t decodeFirmwareVersion(const CommandReport& answer) {
    // For example, an answer with byte 1 = 2 and byte 2 = 5 gives 2 * 256 + 5 = 517.
    return answer[1] * 256 + answer[2];
}

CommandReport factoryRestoreCommand() {
    return {kCommandReportId, 0xF0, 0xAA, 0, 0, 0, 0, 0};
}

CommandReport mainLightCommand(uint8_t effect, const MainLightSettings& record) {
    uint8_t position = record.selection;
    // Selection 2 becomes position 1; selection 0 or 4 passes through unchanged into byte 6.
    if (record.selection >= 1 && record.selection <= 3)
        position = record.selection - 1;
    return {kCommandReportId, 0xFF, 0xFF, effect, record.brightness, record.speed, position, 0};
}

CommandReport mainLightStartUpCommand(uint8_t effect, const MainLightSettings& record) {
    return {kCommandReportId, 0xFF, 0xFF, effect, record.brightness, record.speed, record.direction,
            record.selection};
}

CommandReport sideLightCommand(uint8_t sideEffect, uint8_t level) {
    // Level 7 with side effect 3 gives 7 * 16 + 3 = 115 in byte 6; the sum is computed as int and
    // the cast keeps its low 8 bits.
    return {kCommandReportId,
            0xFF,
            0xFF,
            0x20,
            0,
            0,
            static_cast<uint8_t>((level << 4) + sideEffect),
            0};
}

namespace {

bool isLightCommand(const CommandReport& report) {
    return report[0] == kCommandReportId && report[1] == 0xFF && report[2] == 0xFF;
}

} // namespace

std::optional<MainLightCommandFields> decodeMainLightCommand(const CommandReport& report) {
    if (!isLightCommand(report) || report[3] == 0x20)
        return std::nullopt;
    MainLightCommandFields fields{report[3], report[4], report[5], report[6]};
    if (report[7] != 0) // the start-up form: byte 6 is the direction, byte 7 the selection
        fields.position = mainLightCommand(0, {0, 0, 0, report[7]})[6];
    return fields;
}

std::optional<SideLightCommandFields> decodeSideLightCommand(const CommandReport& report) {
    if (!isLightCommand(report) || report[3] != 0x20)
        return std::nullopt;
    // Splits byte 6 the way sideLightCommand packed it: 115 gives side effect 3 and level 7.
    return SideLightCommandFields{static_cast<uint8_t>(report[6] & 0x0F),
                                  static_cast<uint8_t>(report[6] >> 4)};
}

} // namespace keylume
