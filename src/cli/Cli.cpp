#include "cli/Cli.h"

#include "app/DeviceTexts.h"
#include "app/DriverCheck.h"
#include "app/EngineLock.h"
#include "app/FactoryRestore.h"
#include "app/KeptSettingsFiles.h"
#include "app/KeyboardAccess.h"
#include "app/KeyboardService.h"
#include "app/LoadSettings.h"
#include "app/Platform.h"
#include "app/ProfileStore.h"
#include "app/ProgramFolder.h"
#include "app/ProgramVersion.h"
#include "app/SettingsRegistry.h"
#include "app/SettingsWatch.h"
#include "binding/BindingChoice.h"
#include "binding/BindingEngine.h"
#include "binding/BindingTable.h"
#include "binding/FilterMonitor.h"
#include "binding/KeyNameTable.h"
#include "binding/MacroLibrary.h"
#include "binding/VHidev.h"
#include "cli/CliArgs.h"
#include "cli/CliFormat.h"
#include "cli/MainLoop.h"
#include "config/DeviceConfig.h"
#include "config/SettingsFile.h"
#include "hid/HidDevice.h"
#include "keyboard/CommandPacer.h"
#include "keyboard/KeyboardCommands.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"

#include <cerrno>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace keylume::cli {
namespace {

// Prints each key event of the filter. Called on the monitor's thread; the line is printed on
// the command's own thread, in order.
class KeyPrinter {
public:
    KeyPrinter(MainLoop& loop, std::ostream& out) : loop_(loop), out_(out) {}
    int onKeyEvent(uint8_t usagePage, uint16_t usage, bool down) {
        std::string line = keyEventLine(usagePage, usage, down);
        loop_.post([this, line] { out_ << line << "\n" << std::flush; });
        return 0; // only watching: every later listener still sees the event
    }

private:
    MainLoop& loop_;
    std::ostream& out_;
};

// Thrown inside one command to end it with a status; caught in runCli, never leaves it.
struct Exit {
    int status;
};

std::string lower(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// True when nothing is at path (a dangling link included). A folder this user may not search
// hides what it holds: that is not the same as holding nothing.
bool nothingAt(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// Why a settings file that is there could not be read, for a message.
std::string whyUnreadable(const std::filesystem::path& path) {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (ec == std::errc::permission_denied)
        return "this user may not open the folder that holds it";
    if (ec || status.type() != std::filesystem::file_type::regular)
        return "it is not a regular file";
    if (::access(path.c_str(), R_OK) != 0)
        return "this user may not read it";
    if (std::filesystem::file_size(path, ec) == 0 && !ec)
        return "it is empty";
    return "it does not hold valid XML";
}

class Session {
public:
    Session(const Request& request, std::ostream& out, std::ostream& err, const CliEnvironment& env)
        : request_(request), out_(out), err_(err), env_(env) {
        folders_ = resolveFolders(
            request.folder, env.programFolder.empty() ? executableFolder() : env.programFolder,
            env.environment ? env.environment : processEnvironment);
    }

    int run();

private:
    [[noreturn]] void failWith(int status, const std::string& message) {
        err_ << "keylumectl: " << message << "\n";
        throw Exit{status};
    }
    [[noreturn]] void usageError(const std::string& message, std::string_view topic) {
        err_ << "keylumectl: " << message << "\n" << usageText(topic);
        throw Exit{kUsageError};
    }

    const std::filesystem::path& settingsFolder();
    void checkWritable();
    const DeviceConfig& config();
    // configRequired: without a readable config.xml the command fails; otherwise it goes on
    // without (the simulation then has no keyboard).
    Platform& platform(bool configRequired = true);
    HidDevice& keyboard();
    void saved(bool ok, const std::filesystem::path& path);
    void change(SettingsFile& file, const std::function<bool()>& edit);
    template <class T> T& loadList(const char* fileName);
    template <class T> void checkLighting(const T& profile, const char* consequence);

    void devices();
    void version();
    void lightShow();
    void lightMain();
    void lightSide();
    void restore();
    void bindings();
    void bindingsSet();
    void bindingsRemove();
    void bindingsClear();
    void macros();
    void keys();
    void monitor();
    std::string filterUnreachable(const char* consequence);
    void runBindings();
    void profile();
    MainLoop& loop();

    const Request& request_;
    std::ostream& out_;
    std::ostream& err_;
    const CliEnvironment& env_;
    Folders folders_;
    std::unique_ptr<Platform> ownPlatform_;
    Platform* platform_ = nullptr;
    // Declared after the platform: the registry's virtual keyboard and the channel are closed
    // before the backend goes.
    SettingsRegistry registry_;
    bool configRead_ = false;
    std::unique_ptr<HidDevice> channel_;
    CommandPacer pacer_;
    std::unique_ptr<MainLoop> ownLoop_;
    bool tidied_ = false;
};

MainLoop& Session::loop() {
    if (env_.loop)
        return *env_.loop;
    if (!ownLoop_)
        ownLoop_ = std::make_unique<MainLoop>();
    return *ownLoop_;
}

// The settings files' folder, made on first use.
const std::filesystem::path& Session::settingsFolder() {
    if (std::string problem = prepareSettingsFolder(folders_); !problem.empty())
        failWith(kFailure, problem);
    // What a killed profile command left is finished first, so every command reads and writes
    // one profile's files.
    if (!tidied_) {
        ProfileStore(folders_.settings).finishInterruptedSwitch();
        tidied_ = true;
    }
    return folders_.settings;
}

// Before a command that saves changes anything, the keyboard included: a folder that cannot
// take the new file would otherwise leave the keyboard and the files disagreeing.
void Session::checkWritable() {
    settingsFolder();
    if (std::string problem = settingsFolderWritable(folders_); !problem.empty())
        failWith(kFailure, problem + "; nothing was changed");
}

const DeviceConfig& Session::config() {
    if (!configRead_) {
        const std::filesystem::path folder = folders_.configFolder();
        std::error_code ec;
        if (folders_.portable && !std::filesystem::is_directory(folder, ec))
            failWith(kFailure, "the folder \"" + folder.string() + "\"" +
                                   (nothingAt(folder) ? " does not exist" : " is not a folder"));
        const std::filesystem::path path = folder / DeviceConfig::kFileName;
        if (nothingAt(path))
            failWith(kFailure, "no readable " + std::string(DeviceConfig::kFileName) + " in \"" +
                                   folder.string() +
                                   "\": it names the keyboard (use --folder to point elsewhere)");
        // A file that is there but cannot be read names no keyboard: say why rather than
        // looking for a keyboard with ids 0.
        if (!registry_.deviceConfig().load(folder))
            failWith(kFailure, "cannot read \"" + path.string() + "\": " + whyUnreadable(path) +
                                   "; it names the keyboard");
        configRead_ = true;
    }
    return registry_.deviceConfig();
}

Platform& Session::platform(bool configRequired) {
    if (!platform_) {
        if (env_.platform) {
            platform_ = env_.platform;
        } else {
            ownPlatform_ = request_.simulate ? makeSimulatedPlatform(&err_) : makeLinuxPlatform();
            platform_ = ownPlatform_.get();
        }
        platform_->registerFactories(registry_);
        if (configRequired) {
            platform_->plugKeyboard(config());
        } else if (registry_.deviceConfig().load(folders_.configFolder())) {
            // Without a usable config.xml the simulation simply has no keyboard plugged in.
            configRead_ = true;
            platform_->plugKeyboard(registry_.deviceConfig());
        }
    }
    return *platform_;
}

HidDevice& Session::keyboard() {
    if (!channel_) {
        const DeviceConfig& cfg = config();
        channel_ = std::make_unique<HidDevice>(platform().hid());
        if (!openKeyboard(*channel_, cfg)) {
            if (keyboardRefused(platform().hid(), cfg))
                failWith(kFailure, kKeyboardNotAllowed);
            failWith(kNoKeyboard, "Please insert USB device!");
        }
        pacer_.markSent(); // the keyboard takes its first command 100 ms after opening
    }
    return *channel_;
}

void Session::saved(bool ok, const std::filesystem::path& path) {
    if (!ok)
        failWith(kFailure,
                 "cannot write \"" + path.string() + "\": the folder or the file is not writable");
}

// One change of a settings file, made as every writer of the folder makes it: under the folder's
// lock, on the file as it is now, so that a change another program made since this command read
// the file is kept. A file that became unreadable meanwhile is left alone and the command fails.
void Session::change(SettingsFile& file, const std::function<bool()>& edit) {
    const SettingsChangeResult result = changeSettingsFile(file, edit);
    if (result.found == XmlFileState::Unreadable || result.found == XmlFileState::NotXml)
        failWith(kFailure, "cannot read \"" + file.path().string() +
                               "\": " + whyUnreadable(file.path()) +
                               "; it was left as it is and nothing was changed");
    if (result.changed)
        saved(result.saved, file.path());
}

// The binding table or the macro library: a missing file is an empty list, a file that is
// there but cannot be read is an error (rather than overwriting it with an empty list later).
template <class T> T& Session::loadList(const char* fileName) {
    T& list = registry_.get<T>();
    std::filesystem::path path = settingsFolder() / fileName;
    if (!list.load(path) && !nothingAt(path))
        failWith(kFailure, "cannot read \"" + path.string() + "\": " + whyUnreadable(path) +
                               "; it was left as it is and nothing was changed");
    return list;
}

// A lighting file that is there but cannot be read is left alone (the profile holds the factory
// values and refuses to save); the command says so rather than act on values the user never set.
template <class T> void Session::checkLighting(const T& profile, const char* consequence) {
    if (profile.fileUnreadable())
        failWith(kFailure, "cannot read \"" + profile.path().string() +
                               "\": " + whyUnreadable(profile.path()) +
                               "; it was left as it is and " + consequence);
}

void Session::devices() {
    if (request_.all) {
        // Every interface, to find the keyboard's ids: config.xml may not name it yet.
        auto entries = platform(/*configRequired=*/false).hid().enumerate();
        if (entries.empty())
            failWith(kNoKeyboard, "no HID interface is present (or none may be read)");
        for (const auto& entry : entries)
            out_ << anyDeviceLine(entry) << "\n";
        return;
    }
    const DeviceConfig& cfg = config();
    auto found = findHidInterfaces(platform().hid(), keyboardFilter(cfg));
    if (found.empty())
        failWith(kNoKeyboard, "Please insert USB device!");
    for (const HidInterfaceInfo& info : found)
        out_ << deviceLine(info) << "\n";
}

void Session::version() {
    auto value = readFirmwareVersion(keyboard());
    if (!value)
        failWith(kFailure, "the keyboard did not answer the firmware version request");
    out_ << firmwareText(*value) << "\n";
}

void Session::lightShow() {
    const std::filesystem::path& folder = settingsFolder();
    auto& main = registry_.get<LightingProfile>();
    auto& side = registry_.get<SideLightProfile>();
    main.load(folder / LightingProfile::kFileName);
    side.load(folder / SideLightProfile::kFileName);
    out_ << mainLightLine(main) << "\n" << sideLightLine(side) << "\n";
    checkLighting(main, "the factory values are shown");
    checkLighting(side, "the factory values are shown");
}

void Session::lightMain() {
    checkWritable();
    HidDevice& channel = keyboard();
    auto& profile = registry_.get<LightingProfile>();
    profile.load(folders_.settingsFile(LightingProfile::kFileName));
    checkLighting(profile, "nothing was changed or sent");
    change(profile, [&] {
        profile.setSelected(request_.effect);
        EffectRecord record = profile.record(request_.effect).value_or(EffectRecord{});
        if (request_.brightness)
            record.brightness = *request_.brightness;
        if (request_.speed)
            record.speed = *request_.speed;
        if (request_.position)
            record.selection = *request_.position;
        profile.setRecord(request_.effect, record);
        return true;
    });
    if (!sendMainLight(channel, pacer_, profile, request_.effect))
        failWith(kFailure, "the keyboard did not take the main light (the setting is saved)");
}

void Session::lightSide() {
    checkWritable();
    HidDevice& channel = keyboard();
    auto& profile = registry_.get<SideLightProfile>();
    profile.load(folders_.settingsFile(SideLightProfile::kFileName));
    checkLighting(profile, "nothing was changed or sent");
    change(profile, [&] {
        profile.setSelected(request_.effect);
        if (request_.level) {
            SideRecord record = profile.record(request_.effect).value_or(SideRecord{});
            record.setLevel(*request_.level);
            profile.setRecord(request_.effect, record);
        }
        return true;
    });
    if (!sendSideLight(channel, pacer_, profile, request_.effect))
        failWith(kFailure, "the keyboard did not take the side light (the setting is saved)");
}

void Session::restore() {
    checkWritable();
    HidDevice& channel = keyboard();
    if (!request_.yes) {
        // Asked on standard error, as messages are: standard output stays the command's records.
        err_ << "All settings will be restored, are you sure you want to continue? [y/N] "
             << std::flush;
        std::string answer;
        if (!env_.in || !std::getline(*env_.in, answer))
            failWith(kFailure, "no answer: nothing was restored (give --yes to restore without "
                               "asking)");
        answer = lower(answer);
        if (answer != "y" && answer != "yes") {
            err_ << "keylumectl: nothing was restored\n";
            return;
        }
    }
    loadSettingsFiles(registry_, folders_.settings);
    FactoryRestoreResult result = runFactoryRestore(registry_, channel, pacer_);
    for (const auto& path : result.unsaved)
        err_ << "keylumectl: cannot write \"" << path.string() << "\"\n";
    const bool keyboardRestored = result.restoreBytes != 0;
    if (!result.unsaved.empty())
        failWith(kFailure, keyboardRestored
                               ? "the keyboard was restored to its factory settings, but the "
                                 "files above could not be written and still hold the old settings"
                               : "the keyboard did not take the restore command, and the files "
                                 "above could not be written");
    if (!keyboardRestored)
        failWith(kFailure, "the factory settings files were written, but the keyboard did not "
                           "take the restore command");
    out_ << "Factory settings restored.\n";
    std::string kept = kRestoreKeepsProfiles;
    kept.replace(kept.find("%1"), 2, ProfileStore(folders_.settings).active());
    err_ << "keylumectl: " << kept << "\n";
}

void Session::bindings() {
    const auto& table = loadList<BindingTable>(BindingTable::kFileName);
    for (const KeyBinding& binding : table.bindings())
        out_ << bindingLine(binding) << "\n";
}

void Session::bindingsSet() {
    checkWritable();
    const DeviceConfig& cfg = config();
    auto& library = loadList<MacroLibrary>(MacroLibrary::kFileName);
    auto& table = loadList<BindingTable>(BindingTable::kFileName);

    BindingChoice choice;
    auto findName = [&](const auto& entries, const char* what, const char* listing) {
        std::string names;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (lower(entries[i].name) == lower(request_.targetName))
                return static_cast<int>(i);
            names += (names.empty() ? "" : ", ") + ("\"" + entries[i].name + "\"");
        }
        usageError(std::string("no ") + what + " named \"" + request_.targetName + "\" in " +
                       DeviceConfig::kFileName + "; " + listing + ": " +
                       (names.empty() ? "none" : names),
                   "bindings");
    };
    switch (request_.target) {
    case TargetKind::Key:
        choice.kind = BindingKind::SingleKey;
        choice.singleKey = request_.targetKey;
        break;
    case TargetKind::Media:
        choice.kind = BindingKind::MediaKey;
        choice.media = findName(cfg.mediaKeys, "media key", "media keys");
        break;
    case TargetKind::Combo:
        choice.kind = BindingKind::FunctionKey;
        choice.function = findName(cfg.functionKeys, "key combination", "key combinations");
        break;
    case TargetKind::Macro: {
        choice.kind = BindingKind::Macro;
        choice.play = request_.mode;
        choice.repeat = static_cast<int32_t>(request_.repeat);
        choice.group = -2;
        for (int i = 0; i < library.groupCount() && choice.group < 0; ++i)
            if (library.groups()[static_cast<size_t>(i)].name == request_.targetName)
                choice.group = i;
        if (choice.group < 0) {
            // Not a name: the group's number, as "macros" lists it.
            const std::string& text = request_.targetName;
            bool digits =
                !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
            if (digits && text.size() < 6 && std::stoi(text) < library.groupCount())
                choice.group = std::stoi(text);
        }
        if (choice.group < 0)
            usageError("no macro group \"" + request_.targetName + "\" (see \"keylumectl macros\")",
                       "bindings");
        break;
    }
    }

    std::string name(KeyNameTable::name(request_.key));
    if (name.empty())
        name = hexCode(request_.key);
    auto binding = buildBinding(request_.key, name, choice, library, cfg);
    if (!binding)
        failWith(kFailure, "the key combination \"" + request_.targetName + "\" has no keys in " +
                               DeviceConfig::kFileName + "; nothing bound");
    change(table, [&] {
        table.set(*binding);
        return true;
    });
}

void Session::bindingsRemove() {
    checkWritable();
    auto& table = loadList<BindingTable>(BindingTable::kFileName);
    bool removed = false;
    change(table, [&] { return removed = table.remove(request_.key); });
    if (!removed)
        failWith(kFailure, "no binding for key " + hexCode(request_.key) + "; nothing removed");
}

void Session::bindingsClear() {
    checkWritable();
    auto& table = loadList<BindingTable>(BindingTable::kFileName);
    change(table, [&] {
        table.clearAll();
        return true;
    });
}

void Session::macros() {
    const auto& library = loadList<MacroLibrary>(MacroLibrary::kFileName);
    for (int i = 0; i < library.groupCount(); ++i)
        out_ << macroLine(i, library.groups()[static_cast<size_t>(i)]) << "\n";
}

void Session::keys() {
    for (const KeyNameRow& row : KeyNameTable::rows())
        if (!row.name.empty())
            out_ << keyLine(row) << "\n";
}

// Why the filter could not be opened, and what follows for the command.
std::string Session::filterUnreachable(const char* consequence) {
    if (platform().filter().lastOpenError() == platform::FilterOpenError::NotAllowed)
        return std::string("the filter driver refused this user (permission denied), so ") +
               consequence +
               ": only root, members of the keylume-vhidflt service's group and the user of the "
               "active seat may read the keyboard";
    return std::string("the filter driver is not reachable, so ") + consequence + " (" +
           (daemonsArePackaged(folders_.program)
                ? serviceAdvice("keylume-vhidflt")
                : std::string("is the keylume-vhidflt service running?")) +
           ")";
}

void Session::monitor() {
    MainLoop& events = loop();
    HidUsbFilter::FilterMonitor monitor(platform().filter());
    if (!monitor.open())
        failWith(kFailure, filterUnreachable("no key events can be read"));
    KeyPrinter printer(events, out_);
    monitor.addListener(&printer, &KeyPrinter::onKeyEvent);
    if (!monitor.start())
        failWith(kFailure, "the filter monitor could not be started");
    err_ << "keylumectl: printing key events until interrupted\n";
    events.run();
    monitor.stop();
    monitor.removeListener(&printer, &KeyPrinter::onKeyEvent);
    events.runPending(); // the events read before the end
}

namespace {

// What keylumectl shows of the keyboard service: the firmware version on standard output, and
// the end of the run when the keyboard goes.
class RunView : public KeyboardView {
public:
    RunView(std::ostream& out, MainLoop& events) : out_(out), events_(events) {}
    void showFirmwareVersion(int32_t version) override {
        out_ << firmwareText(version) << "\n" << std::flush;
    }
    void programShouldEnd() override {
        keyboardRemoved = true;
        events_.requestStop();
    }
    bool keyboardRemoved = false;

private:
    std::ostream& out_;
    MainLoop& events_;
};

} // namespace

// The window's start-up, arrivals and removals, without a window: the keyboard service on the
// command's own thread.
void Session::runBindings() {
    // Before anything touches the virtual keyboard: a second engine would play every binding
    // twice and release the first one's keys.
    EngineLock engineLock;
    if (!claimEngine(engineLock, "keylumectl run",
                     env_.environment ? env_.environment : processEnvironment)) {
        std::string message = kEngineBusy;
        message.replace(message.find("%1"), 2, engineLock.holder());
        failWith(kFailure, message);
    }
    Platform& plat = platform();
    MainLoop& events = loop();
    // The driver package comes with the program, wherever the settings are.
    const bool packaged = daemonsArePackaged(folders_.program);
    if (!prepareVirtualKeyboard(registry_, folders_.program)) {
        if (registry_.get<VHidev>().refused())
            failWith(kFailure, std::string("bindings cannot type: ") + kVirtualKeyboardNotAllowed);
        failWith(kFailure, "the virtual keyboard is not reachable, so bindings cannot type (" +
                               (packaged ? serviceAdvice("keylume-vhidev")
                                         : std::string("is the keylume-vhidev service running?")) +
                               ")");
    }
    loadSettingsFiles(registry_, settingsFolder());

    RunView view(out_, events);
    KeyboardService::Options options;
    // Without a window to keep responsive, the lights reach the keyboard before the bound keys
    // are withheld.
    options.waitForStartUpCommands = true;
    KeyboardService service(
        plat, registry_, view, [&events](std::function<void()> work) { events.post(work); },
        options);
    if (service.start() == KeyboardService::StartResult::NoKeyboard) {
        if (keyboardRefused(plat.hid(), registry_.deviceConfig()))
            failWith(kFailure, kKeyboardNotAllowed);
        failWith(kNoKeyboard, kInsertKeyboardAtStart);
    }
    if (!service.serviceStatus().filter) {
        events.runPending(); // the version read meanwhile
        failWith(kFailure, filterUnreachable("no bound key can be seen"));
    }

    // What another program (the window, another keylumectl) changes in the settings folder is
    // played and sent from then on.
    SettingsWatch::Hooks hooks;
    hooks.reloaded = [&](SettingsWatch::File file) {
        err_ << "keylumectl: " << SettingsWatch::fileName(file) << " changed; it was read again\n";
        if (file == SettingsWatch::File::Bindings)
            service.engine().sendInterceptList();
        else if (file == SettingsWatch::File::MainLight)
            service.sendMainLight(-1);
        else if (file == SettingsWatch::File::SideLight)
            service.sendSideLight(-1);
    };
    // A macro of the profile before does not play on into the next one.
    hooks.profileSwitched = [&] { service.engine().stopPlayback(); };
    hooks.keptFilesChanged = [&] {
        for (const char* text : keptSettingsFileTexts(registry_))
            err_ << "keylumectl: " << text << "\n";
    };
    SettingsWatch watch(
        plat.folderWatcher(), registry_,
        [&events](std::function<void()> work) { events.post(work); }, hooks);
    if (!watch.start())
        err_ << "keylumectl: the settings folder cannot be watched; changes made by other programs "
                "are not followed\n";

    err_ << "keylumectl: running the key bindings until interrupted\n";
    events.run();
    // What the last arrival asked of the keyboard goes out, and its version is printed.
    service.settle(std::chrono::seconds(5));
    events.runPending();
    if (view.keyboardRemoved)
        failWith(kNoKeyboard, "the keyboard was removed");
}

// The profile commands touch files only: a running window or "keylumectl run" takes a switch
// through its change watch, and the keyboard gets the new lights from there.
void Session::profile() {
    if (request_.command == Command::ProfileList)
        settingsFolder();
    else
        checkWritable();
    ProfileStore store(folders_.settings);
    ProfileStore::Result result;
    switch (request_.command) {
    case Command::ProfileList:
        if (std::string problem = store.unlistable(); !problem.empty())
            failWith(kFailure, problem);
        for (const auto& entry : store.list())
            out_ << profileLine(entry.name, entry.active) << "\n";
        return;
    case Command::ProfileUse:
        result = store.use(request_.profile);
        break;
    case Command::ProfileSave:
        result = store.save(request_.profile);
        break;
    case Command::ProfileRename:
        result = store.rename(request_.profile, request_.newProfile);
        break;
    case Command::ProfileDelete:
        result = store.remove(request_.profile);
        break;
    default:
        return;
    }
    if (result.usage)
        usageError(result.error, "profile");
    if (!result)
        failWith(kFailure, result.error);
}

int Session::run() {
    try {
        switch (request_.command) {
        case Command::Help:
            out_ << usageText(request_.helpTopic);
            break;
        case Command::ProgramVersion:
            out_ << "keylumectl " << programVersion() << "\n";
            break;
        case Command::Devices:
            devices();
            break;
        case Command::Version:
            version();
            break;
        case Command::LightShow:
            lightShow();
            break;
        case Command::LightMain:
            lightMain();
            break;
        case Command::LightSide:
            lightSide();
            break;
        case Command::Restore:
            restore();
            break;
        case Command::Bindings:
            bindings();
            break;
        case Command::BindingsSet:
            bindingsSet();
            break;
        case Command::BindingsRemove:
            bindingsRemove();
            break;
        case Command::BindingsClear:
            bindingsClear();
            break;
        case Command::Macros:
            macros();
            break;
        case Command::Keys:
            keys();
            break;
        case Command::Monitor:
            monitor();
            break;
        case Command::Run:
            runBindings();
            break;
        case Command::ProfileList:
        case Command::ProfileUse:
        case Command::ProfileSave:
        case Command::ProfileRename:
        case Command::ProfileDelete:
            profile();
            break;
        }
    } catch (const Exit& exit) {
        return exit.status;
    }
    return kDone;
}

} // namespace

int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CliEnvironment& environment) {
    ParseResult parsed = parseArguments(args);
    if (!parsed.request) {
        err << "keylumectl: " << parsed.error << "\n" << usageText(parsed.usageTopic);
        return kUsageError;
    }
    ProfileStore::finishSwitchesUnderEveryLock();
    Session session(*parsed.request, out, err, environment);
    return session.run();
}

} // namespace keylume::cli
