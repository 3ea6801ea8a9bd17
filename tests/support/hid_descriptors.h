// Report descriptors of telephony devices, written from the HID usage tables (Consumer
// page 0x0C, Telephony page 0x0B, LED page 0x08), for the parser's tests and for the
// fake hidraw nodes.
#pragma once

#include <cstdint>
#include <vector>

namespace vz::test {

// The handset the bridge drives: a Consumer Control collection with unnumbered reports,
// a key report of 10 bytes (the key code in its third) and a status report of 20. As
// Windows counts them, with the id byte: 11 and 21.
inline const std::vector<uint8_t> kHandsetDescriptor = {
    0x05, 0x0C,        // Usage Page (Consumer)
    0x09, 0x01,        // Usage (Consumer Control)
    0xA1, 0x01,        // Collection (Application)
    0x06, 0x00, 0xFF,  //   Usage Page (Vendor 0xFF00)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x09, 0x01,        //   Usage (1)
    0x95, 0x0A,        //   Report Count (10)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x09, 0x02,        //   Usage (2)
    0x95, 0x14,        //   Report Count (20)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
    0xC0,              // End Collection
};

// A telephony headset with numbered reports in two top-level collections: a Headset
// (report 1 in: hook switch, flash, phone mute, a keypad digit; report 2 out: the
// off-hook, ring and mute lights) and Consumer Control (report 3 in: volume up, down).
inline const std::vector<uint8_t> kHeadsetDescriptor = {
    0x05, 0x0B,  // Usage Page (Telephony)
    0x09, 0x05,  // Usage (Headset)
    0xA1, 0x01,  // Collection (Application)
    0x85, 0x01,  //   Report ID (1)
    0x15, 0x00,  //   Logical Minimum (0)
    0x25, 0x01,  //   Logical Maximum (1)
    0x09, 0x20,  //   Usage (Hook Switch)
    0x09, 0x21,  //   Usage (Flash)
    0x09, 0x2F,  //   Usage (Phone Mute)
    0x75, 0x01,  //   Report Size (1)
    0x95, 0x03,  //   Report Count (3)
    0x81, 0x02,  //   Input (Data, Variable, Absolute)
    0x09, 0x06,  //   Usage (Telephony Key Pad)
    0xA1, 0x02,  //   Collection (Logical)
    0x19, 0xB0,  //     Usage Minimum (Phone Key 0)
    0x29, 0xBB,  //     Usage Maximum (Phone Key Pound)
    0x25, 0x0C,  //     Logical Maximum (12)
    0x75, 0x04,  //     Report Size (4)
    0x95, 0x01,  //     Report Count (1)
    0x81, 0x00,  //     Input (Data, Array)
    0xC0,        //   End Collection
    0x75, 0x01,  //   Report Size (1)
    0x81, 0x03,  //   Input (Constant): the report is one byte
    0x85, 0x02,  //   Report ID (2)
    0x05, 0x08,  //   Usage Page (LED)
    0x25, 0x01,  //   Logical Maximum (1)
    0x09, 0x17,  //   Usage (Off-Hook)
    0x09, 0x18,  //   Usage (Ring)
    0x09, 0x09,  //   Usage (Mute)
    0x95, 0x03,  //   Report Count (3)
    0x91, 0x02,  //   Output (Data, Variable, Absolute)
    0x75, 0x05,  //   Report Size (5)
    0x95, 0x01,  //   Report Count (1)
    0x91, 0x03,  //   Output (Constant)
    0xC0,        // End Collection
    0x05, 0x0C,  // Usage Page (Consumer)
    0x09, 0x01,  // Usage (Consumer Control)
    0xA1, 0x01,  // Collection (Application)
    0x85, 0x03,  //   Report ID (3)
    0x09, 0xE9,  //   Usage (Volume Increment)
    0x09, 0xEA,  //   Usage (Volume Decrement)
    0x15, 0x00,  //   Logical Minimum (0)
    0x25, 0x01,  //   Logical Maximum (1)
    0x75, 0x01,  //   Report Size (1)
    0x95, 0x02,  //   Report Count (2)
    0x81, 0x02,  //   Input (Data, Variable, Absolute)
    0x75, 0x06,  //   Report Size (6)
    0x95, 0x01,  //   Report Count (1)
    0x81, 0x03,  //   Input (Constant)
    0xC0,        // End Collection
};

// A desk phone with unnumbered reports that are not whole bytes until padded: a Phone
// collection whose input has hook switch, flash, redial, phone mute and twelve keypad
// keys as bits (16 bits), plus 5 more bits of a programmable button number; its output
// drives the off-hook, ring, mute and hold lights as 4 bits.
inline const std::vector<uint8_t> kDeskPhoneDescriptor = {
    0x05, 0x0B,  // Usage Page (Telephony)
    0x09, 0x01,  // Usage (Phone)
    0xA1, 0x01,  // Collection (Application)
    0x15, 0x00,  //   Logical Minimum (0)
    0x25, 0x01,  //   Logical Maximum (1)
    0x09, 0x20,  //   Usage (Hook Switch)
    0x09, 0x21,  //   Usage (Flash)
    0x09, 0x24,  //   Usage (Redial)
    0x09, 0x2F,  //   Usage (Phone Mute)
    0x75, 0x01,  //   Report Size (1)
    0x95, 0x04,  //   Report Count (4)
    0x81, 0x02,  //   Input (Data, Variable, Absolute)
    0x19, 0xB0,  //   Usage Minimum (Phone Key 0)
    0x29, 0xBB,  //   Usage Maximum (Phone Key Pound)
    0x95, 0x0C,  //   Report Count (12)
    0x81, 0x02,  //   Input (Data, Variable, Absolute)
    0x09, 0x07,  //   Usage (Programmable Button)
    0x25, 0x1F,  //   Logical Maximum (31)
    0x75, 0x05,  //   Report Size (5)
    0x95, 0x01,  //   Report Count (1)
    0x81, 0x00,  //   Input (Data, Array): 21 bits in all, three bytes
    0x05, 0x08,  //   Usage Page (LED)
    0x25, 0x01,  //   Logical Maximum (1)
    0x09, 0x17,  //   Usage (Off-Hook)
    0x09, 0x18,  //   Usage (Ring)
    0x09, 0x09,  //   Usage (Mute)
    0x09, 0x20,  //   Usage (Hold)
    0x75, 0x01,  //   Report Size (1)
    0x95, 0x04,  //   Report Count (4)
    0x91, 0x02,  //   Output (Data, Variable, Absolute): half a byte, one
    0xC0,        // End Collection
};

}  // namespace vz::test
