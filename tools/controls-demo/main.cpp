// Shows the custom controls with the shipped skins and theme, laid out by a .ui text through the
// layout loader as the windows are. --grab FILE saves a picture of the window and exits.

#include "ui/controls/Controls.h"
#include "ui/controls/STabCtrl2.h"
#include "ui/toolkit/AnimationClock.h"
#include "ui/toolkit/ControlIds.h"
#include "ui/toolkit/ControlRegistry.h"
#include "ui/toolkit/LayoutLoader.h"
#include "ui/toolkit/Theme.h"
#include "ui/toolkit/UiResources.h"

#include <QApplication>
#include <QTimer>

#include <filesystem>
#include <iostream>

using namespace keylume::ui;

namespace {

// Designer .ui text that the loader builds into the window. Every class other than QWidget, QLabel
// and the layouts must be known to the registry that registerControls fills before loading.
// Properties marked stdset="0" are dynamic properties that the custom controls read, and their
// skin_ strings name images in the resource package. The states are set on purpose for the
// picture: one disabled radio, one checked radio, a disabled edit with a placeholder, and a
// checked toggle. The name tab_macro_mode_selection must match the findChild lookup in main, or
// the hover step is skipped.
const char* kLayout = R"(<ui version="4.0"><class>ControlsDemo</class>
<widget class="QWidget" name="main_window">
 <property name="windowTitle"><string>Keylume controls</string></property>
 <layout class="QVBoxLayout" name="l"><property name="spacing"><number>12</number></property>
  <property name="leftMargin"><number>16</number></property>
  <property name="topMargin"><number>16</number></property>
  <property name="rightMargin"><number>16</number></property>
  <property name="bottomMargin"><number>16</number></property>
  <item><layout class="QHBoxLayout" name="head">
   <item><widget class="anmimg" name="logo">
    <property name="ani_in" stdset="0"><string>skin_logo_in</string></property>
    <property name="ani_out" stdset="0"><string>skin_logo_out</string></property>
    <property name="interval" stdset="0"><string>40</string></property>
    <property name="minimumSize"><size><width>40</width><height>40</height></size></property>
    <property name="maximumSize"><size><width>40</width><height>40</height></size></property>
   </widget></item>
   <item><widget class="QLabel" name="title_label"><property name="text"><string>Keylume</string></property>
    <property name="role" stdset="0"><string>title</string></property></widget></item>
   <item><spacer name="s"><property name="orientation"><enum>Qt::Horizontal</enum></property></spacer></item>
  </layout></item>
  <item><widget class="tabctrl2" name="tab_macro_mode_selection">
   <property name="tabHeadBgSkin" stdset="0"><string>skin_tab_head_bg</string></property>
   <property name="iconSkin" stdset="0"><string>skin_tab_icons</string></property>
   <property name="iconPos" stdset="0"><string>14,12</string></property>
   <widget class="page2" name="p0"><attribute name="title"><string>Macro</string></attribute>
    <property name="ani_in" stdset="0"><string>skin_tab_macro_in</string></property>
    <property name="ani_out" stdset="0"><string>skin_tab_macro_out</string></property>
    <layout class="QVBoxLayout" name="pl"><property name="spacing"><number>10</number></property>
     <item><widget class="checkex" name="chk_macro_record"><property name="text"><string>Record</string></property>
      <property name="checkable"><bool>true</bool></property>
      <property name="skin" stdset="0"><string>skin_toggle_bg</string></property>
      <property name="iconSkin" stdset="0"><string>skin_record_dot</string></property>
      <property name="iconPos" stdset="0"><string>18,12</string></property>
      <property name="textX" stdset="0"><string>10</string></property>
      <property name="textY" stdset="0"><string>-12</string></property></widget></item>
     <item><widget class="radioex" name="chk_macro_realy_delay"><property name="text"><string>Real delay</string></property>
      <property name="iconSkin" stdset="0"><string>skin_radio_icon</string></property>
      <property name="textX" stdset="0"><string>8</string></property></widget></item>
     <item><widget class="radioex" name="chk_macro_fixed_delay"><property name="text"><string>Fixed delay</string></property>
      <property name="checked"><bool>true</bool></property>
      <property name="iconSkin" stdset="0"><string>skin_radio_icon</string></property>
      <property name="textX" stdset="0"><string>8</string></property></widget></item>
     <item><widget class="radioex" name="chk_macro_no_delay"><property name="text"><string>No delay</string></property>
      <property name="enabled"><bool>false</bool></property>
      <property name="iconSkin" stdset="0"><string>skin_radio_icon</string></property>
      <property name="textX" stdset="0"><string>8</string></property></widget></item>
     <item><widget class="checkex" name="chk_single_record"><property name="text"><string>Repeat while held</string></property>
      <property name="checked"><bool>true</bool></property>
      <property name="iconSkin" stdset="0"><string>skin_check_icon</string></property>
      <property name="textX" stdset="0"><string>8</string></property></widget></item>
     <item><widget class="editex" name="edit_macro_delay_time"><property name="text"><string>10</string></property></widget></item>
     <item><widget class="editex" name="edit_macro_repeat_times">
      <property name="enabled"><bool>false</bool></property>
      <property name="placeholderText"><string>Click to edit</string></property></widget></item>
    </layout>
   </widget>
   <widget class="page2" name="p1"><attribute name="title"><string>Single key</string></attribute>
    <property name="ani_in" stdset="0"><string>skin_tab_single_in</string></property>
    <property name="ani_out" stdset="0"><string>skin_tab_single_out</string></property></widget>
   <widget class="page2" name="p2"><attribute name="title"><string>Media key</string></attribute>
    <property name="ani_in" stdset="0"><string>skin_tab_media_in</string></property>
    <property name="ani_out" stdset="0"><string>skin_tab_media_out</string></property></widget>
   <widget class="page2" name="p3"><attribute name="title"><string>Key combination</string></attribute>
    <property name="ani_in" stdset="0"><string>skin_tab_combo_in</string></property>
    <property name="ani_out" stdset="0"><string>skin_tab_combo_out</string></property></widget>
  </widget></item>
  <item><widget class="shellnotifyicon" name="tray">
   <property name="tip" stdset="0"><string>@string/tray_tip</string></property>
   <property name="menu" stdset="0"><string>SMENU:menu_tray</string></property>
  </widget></item>
 </layout>
</widget></ui>)";

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // indexOf gives -1 when the flag is absent, and the test grabAt > 0 also rules out index 0,
    // the program path. For "controls-demo --grab out.png", grabAt is 1 and grabFile is args[2]. A
    // trailing --grab with no file leaves grabFile empty, so the window just runs.
    const int grabAt = static_cast<int>(args.indexOf("--grab"));
    const QString grabFile = grabAt > 0 && grabAt + 1 < args.size() ? args[grabAt + 1] : QString();

    // The package is looked for beside the executable, not in the working directory, so the demo
    // starts the same from any folder.
    const auto folder = std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
    auto package = ResourcePackage::open(folder / "uires");
    // A failed open leaves nothing to draw with, so main stops before any widget exists.
    if (!package) {
        std::cerr << "no resource package beside the program\n";
        return 1;
    }
    UiResources resources(*package);
    applyTheme(app, resources);
    AnimationClock clock;
    // The resources, clock and folder reach the controls only through this context. All of them,
    // and the registry and ids, are locals declared before window. They are therefore destroyed
    // after it, and window must stay declared last.
    ControlContext context{resources, clock, folder};
    ControlRegistry registry;
    registerControls(registry);
    ControlIds ids;
    LayoutLoader loader(registry, context, ids);
    // The unique_ptr owns the top-level widget the loader returns. A null result means the text
    // failed to load, and lastError says why.
    std::unique_ptr<QWidget> window(loader.loadLayoutText(kLayout));
    if (!window) {
        std::cerr << loader.lastError().toStdString() << "\n";
        return 1;
    }
    window->setWindowIcon(resources.icon("ICON_LOGO"));
    // A fixed size keeps every grabbed picture the same dimensions.
    window->resize(640, 480);
    window->show();
    // Without --grab no timer is set, and exec runs until the user closes the window.
    if (!grabFile.isEmpty()) {
        // Hover the second tab's header half way through its animation for the picture.
        if (auto* tabs = window->findChild<STabCtrl2*>("tab_macro_mode_selection"))
            tabs->headerHovered(1);
        // The lambda captures window and app by reference. That holds because it fires inside
        // app.exec(), while both are still alive.
        QTimer::singleShot(300, [&] {
            window->grab().save(grabFile);
            app.quit();
        });
    }
    // exec returns 0 after app.quit(), so a grab run exits with 0.
    return app.exec();
}
