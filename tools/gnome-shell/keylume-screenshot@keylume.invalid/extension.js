// For tools/screenshot-wayland.sh only (GNOME Shell 43 and 44, a private headless Shell), on
// /org/keylume/Screenshot:
//   Windows()          the titles of the windows on screen (mapped: their first frame is in);
//   Prepare()          leaves the overview the Shell starts in and holds back notification
//                      banners (a Shell run as root greets with one), so the desktop is clear;
//   Place(title, x, y) moves the window of that title there (a negative x counts from the right
//                      edge to the window's) and brings it to the front;
//   Take(path)         writes the screen to a PNG there, with the Shell's own screenshot code
//                      (its D-Bus screenshot interface is kept to the Shell's own tools).
'use strict';

const {Gio, Shell} = imports.gi;
const Main = imports.ui.main;

const INTERFACE = `<node>
  <interface name="org.keylume.Screenshot">
    <method name="Windows">
      <arg type="as" direction="out" name="titles"/>
    </method>
    <method name="Prepare"/>
    <method name="Place">
      <arg type="s" direction="in" name="title"/>
      <arg type="i" direction="in" name="x"/>
      <arg type="i" direction="in" name="y"/>
      <arg type="b" direction="out" name="found"/>
    </method>
    <method name="Take">
      <arg type="s" direction="in" name="path"/>
    </method>
  </interface>
</node>`;

class Screenshot {
    enable() {
        this._object = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._object.export(Gio.DBus.session, '/org/keylume/Screenshot');
    }

    disable() {
        this._object.unexport();
        this._object = null;
    }

    Windows() {
        return global.get_window_actors()
            .filter(actor => actor.visible && !actor.get_meta_window().minimized)
            .map(actor => actor.get_meta_window().get_title() ?? '');
    }

    Prepare() {
        Main.overview.hide();
        Main.messageTray.bannerBlocked = true;
    }

    Place(title, x, y) {
        const window = global.get_window_actors()
            .map(actor => actor.get_meta_window())
            .find(w => w.get_title() === title);
        if (!window)
            return false;
        if (x < 0) {
            const area = window.get_work_area_current_monitor();
            x += area.x + area.width - window.get_frame_rect().width;
        }
        window.move_frame(true, x, y);
        window.activate(global.get_current_time());
        return true;
    }

    TakeAsync([path], invocation) {
        const stream = Gio.File.new_for_path(path).replace(null, false,
            Gio.FileCreateFlags.NONE, null);
        new Shell.Screenshot().screenshot(false, stream, (shooter, result) => {
            try {
                shooter.screenshot_finish(result);
                stream.close(null);
                invocation.return_value(null);
            } catch (e) {
                invocation.return_error_literal(Gio.DBusError, Gio.DBusError.FAILED, e.message);
            }
        });
    }
}

function init() {
    return new Screenshot();
}
