/*
 * Turns profile JSON text into a Profile and back. load reads a file, stopping once the text
 * passes kMaxProfileBytes, and hands it to parse. parse_tree builds the tree through TreeBuilder,
 * which caps nesting and names the field of an out-of-range number. parse then starts from
 * default_profile and overwrites only the keys the text holds, section by section, through a
 * Reader that labels errors with the file name. serialize writes every key in a fixed order for
 * parse to read back, and save puts that text in place through a temporary file and a rename.
 */
#include "machine/profile.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>

#include "machine/json_reader.h"
#include "machine/sound_json.h"

namespace vz::machine {
namespace {

// readlink writes no terminating NUL, so the string is built from the length it returns, and a
// failed read gives ".". An executable at "/opt/vz/station" gives "/opt/vz", while one at
// "/station" gives "/" rather than an empty string.
std::string executable_folder() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The four-iterator std::equal returns false when the lengths differ. Each char goes through
// unsigned char because std::tolower is undefined for negative values.
bool iequal(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// A code page counts as supported when iconv can open a converter from its iconv_name to UTF-16LE.
// The converter is only a probe and is closed at once.
bool code_page_supported(uint32_t code_page) {
  iconv_t cd = ::iconv_open("UTF-16LE", iconv_name(code_page).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  ::iconv_close(cd);
  return true;
}

// check_keys refuses any key outside the list before anything is read, and each absent key keeps
// its WindowsVersion default.
void read_version(const Reader& r, const json& v, WindowsVersion& out) {
  const std::string path = "version";
  r.expect_object(v, path);
  r.check_keys(v, path,
               {"platform_id", "major", "minor", "build", "csd", "service_pack_major",
                "service_pack_minor", "suite_mask", "product_type"});
  r.read_uint_if(v, path, "platform_id", out.platform_id);
  r.read_uint_if(v, path, "major", out.major);
  r.read_uint_if(v, path, "minor", out.minor);
  r.read_uint_if(v, path, "build", out.build);
  r.read_uint_if(v, path, "service_pack_major", out.service_pack_major);
  r.read_uint_if(v, path, "service_pack_minor", out.service_pack_minor);
  r.read_uint_if(v, path, "suite_mask", out.suite_mask);
  r.read_uint_if(v, path, "product_type", out.product_type);
  if (auto it = v.find("csd"); it != v.end()) {
    out.csd = r.read_string(*it, "version.csd");
    // szCSDVersion holds 128 characters with its terminating NUL.
    if (out.csd.size() > 127) r.fail_field("version.csd", "must be at most 127 characters");
  }
}

LinkCollection read_link_collection(const Reader& r, const json& v, const std::string& path) {
  LinkCollection c;
  r.expect_object(v, path);
  r.check_keys(v, path, {"usage_page", "usage", "parent", "collection_type"});
  r.read_uint_if(v, path, "usage_page", c.usage_page);
  r.read_uint_if(v, path, "usage", c.usage);
  r.read_uint_if(v, path, "parent", c.parent);
  r.read_uint_if(v, path, "collection_type", c.collection_type);
  return c;
}

HidDevice read_hid_device(const Reader& r, const json& v, const std::string& path) {
  HidDevice d;
  r.expect_object(v, path);
  r.check_keys(v, path,
               {"vendor_id", "product_id", "version", "usage_page", "usage", "link_collections",
                "input_report_length", "output_report_length", "path"});
  // Presence is tested first because the read_uint_if calls below skip absent keys, which would
  // leave the ids at 0.
  for (const char* required : {"vendor_id", "product_id"})
    if (!v.contains(required)) r.fail("missing field '" + Reader::join(path, required) + "'");
  r.read_uint_if(v, path, "vendor_id", d.vendor_id);
  r.read_uint_if(v, path, "product_id", d.product_id);
  r.read_uint_if(v, path, "version", d.version);
  r.read_uint_if(v, path, "usage_page", d.usage_page);
  r.read_uint_if(v, path, "usage", d.usage);
  r.read_uint_if(v, path, "input_report_length", d.input_report_length);
  r.read_uint_if(v, path, "output_report_length", d.output_report_length);
  if (auto it = v.find("path"); it != v.end()) d.path = r.read_string(*it, path + ".path");
  if (auto it = v.find("link_collections"); it != v.end()) {
    const std::string list_path = path + ".link_collections";
    if (!it->is_array()) r.fail_field(list_path, "must be a list");
    for (size_t i = 0; i < it->size(); ++i)
      d.link_collections.push_back(
          read_link_collection(r, (*it)[i], list_path + "[" + std::to_string(i) + "]"));
    // Parents are checked only once the whole list is read, so a collection may name a later one.
    // The index must be below the count: with two collections, a parent of 2 is refused.
    // Collection 0 with its default parent 0 names itself and passes.
    for (size_t i = 0; i < d.link_collections.size(); ++i)
      if (d.link_collections[i].parent >= d.link_collections.size())
        r.fail_field(list_path + "[" + std::to_string(i) + "].parent", "names no collection");
  }
  return d;
}

// Present keys override the defaults, and check_hid_backend then judges the whole merged record.
// The field it names is joined to the section path, so a relative dev_root is reported as
// hid_backend.dev_root.
void read_hid_backend(const Reader& r, const json& v, HidBackendSettings& out) {
  const std::string path = "hid_backend";
  r.expect_object(v, path);
  r.check_keys(v, path, {"kind", "sysfs_root", "dev_root", "uevents"});
  for (auto [key, field] : {std::pair{"kind", &out.kind},
                            {"sysfs_root", &out.sysfs_root},
                            {"dev_root", &out.dev_root},
                            {"uevents", &out.uevents}})
    if (auto it = v.find(key); it != v.end()) *field = r.read_string(*it, Reader::join(path, key));
  std::string field;
  if (auto err = check_hid_backend(out, field); !err.empty())
    r.fail_field(Reader::join(path, field), err);
}

// Each key is a module name taken as written. operator[] creates the entry before its names are
// read, so an empty list still leaves an empty entry.
void read_missing_exports(const Reader& r, const json& v, Profile& out) {
  r.expect_object(v, "missing_exports");
  for (const auto& [module, names] : v.items()) {
    const std::string path = "missing_exports." + module;
    if (!names.is_array()) r.fail_field(path, "must be a list");
    auto& list = out.missing_exports[module];
    for (size_t i = 0; i < names.size(); ++i)
      list.push_back(r.read_string(names[i], path + "[" + std::to_string(i) + "]"));
  }
}

// Line and column (both from 1) of a byte offset, for parse errors.
std::string position_of(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Builds the JSON tree from the parser's events, as the library's own builder does,
// but refuses values nested deeper than kMaxNesting (every later step walks the tree
// recursively) and remembers where in the tree the parser stood when it gave up, so
// an out-of-range number can be reported by its field.
class TreeBuilder {
 public:
  using string_t = json::string_t;

  json root;
  std::string error;  // why the parse stopped, when a callback stopped it or it failed
  // The byte position the parser reported with its error. It stays 0 when a callback stopped the
  // parse.
  size_t error_offset = 0;

  bool null() { return add(nullptr); }
  bool boolean(bool v) { return add(v); }
  bool number_integer(json::number_integer_t v) { return add(v); }
  bool number_unsigned(json::number_unsigned_t v) { return add(v); }
  bool number_float(json::number_float_t v, const string_t&) { return add(v); }
  bool string(string_t& v) { return add(std::move(v)); }
  bool binary(json::binary_t& v) { return add(json::binary(std::move(v))); }
  bool start_object(size_t) { return open(json::value_t::object); }
  bool start_array(size_t) { return open(json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  // operator[] creates the member as null, and slot_ keeps its address for the value that follows.
  // A duplicate key lands on the existing member, so the later value replaces the earlier one.
  bool key(string_t& k) {
    levels_.back().key = k;
    slot_ = &(*levels_.back().value)[k];
    return true;
  }
  // Returning false ends sax_parse with failure. A number out of range at the top level has no
  // field to name, so it gets the plain message.
  bool parse_error(size_t position, const std::string&, const nlohmann::detail::exception& e) {
    error_offset = position;
    // 406: a number the parser could read but not hold (1e400).
    if (e.id == 406 && !levels_.empty())
      error = "field '" + path() + "' holds a number out of range";
    else
      error = "malformed JSON";
    return false;
  }

 private:
  struct Level {
    json* value;
    std::string key;  // the member being read, in an object
  };

  // The value becomes root when nothing is open, goes to the end of an open array, or goes into
  // the member key() prepared. Pointers in levels_ stay valid because a container grows only while
  // it is the innermost open one, after its children's levels have been popped.
  template <typename V>
  json* place(V&& v) {
    if (levels_.empty()) {
      root = json(std::forward<V>(v));
      return &root;
    }
    json& top = *levels_.back().value;
    if (top.is_array()) {
      top.emplace_back(std::forward<V>(v));
      return &top.back();
    }
    *slot_ = json(std::forward<V>(v));
    return slot_;
  }
  template <typename V>
  bool add(V&& v) {
    place(std::forward<V>(v));
    return true;
  }
  // At most kMaxNesting containers may be open at once, so the 65th nested '[' or '{' is refused.
  // This error carries no offset and is reported without a position.
  bool open(json::value_t kind) {
    if (levels_.size() >= kMaxNesting) {
      error = "values nest deeper than " + std::to_string(kMaxNesting) + " levels";
      return false;
    }
    levels_.push_back({place(kind), {}});
    return true;
  }
  bool close() {
    levels_.pop_back();
    return true;
  }
  // The dotted path of the value being read, as the field checks name fields. In an
  // outer list the element being read is its last; in the innermost, the next one.
  std::string path() const {
    // Take root key "sound", the open first element of "devices", key "playback", and a "level_db"
    // array holding one value. That gives sound.devices[0].playback.level_db[1]: an outer array's
    // size less one names its open element, and the innermost array's size names the value being
    // read.
    std::string out;
    for (size_t i = 0; i < levels_.size(); ++i) {
      const json& v = *levels_[i].value;
      if (v.is_array())
        out += "[" + std::to_string(i + 1 < levels_.size() ? v.size() - 1 : v.size()) + "]";
      else
        out += (out.empty() ? "" : ".") + levels_[i].key;
    }
    return out;
  }

  std::vector<Level> levels_;
  json* slot_ = nullptr;
};

// The size is tested before parsing, so an oversized text builds nothing. Shifting by 20 prints
// the limit in MiB.
json parse_tree(const Reader& r, std::string_view text) {
  if (text.size() > kMaxProfileBytes)
    r.fail("larger than " + std::to_string(kMaxProfileBytes >> 20) + " MiB");
  TreeBuilder builder;
  bool ok = json::sax_parse(text.begin(), text.end(), &builder);
  if (ok) return std::move(builder.root);
  // The position is where the parser gave up: the end of the offending token.
  size_t at = builder.error_offset > 0 ? builder.error_offset - 1 : 0;
  // Syntax errors, and any stop without a message, get a line and column. TreeBuilder's depth and
  // range messages already name the problem and pass through unchanged.
  if (builder.error.empty() || builder.error == "malformed JSON")
    r.fail("malformed JSON at " + position_of(text, at));
  r.fail(builder.error);
}

}  // namespace

// Fields are tested in a fixed order and only the first bad one is reported. field is set before
// each test, so an early return leaves it naming that field, and it is cleared when all pass. A
// path is absolute when it starts with '/'.
std::string check_hid_backend(const HidBackendSettings& s, std::string& field) {
  auto absolute = [](const std::string& path) { return !path.empty() && path.front() == '/'; };
  field = "kind";
  if (s.kind != "virtual" && s.kind != "hidraw") return "must be \"virtual\" or \"hidraw\"";
  field = "sysfs_root";
  if (!absolute(s.sysfs_root)) return "must be an absolute path";
  field = "dev_root";
  if (!absolute(s.dev_root)) return "must be an absolute path";
  field = "uevents";
  if (s.uevents != "netlink" && !absolute(s.uevents))
    return "must be \"netlink\" or an absolute path";
  field.clear();
  return {};
}

// system_folder depends on where the executable lives, so it is filled in at call time rather than
// as a struct default.
Profile default_profile() {
  Profile p;
  p.system_folder = executable_folder() + "/system32";
  return p;
}

Profile parse(std::string_view text, std::string_view file_name) {
  Reader r(file_name);
  json root = parse_tree(r, text);
  if (!root.is_object()) r.fail("the profile must be a JSON object");
  r.check_keys(root, "",
               {"version", "ansi_code_page", "oem_code_page", "system_folder", "tick_offset_ms",
                "missing_exports", "hid_devices", "hid_backend", "sound"});

  Profile p = default_profile();
  if (auto it = root.find("version"); it != root.end()) read_version(r, *it, p.version);
  r.read_uint_if(root, "", "ansi_code_page", p.ansi_code_page);
  r.read_uint_if(root, "", "oem_code_page", p.oem_code_page);
  // Only code pages the text names are probed, after both are read. A failure is reported under
  // that page's own key, with its number.
  for (auto [key, cp] :
       {std::pair{"ansi_code_page", p.ansi_code_page}, {"oem_code_page", p.oem_code_page}})
    if (root.contains(key) && !code_page_supported(cp))
      r.fail_field(key, "names code page " + std::to_string(cp) + ", which is not supported");
  if (auto it = root.find("system_folder"); it != root.end()) {
    p.system_folder = r.read_string(*it, "system_folder");
    if (p.system_folder.empty() || p.system_folder[0] != '/')
      r.fail_field("system_folder", "must be an absolute path");
  }
  r.read_uint_if(root, "", "tick_offset_ms", p.tick_offset_ms);
  if (auto it = root.find("missing_exports"); it != root.end()) read_missing_exports(r, *it, p);
  if (auto it = root.find("hid_devices"); it != root.end()) {
    if (!it->is_array()) r.fail_field("hid_devices", "must be a list");
    for (size_t i = 0; i < it->size(); ++i)
      p.hid_devices.push_back(
          read_hid_device(r, (*it)[i], "hid_devices[" + std::to_string(i) + "]"));
  }
  if (auto it = root.find("hid_backend"); it != root.end()) read_hid_backend(r, *it, p.hid_backend);
  if (auto it = root.find("sound"); it != root.end()) p.sound = read_sound(r, *it);
  return p;
}

Profile load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ProfileError(path + ": cannot be read: " + std::strerror(errno));
  // Read at most one byte past the limit: enough for parse() to refuse the file.
  std::string text;
  char chunk[64 * 1024];
  // The size test comes before each read, so reading stops at the first chunk that carries the
  // text past the limit, and parse then refuses it. At end of file read() sets failbit, but gcount
  // still reports the short last chunk, which is appended; the next pass reads 0 bytes and ends
  // the loop.
  while (text.size() <= kMaxProfileBytes && in.read(chunk, sizeof chunk).gcount() > 0)
    text.append(chunk, static_cast<size_t>(in.gcount()));
  // bad() separates an I/O error from the end-of-file state the loop leaves behind.
  if (in.bad()) throw ProfileError(path + ": cannot be read");
  return parse(text, path);
}

std::string serialize(const Profile& p) {
  // ordered_json keeps insertion order, so keys come out in the order written here. Module names
  // come out sorted, as the std::map holds them.
  ordered_json root;
  const WindowsVersion& v = p.version;
  root["version"] = {{"platform_id", v.platform_id},
                     {"major", v.major},
                     {"minor", v.minor},
                     {"build", v.build},
                     {"csd", v.csd},
                     {"service_pack_major", v.service_pack_major},
                     {"service_pack_minor", v.service_pack_minor},
                     {"suite_mask", v.suite_mask},
                     {"product_type", v.product_type}};
  root["ansi_code_page"] = p.ansi_code_page;
  root["oem_code_page"] = p.oem_code_page;
  root["system_folder"] = p.system_folder;
  root["tick_offset_ms"] = p.tick_offset_ms;
  root["missing_exports"] = ordered_json::object();
  for (const auto& [module, names] : p.missing_exports) root["missing_exports"][module] = names;
  root["hid_devices"] = ordered_json::array();
  for (const HidDevice& d : p.hid_devices) {
    ordered_json dev = {{"vendor_id", d.vendor_id},
                        {"product_id", d.product_id},
                        {"version", d.version},
                        {"usage_page", d.usage_page},
                        {"usage", d.usage},
                        {"link_collections", ordered_json::array()},
                        {"input_report_length", d.input_report_length},
                        {"output_report_length", d.output_report_length},
                        {"path", d.path}};
    for (const LinkCollection& c : d.link_collections)
      dev["link_collections"].push_back({{"usage_page", c.usage_page},
                                         {"usage", c.usage},
                                         {"parent", c.parent},
                                         {"collection_type", c.collection_type}});
    root["hid_devices"].push_back(std::move(dev));
  }
  root["hid_backend"] = {{"kind", p.hid_backend.kind},
                         {"sysfs_root", p.hid_backend.sysfs_root},
                         {"dev_root", p.hid_backend.dev_root},
                         {"uevents", p.hid_backend.uevents}};
  root["sound"] = write_sound(p.sound);
  return root.dump(2) + "\n";
}

void save(const Profile& profile, const std::string& path) {
  const std::string text = serialize(profile);
  const std::string temp = path + ".tmp";
  // The temporary sits beside the target so rename works within one filesystem. O_TRUNC clears a
  // leftover from an earlier attempt.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw ProfileError(temp + ": cannot be written: " + std::strerror(errno));
  size_t done = 0;
  // write may store fewer bytes than asked, so the loop resumes at done, and EINTR retries. Any
  // other failure, or a write of 0 bytes, removes the temporary.
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      throw ProfileError(temp + ": cannot be written: " + std::strerror(err));
    }
    done += static_cast<size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  // The fsync above puts the contents on disk before rename replaces path in one step, so readers
  // see either the old file or the complete new one. If rename fails, the temporary is removed and
  // the existing file is left as it was.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    throw ProfileError(path + ": cannot be written: " + std::strerror(err));
  }
}

// Three code pages have iconv names of their own; any other number becomes "CP" followed by it, so
// 1252 gives "CP1252".
std::string iconv_name(uint32_t code_page) {
  switch (code_page) {
    case 65001:
      return "UTF-8";
    case 20127:
      return "ASCII";
    case 28591:
      return "ISO-8859-1";
    default:
      return "CP" + std::to_string(code_page);
  }
}

// Module names compare without letter case, export names exactly. The whole map is scanned because
// its keys keep their case, so entries for "USER32.DLL" and "user32.dll" are both consulted.
bool export_missing(const Profile& profile, std::string_view module, std::string_view export_name) {
  for (const auto& [name, exports] : profile.missing_exports) {
    if (!iequal(name, module)) continue;
    if (std::find(exports.begin(), exports.end(), export_name) != exports.end()) return true;
  }
  return false;
}

}  // namespace vz::machine
