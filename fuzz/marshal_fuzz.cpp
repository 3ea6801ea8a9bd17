// Records that travel with cross-process messages, both ways: a received message is
// rebuilt by the receiver (copy data, device-change records, texts in and out, list
// item texts) and handed to a procedure that uses it as its message allows; then an
// answer of any length and result is copied back into a caller's buffer of the size
// the caller holds. The input is a message choice (1 byte), wParam (8), the caller's
// room (2), the procedure's result (4), the length of the record (2), the record, and
// the answer's data.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "client/marshal.h"
#include "dbt.h"
#include "winuser_controls.h"

namespace {

using namespace vz;

constexpr UINT kMessages[] = {WM_COPYDATA,     WM_DEVICECHANGE, WM_SETTEXT,   WM_GETTEXT,
                              CB_GETLBTEXT,    LB_GETTEXT,      CB_ADDSTRING, LB_FINDSTRING,
                              CB_GETLBTEXTLEN, WM_USER + 1};

template <typename T>
T take(const uint8_t*& at, const uint8_t* end) {
  T v{};
  size_t n = std::min<size_t>(sizeof v, static_cast<size_t>(end - at));
  std::memcpy(&v, at, n);
  at += n;
  return v;
}

// What a window procedure may do with each kind of lParam.
LRESULT run_procedure(const client::Unpacked& u, proto::Marshal kind, LRESULT answer) {
  volatile size_t seen = 0;
  switch (kind) {
    case proto::kMarshalCopyData: {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(u.lparam());
      auto* p = static_cast<const uint8_t*>(cds->lpData);
      for (DWORD i = 0; i < cds->cbData; ++i) seen = seen + p[i];
      if (p) seen = seen + std::strlen(reinterpret_cast<const char*>(p));
      break;
    }
    case proto::kMarshalRecord:
      if (auto* hdr = reinterpret_cast<const DEV_BROADCAST_HDR*>(u.lparam())) {
        auto* p = reinterpret_cast<const uint8_t*>(hdr);
        for (DWORD i = 0; i < hdr->dbch_size; ++i) seen = seen + p[i];
      }
      break;
    case proto::kMarshalInText:
      seen = std::strlen(reinterpret_cast<const char*>(u.lparam()));
      break;
    case proto::kMarshalOutText:
      // WM_GETTEXT: up to wParam characters, the NUL included.
      if (u.wparam() > 0) {
        std::memset(reinterpret_cast<char*>(u.lparam()), 'w', u.wparam() - 1);
        reinterpret_cast<char*>(u.lparam())[u.wparam() - 1] = 0;
      }
      break;
    default:
      break;
  }
  (void)seen;
  return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* at = data;
  const uint8_t* end = data + size;
  proto::SentMessage m;
  m.msg = kMessages[take<uint8_t>(at, end) % std::size(kMessages)];
  m.wparam = take<uint64_t>(at, end) & 0xFFFFF;  // the sender's wParam, sizes kept sane
  m.lparam = 0x41414141;                         // an address in the sender, never read
  const size_t room = take<uint16_t>(at, end);
  const int32_t result = take<int32_t>(at, end);
  const size_t record = std::min<size_t>(take<uint16_t>(at, end), static_cast<size_t>(end - at));
  m.data.assign(at, at + record);
  at += record;
  const std::vector<uint8_t> answer(at, end);

  // The receiver's side.
  client::Unpacked u(m);
  const proto::Marshal kind = m.msg < WM_USER ? client::record_kind(m.msg) : proto::kMarshalNone;
  if (u.ok()) {
    if (kind == proto::kMarshalOutIndexed && u.size_for_item(static_cast<LRESULT>(room))) {
      // An item's text as long as its length said.
      std::memset(reinterpret_cast<char*>(u.lparam()), 'i', room);
    }
    if (kind != proto::kMarshalOutIndexed || u.lparam() != 0) {
      LRESULT r = run_procedure(u, kind, result);
      (void)u.output(r);
    }
  }

  // The sender's side: a caller's buffer of the size it holds, and a forged answer.
  const proto::Marshal sent = client::marshal_kind(m.msg, m.wparam, 1);
  if (sent == proto::kMarshalOutText || sent == proto::kMarshalOutIndexed) {
    const WPARAM w = sent == proto::kMarshalOutText ? room : m.wparam;
    std::vector<char> buffer(sent == proto::kMarshalOutText ? (room ? room : 1) : room + 1);
    client::apply_output(sent, w, reinterpret_cast<LPARAM>(buffer.data()), result, answer,
                         sent == proto::kMarshalOutText ? SIZE_MAX : room);
  }
  return 0;
}
