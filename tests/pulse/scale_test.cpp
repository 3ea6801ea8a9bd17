// The scale between the server's cubic volumes and the station's decibels, and how the
// server's sinks and sources become station devices.
#include <gtest/gtest.h>

#include <cmath>

#include "station/pulse/pulse_mirror.h"
#include "station/pulse/pulse_scale.h"

namespace vz::station::pulse {
namespace {

TEST(PulseScale, ServerVolumesReadAsDecibelsOfTheRange) {
  struct Case {
    pa_volume_t volume;
    double db;
  };
  const Case cases[] = {
      {PA_VOLUME_NORM, 0.0},                                         // 100% is the top
      {PA_VOLUME_NORM * 3 / 2, 0.0},                                 // above 100% still the top
      {PA_VOLUME_NORM / 2, pa_sw_volume_to_dB(PA_VOLUME_NORM / 2)},  // cubic: about -18 dB
      {PA_VOLUME_MUTED, kMinDb},                                     // silence is the bottom
      {PA_VOLUME_NORM / 100, kMinDb},                                // under -96 dB
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(db_from_volume(c.volume), c.db) << c.volume;
  // Never 20*log10 of the raw ratio: half the volume is not -6 dB.
  EXPECT_LT(db_from_volume(PA_VOLUME_NORM / 2), -17.0);
}

TEST(PulseScale, DecibelsWrittenReadBackWithinAStep) {
  for (double db : {-95.5, -60.0, -18.0, -6.0, -0.5}) {
    pa_volume_t v = volume_from_db(db);
    EXPECT_NEAR(db_from_volume(v), db, 0.01) << db;
  }
  EXPECT_EQ(volume_from_db(kMinDb), PA_VOLUME_MUTED);
  EXPECT_EQ(volume_from_db(-200), PA_VOLUME_MUTED);
  EXPECT_EQ(volume_from_db(kMaxDb), PA_VOLUME_NORM);
  EXPECT_EQ(volume_from_db(12), PA_VOLUME_NORM);
  EXPECT_EQ(volume_from_db(std::nan("")), PA_VOLUME_MUTED);
}

TEST(PulseScale, WideChannelMapsKeepEightChannelsAndWriteAllOfThem) {
  pa_cvolume wide{};
  pa_cvolume_set(&wide, PA_CHANNELS_MAX, PA_VOLUME_NORM / 2);
  wide.values[PA_CHANNELS_MAX - 1] = PA_VOLUME_NORM;
  std::vector<double> levels = levels_from(wide);
  ASSERT_EQ(levels.size(), kMaxStationChannels);

  levels.back() = -12.0;
  pa_cvolume back = volume_from(levels, PA_CHANNELS_MAX);
  ASSERT_EQ(back.channels, PA_CHANNELS_MAX);
  EXPECT_EQ(back.values[0], volume_from_db(levels[0]));
  // Every server channel from the eighth on takes the eighth's level.
  for (unsigned c = kMaxStationChannels - 1; c < PA_CHANNELS_MAX; ++c)
    EXPECT_EQ(back.values[c], volume_from_db(-12.0)) << c;

  pa_cvolume none{};  // a server that sent no channels: one channel, never a read past
  EXPECT_EQ(levels_from(none).size(), 1u);
}

ServerSide side(uint8_t flow, const char* name, uint32_t card, const char* bus,
                const char* description = "Device") {
  ServerSide s;
  s.flow = flow;
  s.index = 1;
  s.name = name;
  s.card = card;
  s.bus_path = bus;
  s.description = description;
  pa_cvolume_set(&s.volume, 2, PA_VOLUME_NORM);
  return s;
}

TEST(PulseMirror, SidesOfOneCardOrBusPathAreOneDevice) {
  struct Case {
    ServerSide a, b;
    bool together;
  };
  const Case cases[] = {
      {side(proto::kRender, "out", 3, ""), side(proto::kCapture, "in", 3, ""), true},
      {side(proto::kRender, "out", 3, "usb-1"), side(proto::kCapture, "in", 4, "usb-1"), false},
      {side(proto::kRender, "out", PA_INVALID_INDEX, "usb-1"),
       side(proto::kCapture, "in", PA_INVALID_INDEX, "usb-1"), true},
      {side(proto::kRender, "out", PA_INVALID_INDEX, "usb-1"),
       side(proto::kCapture, "in", PA_INVALID_INDEX, "usb-2"), false},
      // Neither card nor bus: each its own, even with one name on both sides.
      {side(proto::kRender, "x", PA_INVALID_INDEX, ""),
       side(proto::kCapture, "x", PA_INVALID_INDEX, ""), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(device_key(c.a) == device_key(c.b), c.together)
        << device_key(c.a) << " / " << device_key(c.b);
}

TEST(PulseMirror, DeviceTakesNameChannelsLevelsAndMute) {
  ServerSide out = side(proto::kRender, "usb_out", PA_INVALID_INDEX, "usb-1", "USB Audio Device");
  out.volume.values[1] = PA_VOLUME_NORM / 2;
  ServerSide in = side(proto::kCapture, "usb_in", PA_INVALID_INDEX, "usb-1", "Other name");
  in.volume.channels = 1;
  in.muted = true;

  proto::SoundDevice d = station_device(&out, &in);
  EXPECT_EQ(d.name, "USB Audio Device");
  ASSERT_TRUE(d.playback.present && d.recording.present);
  EXPECT_EQ(d.playback.channels, 2u);
  EXPECT_DOUBLE_EQ(d.playback.level_db[0], 0.0);
  EXPECT_DOUBLE_EQ(d.playback.level_db[1], db_from_volume(PA_VOLUME_NORM / 2));
  EXPECT_EQ(d.playback.min_db, kMinDb);
  EXPECT_EQ(d.recording.channels, 1u);
  EXPECT_TRUE(d.recording.muted);
  EXPECT_FALSE(d.destinations.empty());  // the default mixer, for the legacy view

  EXPECT_EQ(station_device(nullptr, &in).name, "Other name");
  EXPECT_FALSE(station_device(nullptr, &in).playback.present);
}

TEST(PulseMirror, LongOrMissingNamesAreBounded) {
  // 300 bytes of two-byte characters: cut to at most 255 bytes, between characters.
  std::string long_name;
  for (int i = 0; i < 150; ++i) long_name += "\xC3\xA9";
  ServerSide s = side(proto::kRender, "n", PA_INVALID_INDEX, "", long_name.c_str());
  std::string name = station_device(&s, nullptr).name;
  EXPECT_LE(name.size(), 255u);
  EXPECT_EQ(name.size() % 2, 0u);

  s.description.clear();
  EXPECT_EQ(station_device(&s, nullptr).name, "n");
  s.name.clear();
  EXPECT_FALSE(station_device(&s, nullptr).name.empty());
}

}  // namespace
}  // namespace vz::station::pulse
