/*
 * Works on path text element by element: a path is split at "/", elements are kept, dropped or
 * folded, and the rest is put back together. cleanPath gives the normal form that the joining,
 * comparing and relative-path functions rest on. Symbolic links are not followed, so "a/link/.."
 * folds to "a" wherever the link points. The functions that read the environment treat an empty
 * variable as an unset one.
 */
#include "base/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tolvana {

std::string cleanPath(std::string_view p) {
  if (p.empty()) return ".";
  bool rooted = p[0] == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && p[i] == '/') ++i;
    size_t j = i;
    while (j < p.size() && p[j] != '/') ++j;
    std::string_view el = p.substr(i, j - i);
    i = j;
    if (el.empty() || el == ".") continue;
    if (el == "..") {
      // Only a real name can be popped: "a/../../b" gives "../b", since the second ".." has
      // nothing left to cancel and stays. In a rooted path it is dropped instead, so "/../a" gives
      // "/a".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(el);
      }
      continue;
    }
    parts.push_back(el);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out.append(parts[k]);
  }
  if (out.empty()) return ".";
  return out;
}

std::string canonicalRelPath(std::string_view p) {
  std::string out;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view el = p.substr(i, j - i);
    i = j + 1;
    if (el.empty() || el == ".") continue;
    if (!out.empty()) out += '/';
    out.append(el);
  }
  return out;
}

std::string joinPath(std::initializer_list<std::string_view> parts) {
  std::string s;
  bool any = false;
  for (auto p : parts) {
    if (p.empty()) continue;
    if (any) s += '/';
    s.append(p);
    any = true;
  }
  // cleanPath would turn an empty string into ".", so the case of nothing to join is answered
  // here.
  if (!any) return "";
  return cleanPath(s);
}

bool isAbsPath(std::string_view p) { return !p.empty() && p[0] == '/'; }

std::string mustAbs(std::string_view p) {
  if (isAbsPath(p)) return cleanPath(p);
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return std::string(p);
  return join(std::string_view(buf), p);
}

std::string relPath(std::string_view basePath, std::string_view targ, bool* ok) {
  std::string base = cleanPath(basePath), target = cleanPath(targ);
  if (ok) *ok = true;
  if (base == target) return ".";
  // As "", the current folder splits into no elements and adds no ".." step to the result.
  if (base == ".") base = "";
  if (isAbsPath(base) != isAbsPath(target)) {
    if (ok) *ok = false;
    return "";
  }
  auto split = [](const std::string& s) {
    std::vector<std::string> v;
    size_t i = 0;
    while (i < s.size()) {
      size_t j = s.find('/', i);
      if (j == std::string::npos) j = s.size();
      if (j > i) v.emplace_back(s.substr(i, j - i));
      i = j + 1;
    }
    return v;
  };
  auto b = split(base), t = split(target);
  size_t k = 0;
  while (k < b.size() && k < t.size() && b[k] == t[k]) ++k;
  // Each base element left after the common part costs one "..": from "a/b" to "a/c/d" gives
  // "../c/d". A ".." among them cannot be undone, as the name of the folder it left is unknown.
  for (size_t m = k; m < b.size(); ++m)
    if (b[m] == "..") {
      if (ok) *ok = false;
      return "";
    }
  std::string out;
  for (size_t m = k; m < b.size(); ++m) out += out.empty() ? ".." : "/..";
  for (size_t m = k; m < t.size(); ++m) {
    if (!out.empty()) out += '/';
    out += t[m];
  }
  return out.empty() ? "." : out;
}

bool isWithin(std::string_view basePath, std::string_view p) {
  std::string base = cleanPath(basePath), c = cleanPath(p);
  if (c == base) return true;
  if (base == "/") return isAbsPath(c);
  if (base == ".") return c != ".." && c.rfind("../", 0) != 0 && !isAbsPath(c);
  // The slash check keeps "/a/bc" from counting as inside "/a/b".
  return c.size() > base.size() && c.compare(0, base.size(), base) == 0 && c[base.size()] == '/';
}

std::string baseName(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  if (p.empty()) return ".";
  if (p == "/") return "/";
  auto k = p.rfind('/');
  return std::string(k == std::string_view::npos ? p : p.substr(k + 1));
}

std::string dirName(std::string_view p) {
  auto k = p.rfind('/');
  if (k == std::string_view::npos) return ".";
  // The slash is kept so that "/a" gives "/" and not "."; "a/b/" gives "a/b".
  return cleanPath(p.substr(0, k + 1));
}

std::string homeDir() {
  const char* h = std::getenv("HOME");
  if (h && *h) return h;
  if (struct passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return "";
}

std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

}  // namespace tolvana
