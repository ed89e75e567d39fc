// Reports the focused window to Keylume over the session bus: GNOME Shell alone sees every
// window. The object /org/keylume/FocusReporter on the Shell's own connection answers Focused()
// and sends FocusChanged on each change; it holds nothing of Keylume's and sends nothing else.
// The build puts 43/prologue.js or 45/prologue.js before this and the matching epilogue after
// it: GNOME Shell 43 and 44 take scripts, 45 and later modules.

const INTERFACE = `<node>
  <interface name="org.keylume.FocusReporter">
    <method name="Focused">
      <arg type="s" direction="out" name="wmClass"/>
      <arg type="s" direction="out" name="appId"/>
    </method>
    <signal name="FocusChanged">
      <arg type="s" name="wmClass"/>
      <arg type="s" name="appId"/>
    </signal>
  </interface>
</node>`;

// What both formats share: the reporter itself.
class FocusReporter {
    enable() {
        this._object = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._object.export(Gio.DBus.session, '/org/keylume/FocusReporter');
        this._watch = global.display.connect('notify::focus-window', () => {
            this._object.emit_signal('FocusChanged', new GLib.Variant('(ss)', this.Focused()));
        });
    }

    disable() {
        global.display.disconnect(this._watch);
        this._object.unexport();
        this._object = null;
    }

    // The window's class (a Wayland window's application id) and its application's id (the
    // .desktop name), both empty when no window has the focus.
    Focused() {
        const window = global.display.focus_window;
        if (!window)
            return ['', ''];
        const app = Shell.WindowTracker.get_default().get_window_app(window);
        let id = app ? app.get_id() || '' : '';
        id = id.startsWith('window:') ? '' : id.replace(/\.desktop$/, '');
        return [window.get_wm_class() || '', id];
    }
}
