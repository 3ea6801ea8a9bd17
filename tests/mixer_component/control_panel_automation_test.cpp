// The automation thread against the platform's Sound control panel: setting chooses
// the devices as the Windows defaults, which the endpoint services then report;
// reading reports the current ones and changes nothing.
#include <gtest/gtest.h>

#include <cstdio>

#include "Audiomixer.h"
#include "Foundwindow.h"
#include "epvdevtopvolctrl.h"
#include "support/station.h"
#include "support/test_window.h"

namespace vz::test {
namespace {

class ControlPanelAutomation : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = make_window([this](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
      if (msg == panel::WM_SYSDEFAULT_SUCCESS) {
        ReplyMessage(1);
        results_.add("success " + std::to_string(w) + " " + std::to_string(l));
        return 1;
      }
      if (msg == panel::WM_SYSDEFAULT_FAIL) {
        ReplyMessage(1);
        results_.add("fail");
        return 1;
      }
      return DefWindowProcA(h, msg, w, l);
    });
    thread_ = forms::NewThread<panel::TFindWindow>();
  }
  void TearDown() override {
    thread_->TerminateAndWaitFor();
    delete thread_;
    DestroyWindow(window_);
  }

  std::string Request(bool set, int outDev, int inDev) {
    EXPECT_TRUE(eventually([&] { return !thread_->FBusy.load(); }));
    results_.clear();
    thread_->FSetMode = set;
    thread_->FOutDev = outDev;
    thread_->FInDev = inDev;
    thread_->FNotifyWnd = window_;
    thread_->FBusy = true;
    eventually(
        [&] {
          MSG m;
          while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
          return !results_.lines().empty();
        },
        20000);
    auto lines = results_.lines();
    return lines.empty() ? "nothing" : lines.front();
  }

  PrivateStation station_;
  HWND window_ = nullptr;
  panel::TFindWindow* thread_ = nullptr;
  Log results_;
};

// The default endpoints' names as the endpoint library lists them.
std::pair<std::string, std::string> DefaultEndpoints() {
  HMODULE library = LoadLibraryA(VZ_ENDPOINT_LIBRARY);
  reinterpret_cast<epv::epvdevenum_t>(GetProcAddress(library, "epvdevenum"))();
  std::pair<std::string, std::string> names;
  for (int flow = 0; flow < 2; ++flow) {
    auto* list = reinterpret_cast<epv::EndpointEntry*>(
        GetProcAddress(library, flow == 0 ? "RenderDevList" : "CaptureDevList"));
    for (int i = 0; i < epv::kEndpointListLength; ++i) {
      if (!list[i].isDefault) continue;
      std::string name;
      for (const char16_t* c = list[i].name; *c; ++c) name += static_cast<char>(*c);
      (flow == 0 ? names.first : names.second) = name;
    }
  }
  FreeLibrary(library);
  return names;
}

TEST_F(ControlPanelAutomation, SetThenReadTheDefaults) {
  const auto before = DefaultEndpoints();
  const std::string read = Request(false, -1, -1);
  ASSERT_EQ(read.rfind("success ", 0), 0u) << read;
  EXPECT_EQ(DefaultEndpoints(), before);  // reading pressed Cancel

  // The other device of the built-in machine in both directions, then back.
  int out = -1, in = -1;
  ASSERT_EQ(std::sscanf(read.c_str(), "success %d %d", &out, &in), 2);
  EXPECT_EQ(Request(true, 1 - out, 1 - in),
            "success " + std::to_string(1 - out) + " " + std::to_string(1 - in));
  const auto changed = DefaultEndpoints();
  EXPECT_NE(changed.first, before.first);
  EXPECT_NE(changed.second, before.second);
  EXPECT_EQ(Request(false, -1, -1),
            "success " + std::to_string(1 - out) + " " + std::to_string(1 - in));
  EXPECT_EQ(Request(true, out, in), "success " + std::to_string(out) + " " + std::to_string(in));
  EXPECT_EQ(DefaultEndpoints(), before);

  // Each request closes the desktop it made: once its control panel is gone, the desktop
  // is too, no handle of this process keeping it.
  char name[32];
  std::snprintf(name, sizeof name, "Rud desktop %08X", static_cast<unsigned>(thread_->ThreadID()));
  EXPECT_TRUE(eventually([&] {
    HDESK probe = OpenDesktopA(name, 0, FALSE, GENERIC_ALL);
    if (probe) CloseDesktop(probe);
    return probe == nullptr;
  }));
}

}  // namespace
}  // namespace vz::test
