// One Qt widget for each built-in control class, and the input each turns into the
// messages a Windows control would get from a person.
#pragma once

#include <QWidget>

#include "display/station_link.h"

namespace vz::display {

// A widget standing for child window r, under parent, whose input reaches the control.
QWidget* make_control(const proto::WindowRecord& r, QWidget* parent, StationLink& link);
// Puts the control's record (text, place, visibility, enabled) on its widget.
void show_record(QWidget* w, const proto::WindowRecord& r);
// Puts what the control keeps (check, position, items) on its widget, without the
// widget telling the program of it; returns a line saying what it shows.
std::string show_state(QWidget* w, const proto::WindowRecord& r, const ControlState& s);

}  // namespace vz::display
