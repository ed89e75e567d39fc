// Tests only (GNOME Shell 43 and 44): /org/keylume/TestActivate's Activate(wmClass) leaves the
// overview and gives the focus to the window of that class, as a user's click would.
'use strict';

const {Gio} = imports.gi;
const Main = imports.ui.main;

const INTERFACE = `<node>
  <interface name="org.keylume.TestActivate">
    <method name="Activate">
      <arg type="s" direction="in" name="wmClass"/>
      <arg type="b" direction="out" name="found"/>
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
}

function init() {
    return new TestActivate();
}
