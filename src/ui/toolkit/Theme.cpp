/*
 * Builds a dark QPalette from the package's named colours, using built-in fallbacks, and applies
 * the Fusion style, that palette and the package's style sheet to the whole application.
 */
#include "ui/toolkit/Theme.h"

#include "ui/toolkit/UiResources.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace keylume::ui {

QPalette darkPalette(const UiResources& res) {
    // Each colour is looked up by name in the package; when it is absent, the fallback hex text is
    // parsed into a QColor.
    auto c = [&](const char* name, const char* fallback) {
        return res.color(QString::fromLatin1(name)).value_or(QColor(QString::fromLatin1(fallback)));
    };
    const QColor window = c("window", "#14161B");
    const QColor surface = c("surface", "#1D2027");
    const QColor raised = c("raised", "#272B34");
    const QColor border = c("border", "#323744");
    const QColor text = c("text", "#E7E9EE");
    const QColor secondary = c("text_secondary", "#9AA3B2");
    const QColor accent = c("accent", "#7C5CFF");

    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::AlternateBase, raised);
    p.setColor(QPalette::ToolTipBase, raised);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, secondary);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, raised);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, c("destructive", "#FF5C6C"));
    // Light and Dark are derived from raised and window, so that changing those colours in the
    // package shifts them as well; lighter(130) is 30% brighter.
    p.setColor(QPalette::Light, raised.lighter(130));
    p.setColor(QPalette::Midlight, raised);
    p.setColor(QPalette::Mid, border);
    p.setColor(QPalette::Dark, window.darker(130));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, c("accent_hover", "#927BFF"));
    // Disabled text in all three text roles uses text_secondary, darkened by a factor of 1.4.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, secondary.darker(140));
    p.setColor(QPalette::Disabled, QPalette::Highlight, border);
    return p;
}

void applyTheme(QApplication& app, const UiResources& resources) {
    // When Fusion cannot be created, the current style is kept, and the palette and style sheet
    // are still applied.
    if (QStyle* fusion = QStyleFactory::create("Fusion"))
        QApplication::setStyle(fusion);
    QApplication::setPalette(darkPalette(resources));
    // The style sheet is set last; its rules take precedence over the palette for the widgets they
    // match.
    app.setStyleSheet(resources.styleSheet());
}

} // namespace keylume::ui
