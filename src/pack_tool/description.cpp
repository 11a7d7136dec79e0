#include "pack_tool/description.h"

#include "base/files.h"
#include "base/format.h"
#include "base/json.h"

namespace tolvana {

namespace {

bool knownPolicy(const std::string& p) { return parseOverwrite(p) != Overwrite::Other; }

Result<std::vector<PackRule>> readRules(const Json& doc, const std::string& path) {
  std::vector<PackRule> rules;
  JsonFields r(doc, "tolvana-pack.json");
  const Json* list = r.array("rules");
  if (!r.ok()) return fail(textf("%s: %s", path, r.error()));
  if (!list) return rules;
  for (size_t i = 0; i < list->size(); ++i) {
    PackRule rule;
    JsonFields rr((*list)[i], textf("rules[%d]", i));
    rr.str("match", rule.match);
    rr.str("overwrite", rule.overwrite);
    rr.str("key", rule.key);
    if (!rr.ok()) return fail(textf("%s: %s", path, rr.error()));
    if (rule.match.empty()) return fail(textf("%s: rules[%d]: match 는 필수입니다", path, i));
    if (!rule.overwrite.empty() && !knownPolicy(rule.overwrite))
      return fail(textf("%s: rules[%d]: 알 수 없는 overwrite %q (always, once, never, optional 중 하나)", path, i,
                        rule.overwrite));
    rules.push_back(std::move(rule));
  }
  return rules;
}

}  // namespace

Result<PackDescription> readDescription(const std::string& path) {
  PackDescription d;
  if (!exists(path)) return d;
  auto bytes = readFile(path);
  if (!bytes) return fail(bytes.error());
  auto doc = parseJson(*bytes);
  if (!doc) return fail(errorf("%s: %w", path, doc.error()));
  if (!doc->is_object()) return fail(textf("%s: JSON 객체가 아닙니다", path));
  auto fields = decodeManifest(*bytes);
  if (!fields) return fail(errorf("%s: %w", path, fields.error()));
  d.fields = std::move(*fields);
  d.fields.files.clear();
  d.fields.version = 0;
  auto rules = readRules(*doc, path);
  if (!rules) return fail(rules.error());
  d.rules = std::move(*rules);
  return d;
}

bool globMatch(std::string_view pattern, std::string_view path) {
  if (pattern.empty()) return path.empty();
  if (pattern.starts_with("**")) {
    std::string_view rest = pattern.substr(2);
    if (rest.starts_with('/') && globMatch(rest.substr(1), path)) return true;  // no folder at all
    for (size_t i = 0; i <= path.size(); ++i)
      if (globMatch(rest, path.substr(i))) return true;
    return false;
  }
  if (pattern[0] == '*') {
    std::string_view rest = pattern.substr(1);
    for (size_t i = 0; i <= path.size(); ++i) {
      if (globMatch(rest, path.substr(i))) return true;
      if (i < path.size() && path[i] == '/') break;
    }
    return false;
  }
  return !path.empty() && path[0] == pattern[0] && globMatch(pattern.substr(1), path.substr(1));
}

const PackRule* firstRule(const std::vector<PackRule>& rules, std::string_view path) {
  for (const PackRule& r : rules)
    if (globMatch(r.match, path)) return &r;
  return nullptr;
}

std::optional<std::string> packPathProblem(std::string_view path) {
  if (path.empty()) return "빈 경로";
  if (path[0] == '/') return "절대 경로";
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7F) return "제어 문자가 든 경로";
    if (c == '\\') return "역슬래시가 든 경로";
  }
  size_t i = 0;
  while (i <= path.size()) {
    size_t k = path.find('/', i);
    if (k == std::string_view::npos) k = path.size();
    std::string_view seg = path.substr(i, k - i);
    if (seg.empty() || seg == ".") return "빈 칸이나 . 이 든 경로";
    if (seg == "..") return "상위 폴더(..)로 나가는 경로";
    i = k + 1;
  }
  return std::nullopt;
}

}  // namespace tolvana
