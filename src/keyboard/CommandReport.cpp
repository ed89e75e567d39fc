#include "keyboard/CommandReport.h"

namespace keylume {

CommandReport firmwareVersionRequest() {
    return {kCommandReportId, 0xF1, 0, 0, 0, 0, 0, 0};
}

int32_t decodeFirmwareVersion(const CommandReport& answer) {
    return answer[1] * 256 + answer[2];
}

CommandReport factoryRestoreCommand() {
    return {kCommandReportId, 0xF0, 0xAA, 0, 0, 0, 0, 0};
}

CommandReport mainLightCommand(uint8_t effect, const MainLightSettings& record) {
    uint8_t position = record.selection;
    if (record.selection >= 1 && record.selection <= 3)
        position = record.selection - 1;
    return {kCommandReportId, 0xFF, 0xFF, effect, record.brightness, record.speed, position, 0};
}

CommandReport mainLightStartUpCommand(uint8_t effect, const MainLightSettings& record) {
    return {kCommandReportId, 0xFF, 0xFF, effect, record.brightness, record.speed, record.direction,
            record.selection};
}

CommandReport sideLightCommand(uint8_t sideEffect, uint8_t level) {
    return {kCommandReportId,
            0xFF,
            0xFF,
            0x20,
            0,
            0,
            static_cast<uint8_t>((level << 4) + sideEffect),
            0};
}

} // namespace keylume
