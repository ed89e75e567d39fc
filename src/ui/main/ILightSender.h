#pragma once
// Where the lighting page sends its commands: the keyboard (through the one ordered sender of the
// keyboard service) in the program, a recorder in tests.

namespace keylume::ui {

class ILightSender {
public:
    virtual ~ILightSender() = default;
    // The main light of effect index as the list gives it; nothing is sent outside 0 to 19.
    virtual void sendMainLight(int effect) = 0;
    // The side light of side effect index; nothing is sent outside 0 to 11.
    virtual void sendSideLight(int sideEffect) = 0;
};

} // namespace keylume::ui
