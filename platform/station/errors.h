// The Windows error codes the station answers with, and what a handler returns instead
// of one when it answers later.
#pragma once

#include <cstdint>

namespace vz::station {

inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorNotEnoughMemory = 8;
inline constexpr uint32_t kErrorInvalidData = 13;
inline constexpr uint32_t kErrorGenFailure = 31;
inline constexpr uint32_t kErrorInvalidFunction = 1;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorInvalidName = 123;
inline constexpr uint32_t kErrorBusy = 170;
inline constexpr uint32_t kErrorTooManyPosts = 298;
inline constexpr uint32_t kErrorOperationAborted = 995;
inline constexpr uint32_t kErrorDeviceNotConnected = 1167;
inline constexpr uint32_t kErrorNoMoreUserHandles = 1158;
inline constexpr uint32_t kErrorNotFound = 1168;
inline constexpr uint32_t kErrorInvalidUserBuffer = 1784;
inline constexpr uint32_t kErrorInvalidWindowHandle = 1400;
inline constexpr uint32_t kErrorTlwWithWsChild = 1406;
inline constexpr uint32_t kErrorInvalidIndex = 1413;

// Not an error: a handler returns this when it will queue its reply itself, later.
inline constexpr uint32_t kReplyLater = 0xFFFFFFFF;

}  // namespace vz::station
