// Tests only (GNOME Shell 43 and 44), on /org/keylume/TestActivate:
//   Activate(wmClass)  leaves the overview and gives the focus to the window of that class, as a
//                      user's click would;
//   State(title)       "minimised", "focused" or "shown" for the window of that title, "" for none;
//   LaunchToken()      an activation token, as the Shell's launcher gives a program it starts
//                      (it lets that program bring a window of its own to the front).
'use strict';

const {Gio} = imports.gi;
const Main = imports.ui.main;

const INTERFACE = `<node>
  <interface name="org.keylume.TestActivate">
    <method name="Activate">
      <arg type="s" direction="in" name="wmClass"/>
      <arg type="b" direction="out" name="found"/>
    </method>
    <method name="State">
      <arg type="s" direction="in" name="title"/>
      <arg type="s" direction="out" name="state"/>
    </method>
    <method name="LaunchToken">
      <arg type="s" direction="out" name="token"/>
    </method>
  </interface>
</node>`;

class TestActivate {
    enable() {
        this._object = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._object.export(Gio.DBus.session, '/org/keylume/TestActivate');
    }

    disable() {
        this._object.unexport();
        this._object = null;
    }

    Activate(wmClass) {
        Main.overview.hide();
        for (const actor of global.get_window_actors()) {
            const window = actor.get_meta_window();
            if (window.get_wm_class() === wmClass) {
                window.activate(global.get_current_time());
                return true;
            }
        }
        return false;
    }

    State(title) {
        const window = global.display.list_all_windows().find(w => w.get_title() === title);
        if (!window)
            return '';
        if (window.minimized)
            return 'minimised';
        return window.has_focus() ? 'focused' : 'shown';
    }

    LaunchToken() {
        // Stamped now (not with the time of an event, as there is none): the Shell honours a
        // token only if it is newer than the user's last action.
        const program = Gio.AppInfo.create_from_commandline('keylume', 'keylume',
            Gio.AppInfoCreateFlags.SUPPORTS_STARTUP_NOTIFICATION);
        return global.create_app_launch_context(global.display.get_current_time_roundtrip(), -1)
            .get_startup_notify_id(program, []);
    }
}

function init() {
    return new TestActivate();
}
