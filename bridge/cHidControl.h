// The HID device registry: finds HID devices through the device set-up services,
// keeps each accepted one open, and keeps the list right while devices come and go,
// sessions are locked or switched and the machine suspends and resumes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bound_api.h"
#include "forms/thread.h"

namespace vz::bridge {

class THidDevice;

// The registry's private message to its own window: a device handle was removed.
inline constexpr UINT WM_HID_REMOVED = 0x464;

// A thread that reads one device's input reports through a handle of its own.
// Created suspended; it frees itself when it ends.
class THidDataReadThread : public vz::forms::TThread {
 public:
  THidDataReadThread();
  ~THidDataReadThread() override;

  THidDevice* HidDevice = nullptr;  // set by AttachReader before the thread runs
  HANDLE ReadHandle = INVALID_HANDLE_VALUE;

 protected:
  bool OpenReadHandle();
  void CloseReadHandle();
  // The device has been removed: the reader's thread ends without waiting to be stopped
  // (the object itself stays attached until the registry lets the device go). Call at
  // most once, from Execute, which returns right after and touches HidDevice no more.
  void EndWithDevice();
};

// One opened HID device interface.
class THidDevice {
 public:
  THidDevice() = default;
  virtual ~THidDevice();
  THidDevice(const THidDevice&) = delete;
  THidDevice& operator=(const THidDevice&) = delete;

  // Stops the reader; the registry calls it before it destroys a removed device.
  virtual void Disconnect() { StopReader(); }

  void Load(const std::string& path);
  bool Open();
  void Close();
  void RegisterHandleNotification(HWND window);
  // 1-based; a zeroed node when out of range.
  HIDP_LINK_COLLECTION_NODE LinkCollectionNode(unsigned index) const;
  void StopReader();
  THidDataReadThread* Reader() const {
    std::lock_guard lock(FReaderMu);
    return FReader;
  }
  void AttachReader(THidDataReadThread* reader);

  uint32_t VendorID = 0;
  uint32_t ProductID = 0;
  HDEVNOTIFY FHandleNotify = nullptr;
  std::string Path;
  HANDLE Handle = nullptr;  // keeps its value after Close, so a late removal still finds it
  bool FOpen = false;
  PHIDP_PREPARSED_DATA PreparsedData = nullptr;
  HIDD_ATTRIBUTES Attributes{};
  HIDP_CAPS Caps{};
  std::vector<HIDP_LINK_COLLECTION_NODE> LinkCollectionNodes;

 private:
  friend class THidDataReadThread;
  // Guards FReader between the window thread and a reader that ends on its own.
  mutable std::mutex FReaderMu;
  THidDataReadThread* FReader = nullptr;
  bool FReaderEnded = false;  // FReader's thread ended with the device; free it here
};

using TChangeEvent = std::function<void()>;

class THidControl {
 public:
  virtual ~THidControl();
  THidControl(const THidControl&) = delete;
  THidControl& operator=(const THidControl&) = delete;

  unsigned DeviceCount() const { return FActive ? static_cast<unsigned>(FDevices.size()) : 0; }
  THidDevice* Device(unsigned index) const { return FDevices.at(index).get(); }
  void SetOnChange(TChangeEvent handler) { FOnChange = std::move(handler); }

 protected:
  THidControl() = default;
  // Sets the registry up and lists the devices present. The most derived class calls
  // it at the end of its constructor, so its own AcceptDevice already decides then.
  void Setup();
  virtual bool AcceptDevice(THidDevice&) { return true; }

  std::vector<std::unique_ptr<THidDevice>> FDevices;

 private:
  friend LRESULT CALLBACK HidControlWndProc(HWND, UINT, WPARAM, LPARAM);
  void Enumerate();
  int AddDevice(std::unique_ptr<THidDevice> device);
  void ClearDevices();
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
  void WMDeviceChange(WPARAM wParam, LPARAM lParam);
  void DeviceArrived(const DEV_BROADCAST_DEVICEINTERFACE_A& record);
  void DeviceQueryRemove(HANDLE handle);
  void DeviceRemoved(HANDLE handle);
  void Changed() {
    if (FOnChange) FOnChange();
  }

  HWND FWindow = nullptr;
  HDEVNOTIFY FInterfaceNotify = nullptr;
  TChangeEvent FOnChange;
  bool FActive = false;
  bool FSessionRegistered = false;
  DWORD FConsoleSession = 0;
  GUID FHidGuid{};
};

}  // namespace vz::bridge
