#pragma once
// The program's own look: Qt's Fusion style with a dark palette from values:color, and the style
// sheet that UIDEF:XML_INIT names.

class QApplication;
class QPalette;

namespace keylume::ui {

class UiResources;

// The dark palette from the package's colours (window, surface, raised, border, text,
// text_secondary, accent, ...); built-in values fill any colour the package lacks.
QPalette darkPalette(const UiResources& resources);

void applyTheme(QApplication& app, const UiResources& resources);

} // namespace keylume::ui
