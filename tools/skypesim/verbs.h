// skypesim's own verbs, the standard-input lines that start with ".": they act on the client
// instead of being sent to the attached program.
#pragma once

#include <string>
#include <string_view>

#include "client_model.h"

namespace vz::skypesim {

struct VerbResult {
  Texts texts;        // to send to the attached program, in order
  std::string error;  // one line for the operator; empty when the verb was carried out
  bool quit = false;
  bool announce = false;  // tell every window again that the API is available
};

// Carries out one verb line (".ring 25 INCOMING_P2P"). The verbs, as --help lists them:
//   .ring [ID] [TYPE]   a call comes in (TYPE INCOMING_*) or is placed (OUTGOING_*)
//   .answer ID          the user answers an incoming call / the far end answers an outgoing one
//   .end ID             the call ends
//   .refuse on|off|attach   refuse commands / accept again (and attach) / refuse attaching
//   .userstatus STATUS  the user changes status
//   .mute on|off        the user mutes or unmutes the call in progress
//   .other NAME|off     SETs of a device named NAME... select another device / end that
//   .quit               ends skypesim
VerbResult run_verb(ClientModel& model, std::string_view line);

}  // namespace vz::skypesim
