// For tools/screenshot-wayland.sh only (GNOME Shell 43 and 44, a private headless Shell):
// /org/keylume/Screenshot's LeaveOverview() leaves the overview the Shell starts in, and
// Take(path) writes the screen to a PNG there, with the Shell's own screenshot code (its D-Bus
// screenshot interface is kept to the Shell's own tools).
'use strict';

const {Gio, Shell} = imports.gi;
const Main = imports.ui.main;

const INTERFACE = `<node>
  <interface name="org.keylume.Screenshot">
    <method name="LeaveOverview"/>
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

    LeaveOverview() {
        Main.overview.hide();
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
