// Every command of vzctl, each added to the parser by its own file. A new command is one
// more file and one more line in add_commands (app.cpp).
#pragma once

namespace CLI {
class App;
}

namespace vzctl {

void add_station_commands(CLI::App& app);  // start, stop
void add_windows_command(CLI::App& app);   // windows
void add_window_commands(CLI::App& app);   // text, settext, props
void add_message_commands(CLI::App& app);  // send, post, copydata
void add_tray_command(CLI::App& app);      // tray
void add_menu_commands(CLI::App& app);     // menu list, pick, dismiss
void add_event_commands(CLI::App& app);    // session, power
void add_reg_commands(CLI::App& app);      // reg get, keys, set, delete
void add_log_command(CLI::App& app);       // log
void add_monitor_command(CLI::App& app);   // monitor
void add_completion_command(CLI::App& app);

// hid list, add, remove, input; returns the group the other hid commands join.
CLI::App& add_hid_commands(CLI::App& app);
void add_hid_key_command(CLI::App& hid);      // hid key
void add_hid_report_commands(CLI::App& hid);  // hid reports, hid state

// sound add, remove, set, default, state; returns the group the other sound commands join.
CLI::App& add_sound_commands(CLI::App& app);
void add_sound_list_command(CLI::App& sound);   // sound list
void add_sound_watch_command(CLI::App& sound);  // sound watch

}  // namespace vzctl
