/*
 * Turns an argument list into a map from option name to text in one left-to-right walk over the
 * definitions. Switch values are stored as "true" or "false", so on() is a plain comparison on
 * what text() returns, and text() falls back to the definition when the map has no entry.
 * Definitions must be added before parse(), which clears the earlier results but not the
 * definitions.
 */
#include "core/options.h"

#include "base/format.h"

namespace tolvana {

namespace {

// The accepted spellings of a switch's explicit value; false when the text is none of them.
bool parseBool(const std::string& s, bool* out) {
  // Exact spellings only: "yes", "tRUE" and an empty value are refused, and *out then keeps its
  // old value.
  static const char* const yes[] = {"1", "t", "T", "true", "TRUE", "True"};
  static const char* const no[] = {"0", "f", "F", "false", "FALSE", "False"};
  for (const char* y : yes)
    if (s == y) return *out = true, true;
  for (const char* n : no)
    if (s == n) return *out = false, true;
  return false;
}

}  // namespace

OptionSet::OptionSet(std::string program) : program_(std::move(program)) {}

void OptionSet::addSwitch(const std::string& name, const std::string& help) {
  defs_.push_back({name, true, "false", help});
}

void OptionSet::addText(const std::string& name, const std::string& def, const std::string& help) {
  defs_.push_back({name, false, def, help});
}

const OptionSet::Def* OptionSet::find(const std::string& name) const {
  for (const auto& d : defs_)
    if (d.name == name) return &d;
  return nullptr;
}

OptionSet::Outcome OptionSet::parse(const std::vector<std::string>& args) {
  values_.clear();
  rest_.clear();
  error_.clear();
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() < 2 || a[0] != '-') break;  // a non-option ("x", "-", "")
    size_t dashes = (a[1] == '-') ? 2 : 1;
    if (dashes == 2 && a.size() == 2) {  // "--" ends the options and is dropped
      ++i;
      break;
    }
    std::string body = a.substr(dashes);
    if (body.empty() || body[0] == '-' || body[0] == '=') {
      error_ = textf("bad flag syntax: %s", a);
      return Outcome::Bad;
    }
    std::string name = body, value;
    bool hasValue = false;
    // Splits at the first '=' only, so "-preview=a=b" gives the value "a=b".
    if (size_t eq = body.find('='); eq != std::string::npos) {
      name = body.substr(0, eq);
      value = body.substr(eq + 1);
      hasValue = true;
    }
    const Def* d = find(name);
    if (!d) {
      // Reached after the lookup fails, so a defined option named h or help would win.
      if (name == "h" || name == "help") return Outcome::Help;
      error_ = textf("flag provided but not defined: -%s", name);
      return Outcome::Bad;
    }
    if (d->isSwitch) {
      bool b = true;
      // A switch never takes the next argument: "-batch false" turns it on and leaves "false" in
      // rest_.
      if (hasValue && !parseBool(value, &b)) {
        error_ = textf("invalid boolean value %q for -%s: parse error", value, name);
        return Outcome::Bad;
      }
      values_[name] = b ? "true" : "false";
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) {
        error_ = textf("flag needs an argument: -%s", name);
        return Outcome::Bad;
      }
      // Taken whatever it looks like, so "-manifest -x" stores "-x"; moving i keeps it from being
      // parsed again.
      value = args[++i];
    }
    values_[name] = value;
  }
  rest_.assign(args.begin() + static_cast<long>(i), args.end());
  return Outcome::Ok;
}

bool OptionSet::on(const std::string& name) const { return text(name) == "true"; }

std::string OptionSet::text(const std::string& name) const {
  // Presence decides, not content: after "-manifest=" this returns the empty text, not the
  // default.
  if (auto it = values_.find(name); it != values_.end()) return it->second;
  const Def* d = find(name);
  return d ? d->def : "";
}

std::string OptionSet::usage() const {
  std::string out = textf("Usage of %s:\n", program_);
  for (const auto& d : defs_) {
    out += "  -" + d.name;
    if (!d.isSwitch) out += " string";
    out += "\n    \t" + d.help;
    if (!d.isSwitch && !d.def.empty()) out += textf(" (default %q)", d.def);
    out += "\n";
  }
  return out;
}

}  // namespace tolvana
