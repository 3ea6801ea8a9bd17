// Requests about windows: creating and destroying them, their records, window longs,
// properties, registered messages, the foreground window and desktops.
#pragma once

#include <cstdint>

#include "protocol/protocol.h"
#include "station/connections.h"
#include "station/display_area.h"
#include "station/window_table.h"

namespace vz::station {

class WindowArea {
 public:
  WindowArea(Connections& conns, DisplayArea& displays) : conns_(conns), displays_(displays) {}

  WindowTable& table() { return table_; }

  uint32_t handle(Conn&, const proto::CreateWindow&, proto::CreateWindowReply&);
  uint32_t handle(Conn&, const proto::DestroyWindow&, proto::HandleList&);
  uint32_t handle(Conn&, const proto::WindowInfo&, proto::WindowRecord&);
  uint32_t handle(Conn&, const proto::ListWindows&, proto::WindowList&);
  uint32_t handle(Conn&, const proto::SetWindowText&, proto::Empty&);
  uint32_t handle(Conn&, const proto::GetWindowLong&, proto::LongValue&);
  uint32_t handle(Conn&, const proto::SetWindowLong&, proto::LongValue&);
  uint32_t handle(Conn&, const proto::SetProp&, proto::Empty&);
  uint32_t handle(Conn&, const proto::GetProp&, proto::PropValue&);
  uint32_t handle(Conn&, const proto::RemoveProp&, proto::PropValue&);
  uint32_t handle(Conn&, const proto::ListProps&, proto::PropList&);
  uint32_t handle(Conn&, const proto::RegisterMessage&, proto::MessageNumber&);
  uint32_t handle(Conn&, const proto::SetForeground&, proto::Empty&);
  uint32_t handle(Conn&, const proto::GetForeground&, proto::WindowHandle&);
  uint32_t handle(Conn&, const proto::OpenDesktop&, proto::DesktopId&);
  uint32_t handle(Conn&, const proto::SetThreadDesktop&, proto::Empty&);
  uint32_t handle(Conn&, const proto::GetThreadDesktop&, proto::DesktopId&);
  uint32_t handle(Conn&, const proto::CloseDesktop&, proto::Empty&);
  uint32_t handle(Conn&, const proto::MoveWindow&, proto::Empty&);
  uint32_t handle(Conn&, const proto::Leave&, proto::Empty&);

  // A thread's windows end with it; a process's desktop handles with it.
  void thread_gone(uint32_t conn);
  void process_gone(pid_t pid);

 private:
  proto::WindowRecord record_of(const Window& w);
  // Whether process pid's windows may hold `more` bytes beyond what they hold now.
  bool room_for(uint32_t pid, size_t more) const;
  void remove_unused_desktops();
  // Destroys a window with its children and owned windows, telling the displays.
  std::vector<uint32_t> destroy(uint32_t hwnd);

  Connections& conns_;
  DisplayArea& displays_;
  WindowTable table_;
};

}  // namespace vz::station
