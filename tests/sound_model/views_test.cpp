// One model, two views: a change made through the mixer shows in the endpoint view's
// values and the other way round, from any process, and reaches the listeners of
// both: open mixers' callback windows and watching connections. Plugging and
// unplugging broadcast "winmm_devicechange"; a dead process's listeners go with it.
#include <unistd.h>

#include <optional>
#include <set>
#include <string>

#include "protocol/sound_scale.h"
#include "sound_fixture.h"
#include "support/test_window.h"

namespace vz::test {
namespace {

// Renders an event as the listener logs it: kind, device, then the flow except for control
// changes, the role for default changes and the state for state changes. Kinds 9 and above, like
// 0, show as "?".
std::string event_line(const proto::SoundEvent& e) {
  static const char* const kKinds[] = {"?",       "level", "mute",    "control", "added",
                                       "removed", "state", "default", "renamed"};
  std::string line =
      std::string("event ") + (e.kind < 9 ? kKinds[e.kind] : "?") + " " + std::to_string(e.device);
  if (e.kind != proto::kControlChanged) line += e.flow == proto::kRender ? " render" : " capture";
  if (e.kind == proto::kDefaultChanged) line += " role " + std::to_string(e.role);
  if (e.kind == proto::kStateChanged) line += " state " + std::to_string(e.state);
  return line;
}

// A window on a thread of its own that is a mixer's callback window and whose
// connection watches the model; what it hears goes to its log.
class Listener {
 public:
  // The SoundEvent handler is registered before the window thread starts; the second function
  // calls SoundWatch through ask, so the watch is on the connection of the thread that runs it.
  Listener() {
    client::ThreadQueue::register_handler(
        proto::kind_of<proto::SoundEvent>,
        [this](client::ThreadQueue&, const transport::Packet& p) {
          proto::SoundEvent e;
          if (p.decode(e)) log_.add(event_line(e) + " pid " + std::to_string(e.sender_pid));
        });
    // Looked up by name, so it is the same message id the device-change broadcast uses.
    device_change_ = RegisterWindowMessageA("winmm_devicechange");
    thread_.emplace(
        [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
          if (m == MM_MIXM_CONTROL_CHANGE)
            log_.add("control-change " + std::to_string(w) + " " + std::to_string(l));
          if (m == device_change_) {
            log_.add("winmm_devicechange");
            return 1;
          }
          return DefWindowProcA(h, m, w, l);
        },
        [] {
          proto::Empty e;
          ask(proto::SoundWatch{1}, e);
        });
  }
  ~Listener() {
    // Joined first: its connection, and with it the watch, ends with the thread, so
    // nothing calls the handler once it is withdrawn.
    thread_.reset();
    client::ThreadQueue::register_handler(proto::kind_of<proto::SoundEvent>, nullptr);
  }
  HWND hwnd() const { return thread_->hwnd(); }
  Log& log() { return log_; }

  bool heard(const std::string& line) {
    // Events and messages arrive on the listener's thread, so the log is checked through
    // eventually rather than once.
    return eventually([&] {
      for (const std::string& l : log_.lines())
        if (l == line) return true;
      return false;
    });
  }

