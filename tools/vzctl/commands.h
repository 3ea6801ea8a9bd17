// Every command of vzctl, each declared by its own file. A new command is one more file
// and one more line in add_commands (app.cpp).
#pragma once

#include "command_line.h"

namespace vzctl {

void add_station_commands(Command& app);    // start, stop
void add_status_command(Command& app);      // status
void add_windows_command(Command& app);     // windows
void add_window_commands(Command& app);     // text, settext, props
void add_message_commands(Command& app);    // send, post, copydata
void add_tray_command(Command& app);        // tray
void add_menu_commands(Command& app);       // menu list, pick, dismiss
void add_event_commands(Command& app);      // session, power
void add_reg_commands(Command& app);        // reg get, keys, set, delete
void add_log_command(Command& app);         // log
void add_monitor_command(Command& app);     // monitor
void add_completion_command(Command& app);  // completion, and the ids it offers
void add_man_page_command(Command& app);    // the man page the build installs

// hid list, add, remove, input; returns the group the other hid commands join.
Command& add_hid_commands(Command& app);
void add_hid_key_command(Command& hid);      // hid key
void add_hid_report_commands(Command& hid);  // hid reports, hid state
void add_hid_record_commands(Command& hid);  // hid record, hid replay

// sound add, remove, set, default, state; returns the group the other sound commands join.
Command& add_sound_commands(Command& app);
void add_sound_list_command(Command& sound);   // sound list
void add_sound_watch_command(Command& sound);  // sound watch

}  // namespace vzctl
