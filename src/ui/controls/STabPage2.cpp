/*
 * Copies a page's hover-animation skins and icon index from layout attributes; STabCtrl2 later
 * reads them and drives the frames.
 */
#include "ui/controls/STabPage2.h"

#include "ui/toolkit/ControlRegistry.h"
#include "ui/toolkit/UiResources.h"

namespace keylume::ui {

STabPage2::STabPage2(QWidget* parent) : QWidget(parent) {}

void applyTabPageAttributes(STabPage2& page, const ControlAttributes& a, const ControlContext& c) {
    if (a.has("ani_in"))
        page.setInSkin(c.resources.skin(a.text("ani_in")));
    if (a.has("ani_out"))
        page.setOutSkin(c.resources.skin(a.text("ani_out")));
    // When "iconIndex" is missing, the page keeps its current index, which is -1 unless it was set
    // before.
    page.setIconIndex(a.number("iconIndex", page.iconIndex()));
}

} // namespace keylume::ui