 private:
  Log log_;
  UINT device_change_ = 0;
  std::optional<WindowThread> thread_;
};

// The listener comes first, then the device, then a mixer whose callback window is the listener's;
// the log is cleared so each test sees only what it causes. TearDown closes the mixer, removes the
// devices, then drops the listener.
class Views : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    listener_.emplace();
    id_ = plug(R"({"name": "USB Audio Device 2", "playback": {}, "recording": {}})");
    ASSERT_EQ(mm().Open(&mixer_, mixer_index(id_), reinterpret_cast<DWORD_PTR>(listener_->hwnd()),
                        0, CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    // The first control of the first destination is the playback volume; the mute read later uses
    // the next id.
    volume_ = device(id_).destinations[0].line.controls[0].id;
    listener_->log().clear();
  }
  void TearDown() override {
    mm().Close(mixer_);
    SoundTest::TearDown();
    listener_.reset();
  }
  std::string handle() const { return std::to_string(reinterpret_cast<uintptr_t>(mixer_)); }
  // Compared with the sender_pid of events this process caused.
  std::string me() const { return std::to_string(::getpid()); }
  bool heard(const std::string& line) { return listener_->heard(line); }

  std::optional<Listener> listener_;
  uint32_t id_ = 0;
  HMIXER mixer_ = nullptr;
  uint32_t volume_ = 0;
};

TEST_F(Views, AVolumeSetThroughTheMixerShowsInDecibels) {
  LONG v[2] = {16384, 65535};
  // In order: cbStruct, control id, 2 channels, the union with no items, 4 bytes a value, then the
  // values.
  MIXERCONTROLDETAILS md{sizeof md, volume_, 2, {}, 4, v};
  ASSERT_EQ(mm().SetDetails(reinterpret_cast<HMIXEROBJ>(mixer_), &md, MIXER_OBJECTF_HMIXER),
            MMSYSERR_NOERROR);
  EXPECT_TRUE(heard("control-change " + handle() + " " + std::to_string(volume_)));
  EXPECT_TRUE(heard("event level " + std::to_string(id_) + " render pid " + me()));
  proto::SoundSide s = device(id_).playback;
  // Channel 0 at 16384 maps through db_from_mixer over the side's range; channel 1 at 65535, the
  // top, is max_db.
  EXPECT_DOUBLE_EQ(s.level_db[0], proto::db_from_mixer(16384, s.min_db, s.max_db));
  EXPECT_DOUBLE_EQ(s.level_db[1], s.max_db);
}

TEST_F(Views, ALevelSetByAnotherProcessReachesTheMixerWindow) {
  uint32_t id = id_;
  // The child changes level and mute on its own connection; the sum of the two results is 0 only
  // if both return 0.
  Child other([id] {
    proto::Empty e;
    return static_cast<int>(ask(proto::SoundSetLevel{id, proto::kRender, 0, -20.0, {}}, e) +
                            ask(proto::SoundSetMute{id, proto::kRender, 1, {}}, e));
  });
  const std::string pid = std::to_string(other.pid());
  ASSERT_EQ(other.wait(), 0);
  EXPECT_TRUE(heard("control-change " + handle() + " " + std::to_string(volume_)));
  EXPECT_TRUE(heard("event level " + std::to_string(id_) + " render pid " + pid));
  EXPECT_TRUE(heard("event mute " + std::to_string(id_) + " render pid " + pid));

  LONG v[2] = {};
  MIXERCONTROLDETAILS md{sizeof md, volume_, 2, {}, 4, v};
  ASSERT_EQ(mm().GetDetails(reinterpret_cast<HMIXEROBJ>(mixer_), &md, MIXER_OBJECTF_HMIXER),
            MMSYSERR_NOERROR);
  // -20 dB on channel 0, mapped over -127..0.
  EXPECT_EQ(v[0], proto::mixer_from_db(-20.0, -127.0, 0.0));
  EXPECT_EQ(v[1], 32768);  // channel 1 kept its level
  LONG muted = 0;
  // The mute control's id follows the volume's.
  MIXERCONTROLDETAILS mute{sizeof mute, volume_ + 1, 1, {}, 4, &muted};
  ASSERT_EQ(mm().GetDetails(reinterpret_cast<HMIXEROBJ>(mixer_), &mute, MIXER_OBJECTF_HMIXER),
            MMSYSERR_NOERROR);
  EXPECT_EQ(muted, 1);
}

// Unplugged, a device's endpoints stay, not present, as Windows keeps them; plugged
// again it is the same device; renamed, its endpoints' names change.
TEST_F(Views, PluggingUnpluggingAndRenamingAreBroadcastAndNotified) {
  uint32_t id = plug(R"({"name": "Headset", "recording": {}})");
  const std::string dev = std::to_string(id);
  EXPECT_TRUE(heard("winmm_devicechange"));
  EXPECT_TRUE(heard("event added " + dev + " capture pid " + me()));
  // Counted with the headset plugged, to compare after it is removed and plugged again.
  const UINT ins = mm().InDevs();
  listener_->log().clear();
  proto::Empty e;
  ASSERT_EQ(ask(proto::SoundRemove{id}, e), 0u);
  EXPECT_TRUE(heard("winmm_devicechange"));
  // Unplugging is reported as a state event for the capture endpoint, not as "removed".
  EXPECT_TRUE(heard("event state " + dev + " capture state 4 pid " + me()));
  EXPECT_EQ(mm().InDevs(), ins - 1);
  EXPECT_EQ(device(id).recording.state, proto::kStateNotPresent);
  EXPECT_TRUE(device(id).removed);
  // A second remove fails because the device is already unplugged.
  EXPECT_EQ(ask(proto::SoundRemove{id}, e), static_cast<uint32_t>(ERROR_NOT_FOUND));
  EXPECT_EQ(ask(proto::SoundSetMute{id, proto::kCapture, 1, {}}, e),
            static_cast<uint32_t>(ERROR_NOT_FOUND))
      << "an unplugged device takes no changes";

  listener_->log().clear();
  EXPECT_EQ(plug(R"({"name": "Headset", "recording": {}})"), id) << "the same device is back";
  // Back in, the endpoint reports its state again.
  EXPECT_TRUE(heard("event state " + dev + " capture state 1 pid " + me()));
  EXPECT_EQ(mm().InDevs(), ins);

  listener_->log().clear();
  ASSERT_EQ(ask(proto::SoundRename{id, "Headset \xC3\xA4"}, e), 0u);
  EXPECT_TRUE(heard("event renamed " + dev + " capture pid " + me()));
  EXPECT_EQ(device(id).name, "Headset \xC3\xA4");
  // An empty name and a 256-character one are both refused.
  const std::string too_long(256, 'x');
  for (const std::string& bad : {std::string(), too_long})
    EXPECT_EQ(ask(proto::SoundRename{id, bad}, e), static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
}

// The child opens a mixer with a window callback and watches, then exits closing neither. A later
// level change must still reach this process's mixer window and watch, so the dead child's
// listeners do not stop notification.
TEST_F(Views, ADeadProcessLeavesNoListenersBehind) {
  uint32_t id = id_;
  Child gone([id] {
    HWND w = make_window(
        [](HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(h, m, wp, lp); });
    HMIXER m = nullptr;
    proto::Empty e;
    if (mm().Open(&m, mixer_index(id), reinterpret_cast<DWORD_PTR>(w), 0, CALLBACK_WINDOW))
      return 1;
    return static_cast<int>(ask(proto::SoundWatch{1}, e));  // ends without closing either
  });
  ASSERT_EQ(gone.wait(), 0);
  proto::Empty e;
  // kAllChannels sets every channel of the render side at once.
  ASSERT_EQ(ask(proto::SoundSetLevel{id_, proto::kRender, proto::kAllChannels, -3.0, {}}, e), 0u);
  EXPECT_TRUE(heard("control-change " + handle() + " " + std::to_string(volume_)));
  EXPECT_TRUE(heard("event level " + std::to_string(id_) + " render pid " + me()));
}

// 101 render devices, more than a hundred, are plugged in one direction; the last one sits at
// index before + 100 with its own name.
TEST_F(Views, MoreThanAHundredEndpointsInOneDirection) {
  UINT before = mm().OutDevs();
  for (int i = 0; i < 101; ++i)
    plug(R"({"name": "Speaker )" + std::to_string(i) + R"(", "playback": {}})");
  EXPECT_EQ(mm().OutDevs(), before + 101);
  std::set<std::string> ids;
  size_t render = 0;
  for (const proto::SoundDevice& d : model().devices)
    if (d.playback.present) {
      ++render;
      ids.insert(d.playback.endpoint_id);
    }
  // Every present render endpoint has its own id: the set is as large as the count.
  EXPECT_EQ(ids.size(), render);
  WAVEOUTCAPSA caps;
  ASSERT_EQ(mm().OutCaps(before + 100, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "Speaker 100");
}

}  // namespace
}  // namespace vz::test
