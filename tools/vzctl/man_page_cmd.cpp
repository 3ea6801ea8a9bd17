// vzctl __manpage: vzctl's man page in roff, made from the commands themselves: a
// section for every command with its arguments, then the environment, files, exit
// status and examples. The build runs it to make the installed page.
#include <cstdio>
#include <string>

#include "commands.h"
#include "help_format.h"

#ifndef VZ_VERSION
// Used only in the .TH line print_page writes, for builds that do not define VZ_VERSION.
#define VZ_VERSION "unknown"
#endif

namespace vzctl {

namespace {

// Text as roff shows it: backslashes and dashes escaped, no line taken for a request.
std::string roff(const std::string& text) {
  std::string out;
  bool line_start = true;
  for (char c : text) {
    // A '.' or '\'' at the start of a line would make roff read the line as a request, so a
    // zero-width "\&" goes before it: "a\n.b" becomes "a\n\&.b".
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    // Backslash is roff's escape character, so it is written as \e; dashes become \- so option
    // names keep real minus signs.
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
    // Starts true, so the text's first character is also treated as the start of a line.
    line_start = c == '\n';
  }
  return out;
}

// One argument as a tagged paragraph: "--hold MS", then what it does.
void print_arg(const Arg& a) {
  std::string names;
  // Short names come before long ones, joined by ", ", giving for example "-f, --follow".
  for (const std::string& n : a.short_names()) names += (names.empty() ? "" : ", ") + n;
  for (const std::string& n : a.long_names()) names += (names.empty() ? "" : ", ") + n;
  // A positional argument appears in italics by its names(); an option appears in bold by the
  // joined names, followed by its italic type name only when it takes a value.
  std::string head =
      a.is_positional() ? "\\fI" + roff(a.names()) + "\\fR" : "\\fB" + roff(names) + "\\fR";
  if (!a.is_positional() && !a.is_flag() && !a.type_name().empty())
    head += " \\fI" + roff(a.type_name()) + "\\fR";
  // A .TP tagged paragraph: the head on its own line, then the escaped description as the indented
  // body.
  std::printf(".TP\n%s\n%s\n", head.c_str(), roff(a.description()).c_str());
}

void print_command(const Command& c) {
  // The subsection title is the escaped synopsis; all positional arguments are listed before any
  // option, each group in args() order.
  std::printf(".SS \"%s\"\n%s\n", roff("vzctl " + synopsis(c)).c_str(),
              roff(c.description()).c_str());
  for (const auto& a : c.args())
    if (a->is_positional()) print_arg(*a);
  for (const auto& a : c.args())
    if (!a->is_positional()) print_arg(*a);
}

// Hand-written roff appended after the generated sections; it is already escaped, so print_page
// writes it as it is, without roff().
constexpr const char* kTail = R"(.SH ENVIRONMENT
.TP
.B VEDAZAZE_STATION
The station's directory, unless \fB\-\-station\fR gives one.
.TP
.B XDG_RUNTIME_DIR
Without \fBVEDAZAZE_STATION\fR, the station lives in \fI$XDG_RUNTIME_DIR/vedazaze\fR, and
without this either in \fI/tmp/vedazaze\-UID\fR.
.SH FILES
In the station's directory:
.TP
.I station.sock
The socket the station serves on.
.TP
.IR station.log ", " station.log.1
The station's log and its older half (\fBvzctl log\fR).
.TP
.I profile.json
The machine profile the station runs (\fBvzctl start \-\-profile\fR).
.TP
.I registry.db
The station's registry (\fBvzctl reg\fR).
.SH "EXIT STATUS"
0 on success, 1 when the operation failed (no station, no such window or device,
refused), 2 for a usage error (unknown command or option, missing or bad argument).
.SH EXAMPLES
Start a station, plug in a handset and press its answer key:
.PP
.nf
.RS
vzctl start
vzctl hid add \-\-vid 0x062a \-\-pid 0x9001
vzctl hid key 1 answer
.RE
.fi
.PP
Watch what the programs send each other, in short lines, while following the status
reports the handset is written:
.PP
.nf
.RS
vzctl monitor \-\-compact \-\-kind message &
vzctl hid reports 1 \-\-follow \-\-decode
.RE
.fi
.PP
Record a handset's keys and play them back later:
.PP
.nf
.RS
vzctl hid record 1 keys.txt
vzctl hid replay 1 keys.txt
.RE
.fi
.PP
Send the bridge's window a registered message and see the log since ten minutes ago:
.PP
.nf
.RS
vzctl send 0x20008 \-\-register VEDEVIWiredUIDiscover 0 0
vzctl log \-\-since 10m
.RE
.fi
.SH "SEE ALSO"
.BR skypesim (1),
.BR vz\-station (1)
)";

void print_page(const Command& root) {
  // Sections go out in man-page order: header, NAME, SYNOPSIS, DESCRIPTION, OPTIONS, COMMANDS,
  // then kTail.
  std::printf(".TH VZCTL 1 \"\" \"vzctl (Vedazaze) %s\" \"User Commands\"\n", VZ_VERSION);
  std::printf(".SH NAME\nvzctl \\- look into and drive a Vedazaze station\n");
  std::printf(".SH SYNOPSIS\n.B vzctl\n[\\fB\\-\\-station\\fR \\fIDIR\\fR] \\fICOMMAND\\fR ...\n");
  std::printf(".SH DESCRIPTION\n%s\n", roff(root.description()).c_str());
  std::printf(
      ".PP\nEvery command takes \\fB\\-\\-station\\fR \\fIDIR\\fR, before or after it, and "
      "\\fB\\-\\-help\\fR. Numbers are decimal or 0x hex. Texts are shown in UTF\\-8 with "
      "control characters escaped, so each item is one line.\n");
  std::printf(".SH OPTIONS\n");
  // The root's own arguments are the global options; -h/--help and --version are written by hand
  // after them.
  for (const auto& a : root.args()) print_arg(*a);
  std::printf(".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nPrint the help of vzctl or of a command.\n");
  std::printf(".TP\n\\fB\\-\\-version\\fR\nPrint the version.\n");
  std::printf(".SH COMMANDS\n");
  // Only the commands leaves() yields get a subsection.
  for (const Command* c : leaves(root)) print_command(*c);
  std::fputs(kTail, stdout);
}

}  // namespace

void add_man_page_command(Command& app) {
  // The lambda keeps a pointer to app, so app must still exist when __manpage runs; hidden() is
  // applied to the command.
  const Command* root = &app;
  app.command("__manpage", "print vzctl's man page").hidden().run([root] { print_page(*root); });
}

}  // namespace vzctl
