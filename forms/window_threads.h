// Which threads run windows of the framework: a wait on such a thread keeps handling
// the messages other threads send to it.
#pragma once

namespace vz::forms {

void MarkWindowThread();
bool IsWindowThread();

}  // namespace vz::forms
