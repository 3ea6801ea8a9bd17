// Shell_NotifyIconA: icons kept by the station, as `vzctl tray` shows them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "commctrl.h"
#include "shellapi.h"
#include "support/station.h"
#include "windows.h"

namespace {

// Runs vzctl from the build's bin folder and keeps only its standard output; an empty string means
// no icons are listed.
std::string vzctl_tray() {
  return vz::test::run_command(vz::test::bin_dir() + "/vzctl tray").out;
}

// The line vzctl tray prints for an icon whose callback message is WM_USER + 1.
std::string line_for(HWND owner, UINT id, const std::string& image, const std::string& tip) {
  // The owner handle is printed as its low 32 bits in hex. The callback is fixed at 0x401, which
  // is WM_USER (0x400) + 1, the message that data sets.
  char buf[512];
  std::snprintf(buf, sizeof buf, "owner=0x%x id=%u image=\"%s\" tip=\"%s\" callback=0x401\n",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(owner)), id, image.c_str(),
                tip.c_str());
  return buf;
}

class NotifyIconTest : public ::testing::Test {
 protected:
  // The station is a function-local static, so it starts in the first SetUp and serves every test
  // here. Each test gets a new owner window and a list holding two named images, at indexes 0 and
  // 1.
  void SetUp() override {
    static vz::test::PrivateStation station;
    owner_ = CreateWindowExA(0, "Static", "tray owner", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_TRUE(owner_);
    list_ = ImageList_Create(32, 32, ILC_COLOR32, 2, 2);
    ASSERT_EQ(ImageList_AddNamedA(list_, "Tray[0] light mark"), 0);
    ASSERT_EQ(ImageList_AddNamedA(list_, "Tray[1] mark on red"), 1);
  }
  void TearDown() override {
    DestroyWindow(owner_);
    ImageList_Destroy(list_);
  }

  // Every record uses id 7 on owner_. strncpy copies at most sizeof szTip - 1 bytes, and the
  // zeroed record supplies the terminating NUL.
  NOTIFYICONDATAA data(UINT flags, HICON icon, const char* tip) {
    NOTIFYICONDATAA d{};
    d.cbSize = sizeof d;
    d.hWnd = owner_;
    d.uID = 7;
    d.uFlags = flags;
    d.uCallbackMessage = WM_USER + 1;
    d.hIcon = icon;
    std::strncpy(d.szTip, tip, sizeof d.szTip - 1);
    return d;
  }

  HWND owner_ = nullptr;
  HIMAGELIST list_ = nullptr;
};

// The steps run in order on one icon, and after each the whole tray output is compared. Failed
// calls leave the tray as it was, and NIM_MODIFY changes only the fields named in uFlags. That is
// why the tip-only step keeps the light image even though it passes red.
TEST_F(NotifyIconTest, AddModifyDeleteAsToolsSeeThem) {
  HICON light = ImageList_GetIcon(list_, 0, ILD_NORMAL);
  HICON red = ImageList_GetIcon(list_, 1, ILD_NORMAL);
  struct Step {
    const char* what;
    DWORD op;
    UINT flags;
    HICON icon;
    const char* tip;
    bool ok;
    std::string shown;  // the tray afterwards
  };
  const Step steps[] = {
      {"modify before add", NIM_MODIFY, NIF_TIP, nullptr, "x", false, ""},
      {"add", NIM_ADD, NIF_MESSAGE | NIF_ICON, light, "", true,
       line_for(owner_, 7, "Tray[0] light mark", "")},
      {"second add", NIM_ADD, NIF_ICON, red, "", false,
       line_for(owner_, 7, "Tray[0] light mark", "")},
      {"tip only keeps the image", NIM_MODIFY, NIF_TIP, red, "Vedazaze", true,
       line_for(owner_, 7, "Tray[0] light mark", "Vedazaze")},
      {"image only keeps the tip", NIM_MODIFY, NIF_ICON, red, "", true,
       line_for(owner_, 7, "Tray[1] mark on red", "Vedazaze")},
      {"delete", NIM_DELETE, 0, nullptr, "", true, ""},
      {"delete again", NIM_DELETE, 0, nullptr, "", false, ""},
  };
  for (const auto& s : steps) {
    NOTIFYICONDATAA d = data(s.flags, s.icon, s.tip);
    EXPECT_EQ(Shell_NotifyIconA(s.op, &d) != FALSE, s.ok) << s.what;
    EXPECT_EQ(vzctl_tray(), s.shown) << s.what;
  }
  DestroyIcon(light);
  DestroyIcon(red);
}

// A cbSize of 8, unknown message 9, a null record and a null owner are each refused, and the tray
// stays empty.
TEST_F(NotifyIconTest, BadRecordsAreRefused) {
  NOTIFYICONDATAA d = data(NIF_TIP, nullptr, "x");
  d.cbSize = 8;
  EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &d));
  d = data(NIF_TIP, nullptr, "x");
  EXPECT_FALSE(Shell_NotifyIconA(9, &d));
  EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, nullptr));
  d.hWnd = nullptr;
  EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &d));
  EXPECT_EQ(vzctl_tray(), "");
}

// Destroying the owner removes its icon with no NIM_DELETE.
TEST_F(NotifyIconTest, IconsGoWithTheirWindow) {
  HICON icon = ImageList_GetIcon(list_, 1, ILD_NORMAL);
  NOTIFYICONDATAA d = data(NIF_ICON, icon, "");
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &d));
  DestroyWindow(owner_);
  owner_ = nullptr;
  EXPECT_EQ(vzctl_tray(), "");
  DestroyIcon(icon);
}

// Once destroyed, neither an icon nor a list is accepted again, and a zero width makes
// ImageList_Create fail.
TEST(ImageListTest, ImagesAndIcons) {
  HIMAGELIST list = ImageList_Create(16, 16, 0, 1, 1);
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  EXPECT_EQ(ImageList_GetIcon(list, 0, 0), nullptr);
  ImageList_AddNamedA(list, "a");
  HICON a = ImageList_GetIcon(list, 0, 0);
  ASSERT_TRUE(a);
  EXPECT_EQ(ImageList_AddIcon(list, a), 1) << "an icon adds a copy of its image";
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  EXPECT_TRUE(ImageList_Remove(list, 0));
  EXPECT_FALSE(ImageList_Remove(list, 5));
  EXPECT_TRUE(DestroyIcon(a));
  EXPECT_FALSE(DestroyIcon(a)) << "a destroyed icon is gone";
  EXPECT_EQ(ImageList_AddIcon(list, a), -1);
  EXPECT_TRUE(ImageList_Destroy(list));
  EXPECT_EQ(ImageList_AddNamedA(list, "b"), -1);
  EXPECT_EQ(ImageList_Create(0, 16, 0, 1, 1), nullptr);
}

}  // namespace
