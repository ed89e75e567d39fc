#pragma once
// How deeply a package document nests its elements, checked before the document is handed to a
// reader that walks it recursively (Qt's .ui reader, the menu builder): a hostile document
// thousands of levels deep would otherwise overflow the stack or keep the window away for minutes.

#include <QByteArray>

namespace keylume::ui {

// Far deeper than any layout or menu of the package (27 levels at most).
constexpr int kDeepestDocument = 256;

// True when some element of xml lies more than maxDepth levels deep (the root is level 1).
// Counted with a streaming reader that stops at the first level too deep; a malformed document
// is counted as far as it reads and left to its own reader to refuse.
bool nestedDeeperThan(const QByteArray& xml, int maxDepth = kDeepestDocument);

} // namespace keylume::ui
