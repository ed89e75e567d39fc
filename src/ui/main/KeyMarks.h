#pragma once
// The bound keys' marks on the keyboard picture: each bound key checked, with its binding's text
// (its tooltip), as the binding table holds them.

#include <cstdint>

namespace keylume {
class BindingTable;
}

namespace keylume::ui {

class CoordButtonImage;

class KeyMarks {
public:
    // picture: none, and nothing is marked.
    KeyMarks(CoordButtonImage* picture, const BindingTable& table);

    // Marks every bound key with its text (the start, a language switch); other keys stay as
    // they are.
    void markBound();
    // Every key as the table has it now (another program changed it): bound keys marked with
    // their text, the others plain.
    void showAgain();
    // No key marked, no key with a text (the bindings are gone).
    void clear();

private:
    CoordButtonImage* picture_;
    const BindingTable& table_;
};

} // namespace keylume::ui
