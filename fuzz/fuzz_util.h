// Helpers shared by the fuzz targets: aborting on a broken invariant, a scratch folder per
// process, archives built from fuzz input, and a strict JSON view to check decoders against.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzzutil {

[[noreturn]] inline void broken(const char* target, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", target, what.c_str());
  std::abort();
}

// A scratch folder for this process, made once under TMPDIR (else /dev/shm when there, which
// keeps the many small writes in memory, else /tmp) and removed at exit.
inline const std::string& scratchDir() {
  static const std::string dir = [] {
    const char* t = std::getenv("TMPDIR");
    std::string base = t && *t ? t : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = base + "/tolvana-fuzz-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) broken("fuzz", "mkdtemp failed");
    std::string d(buf.data());
    static std::string removeAtExit = d;
    std::atexit([] { (void)std::system(("rm -rf '" + removeAtExit + "'").c_str()); });
    return d;
  }();
  return dir;
}

// Empties a folder that holds only files (made again when missing).
inline void clearDir(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != ".." && unlink((dir + "/" + n).c_str()) != 0) broken("fuzz", "cannot remove " + n);
    }
    closedir(d);
  } else if (mkdir(dir.c_str(), 0755) != 0) {
    broken("fuzz", "cannot make " + dir);
  }
}

inline void writeBytes(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) broken("fuzz", "cannot write " + path);
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) broken("fuzz", "short write");
  std::fclose(f);
}

inline std::string readBytes(const std::string& path) {
  std::string out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

// Writes a ZIP archive at path holding the entries in order (stored or deflated).
inline void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries,
                     bool deflate) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) broken("fuzz", "zip_open for writing failed");
  for (const auto& [name, data] : entries) {
    // The entries outlive zip_close, which is when libzip reads the buffers.
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
    if (!src) broken("fuzz", "zip_source_buffer failed");
    zip_int64_t i = zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_RAW);
    if (i < 0) broken("fuzz", "zip_file_add failed");
    zip_set_file_compression(z, zip_uint64_t(i), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  }
  if (zip_close(z) != 0) broken("fuzz", "zip_close failed");
}

using OrderedJson = nlohmann::ordered_json;

// The document when text is one strict JSON value, else discarded. nlohmann's reader alone
// would stop at a NUL byte as at the end of the text; no JSON text holds one.
inline OrderedJson strictJson(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return OrderedJson(OrderedJson::value_t::discarded);
  return OrderedJson::parse(text.begin(), text.end(), nullptr, false);
}

// text with each \uXXXX escape of a lone UTF-16 surrogate in a string replaced by \ufffd and the
// unit's four hex digits, and whether there was one. JSON allows such escapes and the installer reads them (into their
// three-byte form); nlohmann's strict reader refuses them.
inline std::pair<std::string, bool> loneSurrogatesReplaced(std::string_view t) {
  auto unit = [&](size_t i) -> long {
    if (i + 6 > t.size() || t[i] != '\\' || t[i + 1] != 'u') return -1;
    std::string hex(t.substr(i + 2, 4));
    if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return -1;
    return std::strtol(hex.c_str(), nullptr, 16);
  };
  std::string out;
  bool inString = false, found = false;
  for (size_t i = 0; i < t.size();) {
    if (!inString || t[i] != '\\') {
      if (t[i] == '"') inString = !inString;
      out += t[i++];
      continue;
    }
    long u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && unit(i + 6) >= 0xDC00 && unit(i + 6) <= 0xDFFF) {
      out.append(t.substr(i, 12));
      i += 12;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // U+FFFD and the unit in lower-case hex, so that different units stay apart.
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04lx", u);
      out += "\\ufffd";
      out += hex;
      found = true;
      i += 6;
    } else {
      out.append(t.substr(i, 2));
      i += 2;
    }
  }
  return {out, found};
}

// The document as strictJson gives it, or, for text that is JSON only thanks to lone surrogate
// escapes, the document with each of them read as U+FFFD and its hex digits (discarded otherwise).
// An oracle compares such views of its input and of the installer's output.
inline OrderedJson relaxedJson(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return OrderedJson(OrderedJson::value_t::discarded);
  OrderedJson j = OrderedJson::parse(text.begin(), text.end(), nullptr, false);
  if (!j.is_discarded()) return j;
  auto [replaced, found] = loneSurrogatesReplaced(text);
  if (!found) return j;
  return OrderedJson::parse(replaced.begin(), replaced.end(), nullptr, false);
}

// True when text is a JSON document only thanks to lone surrogate escapes.
inline bool loneSurrogateJson(std::string_view text) {
  return OrderedJson::parse(text.begin(), text.end(), nullptr, false).is_discarded() &&
         !relaxedJson(text).is_discarded();
}

// The same when, in addition, no object repeats a key exactly (a tree keeps only one of such
// keys, so it cannot stand for the text then).
inline OrderedJson strictUnique(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return OrderedJson(OrderedJson::value_t::discarded);
  size_t keyEvents = 0;
  int maxDepth = 0;
  OrderedJson::parser_callback_t cb = [&](int depth, OrderedJson::parse_event_t ev, OrderedJson&) {
    if (ev == OrderedJson::parse_event_t::key) ++keyEvents;
    maxDepth = std::max(maxDepth, depth);
    return true;
  };
  OrderedJson j = OrderedJson::parse(text.begin(), text.end(), cb, false);
  if (j.is_discarded() || maxDepth > 256) return OrderedJson(OrderedJson::value_t::discarded);
  size_t keys = 0;
  auto count = [&](auto&& self, const OrderedJson& v) -> void {
    if (v.is_object()) keys += v.size();
    if (v.is_structured())
      for (const auto& c : v) self(self, c);
  };
  count(count, j);
  if (keys != keyEvents) return OrderedJson(OrderedJson::value_t::discarded);
  return j;
}

inline bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x + 32);
    if (y >= 'A' && y <= 'Z') y = char(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The member of obj whose key matches without regard to ASCII case, the last one in order.
inline const OrderedJson* lastField(const OrderedJson& obj, std::string_view key) {
  const OrderedJson* found = nullptr;
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (equalFold(it.key(), key)) found = &it.value();
  return found;
}

inline bool hasUpper(std::string_view s) {
  for (char c : s)
    if (c >= 'A' && c <= 'Z') return true;
  return false;
}

}  // namespace fuzzutil
