// Text blocks in WM_COPYDATA: dwData 0, the text followed by one NUL, cbData = length + 1.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace vz::clientapi {

// The text of a received block: its bytes up to the first NUL, never past cbData. A missing
// block, a null lpData or cbData 0 read as "".
std::string block_text(const COPYDATASTRUCT* block);

// A block for text; it points into storage, which must outlive the send.
COPYDATASTRUCT text_block(std::string_view text, std::string& storage);

// The text as one output line: control bytes become \xNN so a line stays a line.
std::string printable(std::string_view text);

}  // namespace vz::clientapi
