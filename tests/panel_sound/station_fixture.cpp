/*
 * Test helpers that add and remove sound devices on the station and read or set its mixer
 * controls, all through requests sent with Ask on the current thread's client queue. SetUp clears
 * the registry keys and plugs the handset before the base SetUp runs. Every device plugged without
 * stays is recorded in plugged_, and TearDown unplugs those after the base teardown, then goes
 * back to Windows 5.1. Linked, AnswerQueries and PickInEachClientList drive the panel's link and
 * the client's replies in the order the tests expect.
 */
#include "station_fixture.h"

#include "client/thread_queue.h"
#include "kernel/current_profile.h"
#include "machine/sound.h"
#include "winreg.h"

namespace vz::panel_test {

namespace {

constexpr uint32_t kBuiltInHandset = 1;  // "USB Audio Device" of the built-in machine

// Returns the queue's error code, with 0 for success as Plug reads it; on a thread with no queue
// it returns ERROR_NOT_READY without sending anything.
template <typename Req>
uint32_t Ask(const Req& req, typename Req::Reply& rep) {
  vz::client::ThreadQueue* q = vz::client::ThreadQueue::current();
  return q ? q->call(req, rep) : ERROR_NOT_READY;
}

// Looks through each destination's own line controls and then its sources, and returns the first
// control whose id matches, or nullptr when none does.
const proto::SoundControl* ControlOf(const proto::SoundDevice& d, uint32_t id) {
  for (const proto::SoundDestination& dst : d.destinations) {
    for (const proto::SoundControl& c : dst.line.controls)
      if (c.id == id) return &c;
    for (const proto::SoundLine& src : dst.sources)
      for (const proto::SoundControl& c : src.controls)
        if (c.id == id) return &c;
  }
  return nullptr;
}

}  // namespace

void PanelStationTest::SetUpTestSuite() {
  PanelTest::SetUpTestSuite();
  proto::Empty e;
  // Id 1 is removed so that the handset SetUp plugs is the only one, and its result is not
  // checked.
  Ask(proto::SoundRemove{kBuiltInHandset}, e);  // fails harmlessly after the first suite
}

void PanelStationTest::SetUp() {
  UseWindows(5, 1);
  RegDeleteKeyA(HKEY_CURRENT_USER, kMapperKey);
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\VEDEVI\\Dialpanel");
  // Plugged again, the handset's device comes back with the values it is described with.
  handset_ = Plug(kHandset);
  // Plug returns 0 when the station refuses the device, so the tests stop here without a handset.
  ASSERT_NE(handset_, 0u);
  PanelTest::SetUp();
}

void PanelStationTest::TearDown() {
  PanelTest::TearDown();
  // Only devices plugged without stays are listed here, so a device put back with stays set
  // survives into the next test.
  for (uint32_t id : plugged_) Unplug(id);
  plugged_.clear();
  UseWindows(5, 1);
}

uint32_t PanelStationTest::Plug(const std::string& json, bool stays) {
  proto::SoundDevice added;
  if (uint32_t err = Ask(proto::SoundAdd{machine::parse_sound_device(json, "test")}, added)) {
    ADD_FAILURE() << "the station refused " << json << ": error " << err;
    return 0;
  }
  // With stays true the id is not recorded, which keeps the device plugged after TearDown.
  if (!stays) plugged_.push_back(added.id);
  return added.id;
}

void PanelStationTest::Unplug(uint32_t id) {
  proto::Empty e;
  Ask(proto::SoundRemove{id}, e);
}

void PanelStationTest::Linked() {
  Discover();
  Periodic(0x101);
}

void PanelStationTest::PickInEachClientList(const std::function<int(forms::TComboBox&)>& entry) {
  for (TComboBox* list :
       {form_->suiComboBoxSkypeOut, form_->suiComboBoxSkypeIn, form_->suiComboBoxSkypeRing}) {
    list->SetItemIndex(entry(*list));
    // The same change handler runs for all three lists, with each list passed as the sender.
    form_->suiComboBoxSkypeOutChange(list);
  }
}

std::vector<int32_t> PanelStationTest::ValuesOf(uint32_t device, uint32_t control) {
  proto::SoundDevice d;
  // An unknown device and a missing control both give an empty vector, which SetValue treats as no
  // control.
  if (Ask(proto::SoundGet{device}, d) != 0) return {};
  const proto::SoundControl* c = ControlOf(d, control);
  return c ? c->values : std::vector<int32_t>{};
}

void PanelStationTest::SetValue(uint32_t control, int32_t value) {
  std::vector<int32_t> values = Values(control);
  ASSERT_FALSE(values.empty()) << "no control " << control;
  // Every channel gets the same value, and all of them go to the handset in one MixerSetValues
  // request.
  for (int32_t& v : values) v = value;
  proto::Empty e;
  ASSERT_EQ(Ask(proto::MixerSetValues{handset_, control, values, 0}, e), 0u);
}

uint64_t PanelStationTest::Generation() {
  proto::SoundModel model;
  EXPECT_EQ(Ask(proto::SoundList{}, model), 0u);
  return model.generation;
}

void PanelStationTest::AnswerQueries(const std::string& out, const std::string& in) {
  // Only exact GET lines get an answer, one reply for each query, in the order they were received.
  for (const std::string& line : bridge_->received("text !GET ")) {
    if (line == "text !GET AUDIO_OUT") ReplyFromBridge("AUDIO_OUT " + out);
    if (line == "text !GET AUDIO_IN") ReplyFromBridge("AUDIO_IN " + in);
  }
}

}  // namespace vz::panel_test
